// Feeds arbitrary bytes to the PNG decoders, converting and raw. Chunk checksums are set right
// first: otherwise nearly every mutation dies at libpng's CRC check and the fuzzer never gets
// past the first chunk.
#include <zlib.h>

#include "platform/imaging/png_codec.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace png_decoder_fuzz {

namespace {

uint32_t readBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void fixChecksums(std::vector<uint8_t>& png)
{
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t length = readBigEndian(&png[pos]);
        if (length > png.size() - pos - 12)
            return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[pos + 4], length + 4));
        for (int i = 0; i < 4; ++i)
            png[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + length;
    }
}

} // namespace

int oneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> png(data, data + size);
    fixChecksums(png);
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodePng(png.data(), png.size(), &error), error);
    error.clear();
    const auto raw = imaging::decodePngRaw(png.data(), png.size(), &error);
    if (raw ? raw->bytes.size() != size_t(raw->width) * raw->height * raw->channels : error.empty())
        std::abort();
    return 0;
}

} // namespace png_decoder_fuzz
