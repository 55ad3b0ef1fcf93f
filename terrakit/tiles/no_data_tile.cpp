/*
 * Decides whether a server's answer ends in the configured placeholder image. The JPEG's start is
 * worked out from its marker text, so response headers before it do not matter, and the bytes from
 * there to the end are compared either by SHA-256 digest or byte for byte with a reference file,
 * which is cached between calls.
 */
#include "terrakit/tiles/no_data_tile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "terrakit/tiles/map_settings.h"

namespace terrakit {

namespace {

constexpr const char* kHashPrefix = "sha256:";
constexpr size_t kMarkerOffset = 6; // "JFI" follows the SOI and APP0 length bytes

std::string sha256Hex(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr))
        return {};
    static const char* kHex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so byte 0x4A becomes "4a"; the digits are lowercase, which is why
        // the caller lowercases the reference digest.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

// The reference file's bytes, read again only when the setting names another file.
const std::vector<uint8_t>& referenceBytes(const std::string& path)
{
    static std::mutex mutex;
    static std::string loadedPath;
    static std::vector<uint8_t> bytes;
    std::lock_guard<std::mutex> lock(mutex);
    if (path != loadedPath) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The path is remembered even if the file could not be read; bytes is then empty and the
        // caller finds no match.
        loadedPath = path;
    }
    return bytes;
}

std::string lowercase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool isNoDataTile(const uint8_t* response, size_t size)
{
    const std::string reference = mapSettings.noDataTileReference;
    if (reference.empty() || !response || size < kMarkerOffset + 3)
        return false;
    // Starting at offset 6 keeps the step back to the image start inside the buffer.
    const uint8_t* marker = std::search(response + kMarkerOffset, response + size, "JFI", "JFI" + 3);
    if (marker == response + size)
        return false;
    const uint8_t* start = marker - kMarkerOffset;
    // With 1000 bytes and the marker at 206, the image starts at 200 and tail is 800.
    const size_t tail = static_cast<size_t>(response + size - start);
    if (reference.rfind(kHashPrefix, 0) == 0)
        return sha256Hex(start, tail) == lowercase(reference.substr(std::strlen(kHashPrefix)));
    const std::vector<uint8_t>& bytes = referenceBytes(reference);
    return !bytes.empty() && bytes.size() == tail && std::equal(bytes.begin(), bytes.end(), start);
}

} // namespace terrakit
