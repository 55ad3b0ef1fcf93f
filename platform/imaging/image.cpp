/*
 * Chooses a codec for a picture and moves whole picture files between disk and memory. Loading
 * trusts content: loadImageFile reads the bytes, decodeImage asks detectFormat and hands them to
 * the matching decoder, whatever the file is called. Saving goes by name: saveImageFile takes the
 * format from the path's ending, encodes in memory through encodeImage and then passes the bytes
 * to port::saveFileSafely. ImageRows lets the encoders read an Image without copying its pixels.
 */
#include "platform/imaging/image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/imaging/bmp_codec.h"
#include "platform/imaging/dds_codec.h"
#include "platform/imaging/gif_reader.h"
#include "platform/imaging/image_limits.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/pcx_reader.h"
#include "platform/imaging/png_codec.h"
#include "platform/imaging/tga_reader.h"
#include "platform/port/safe_file.h"

namespace imaging {
namespace {

// Files larger than this are not pictures we would decode anyway.
constexpr std::streamoff kMaxFileSize = 512LL * 1024 * 1024;

// The size test comes first so that memcmp stays inside data. A literal passed as magic is
// measured up to its first zero byte, so a signature containing one would be cut short.
bool startsWith(const uint8_t* data, size_t size, std::string_view magic)
{
    return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

bool endsWithNoCase(std::string_view name, std::string_view ending)
{
    if (name.size() < ending.size())
        return false;
    // The length test above keeps name.end() - ending.size() from pointing before the name. The
    // casts matter because tolower is undefined for negative char values.
    return std::equal(ending.begin(), ending.end(), name.end() - ending.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool consistentImage(const Image& image)
{
    return image.width > 0 && image.height > 0 &&
        image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

} // namespace

// The rows only point into the image, which must outlive them unchanged. On a size mismatch the
// members keep their defaults, so pixels stays null and valid() returns false.
ImageRows::ImageRows(const Image& image)
{
    if (consistentImage(image))
        *this = ImageRows(image.pixels.data(), image.width, image.height, static_cast<size_t>(image.width), 0);
}

bool ImageRows::opaque() const
{
    // OR-ing in a top byte of 0xFF makes each alpha 0xFF, so the pixels need no scan.
    if (alphaFill >= 0xFF000000u)
        return true;
    // Going row by row leaves out the padding between width and pitch.
    for (int y = 0; y < height; ++y)
        if (!std::all_of(row(y), row(y) + width, [](uint32_t p) { return p >> 24 == 0xFF; }))
            return false;
    return true;
}

namespace {

const char* formatName(FileFormat format)
{
    switch (format) {
    case FileFormat::Png: return "PNG";
    case FileFormat::Jpeg: return "JPEG";
    case FileFormat::Bmp: return "BMP";
    default: return "this";
    }
}

} // namespace

FileFormat detectFormat(const uint8_t* data, size_t size)
{
    // The order matters: fixed signatures are tried first, and the header checks for PCX and TGA,
    // which can match other data by chance, come last.
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n"))
        return FileFormat::Png;
    if (startsWith(data, size, "\xFF\xD8\xFF"))
        return FileFormat::Jpeg;
    if (startsWith(data, size, "GIF87a") || startsWith(data, size, "GIF89a"))
        return FileFormat::Gif;
    if (startsWith(data, size, "DDS "))
        return FileFormat::Dds;
    if (startsWith(data, size, "BM"))
        return FileFormat::Bmp;
    if (looksLikePcx(data, size))
        return FileFormat::Pcx;
    if (looksLikeTga(data, size))
        return FileFormat::Tga;
    return FileFormat::Unknown;
}

FileFormat formatFromFileName(std::string_view name)
{
    static const struct {
        std::string_view ending;
        FileFormat format;
    } endings[] = {
        {".png", FileFormat::Png},
        {".jpg", FileFormat::Jpeg},
        {".jpeg", FileFormat::Jpeg},
        {".jpe", FileFormat::Jpeg},
        {".jfif", FileFormat::Jpeg},
        {".gif", FileFormat::Gif},
        {".bmp", FileFormat::Bmp},
        {".dib", FileFormat::Bmp},
        {".pcx", FileFormat::Pcx},
        {".tga", FileFormat::Tga},
        {".dds", FileFormat::Dds},
    };
    // Each ending includes its dot, so a file named just "jpg" gives Unknown.
    for (const auto& e : endings)
        if (endsWithNoCase(name, e.ending))
            return e.format;
    return FileFormat::Unknown;
}

std::optional<Image> decodeImage(const uint8_t* data, size_t size, std::string* error)
{
    // detectFormat reads through data without a null test of its own, so this must come first.
    if (!data || size == 0) {
        fail(error, "no image data");
        return std::nullopt;
    }
    switch (detectFormat(data, size)) {
    case FileFormat::Png: return decodePng(data, size, error);
    case FileFormat::Jpeg: return decodeJpeg(data, size, 1, error);
    case FileFormat::Gif: return decodeGif(data, size, error);
    case FileFormat::Dds: return decodeDds(data, size, error);
    case FileFormat::Bmp: return decodeBmp(data, size, error);
    case FileFormat::Pcx: return decodePcx(data, size, error);
    case FileFormat::Tga: return decodeTga(data, size, error);
    // Naming Unknown instead of using a default lets compilers that check enum switches point out
    // a new format without a decoder.
    case FileFormat::Unknown: break;
    }
    fail(error, "unknown image format");
    return std::nullopt;
}

std::optional<Image> decodeImageTolerant(const uint8_t* data, size_t size, std::string* error)
{
    // Null data skips detection and falls through to decodeImage, which reports it.
    if (data && detectFormat(data, size) == FileFormat::Jpeg)
        return decodeJpegTolerant(data, size, 1, error);
    return decodeImage(data, size, error);
}

std::optional<Image> decodeJpegScaled(const uint8_t* data, size_t size, int scale, std::string* error)
{
    // decodeJpeg itself refuses other scales and data without a JPEG signature.
    return decodeJpeg(data, size, scale, error);
}

bool encodeImage(const ImageRows& image, FileFormat format, std::vector<uint8_t>& out, int jpegQuality)
{
    // Cleared before the checks, so a refused image does not leave earlier bytes in out.
    out.clear();
    if (!image.valid())
        return false;
    switch (format) {
    case FileFormat::Bmp: return encodeBmp(image, out);
    case FileFormat::Png: return encodePng(image, out);
    case FileFormat::Jpeg: return encodeJpeg(image, jpegQuality, out);
    default: return false;
    }
}

bool saveImageFile(const Image& image, const std::string& path, std::string* error)
{
    const FileFormat format = formatFromFileName(path);
    if (format != FileFormat::Bmp && format != FileFormat::Png && format != FileFormat::Jpeg)
        return fail(error, "cannot write images of this type: " + path);
    // encodeImage would refuse such an image too, but without an error text.
    if (!consistentImage(image))
        return fail(error, "image has no pixels or its size does not match them");
    std::vector<uint8_t> bytes;
    if (!encodeImage(image, format, bytes))
        return fail(error, std::string("could not encode the ") + formatName(format) + " image");
    // Encoding has finished by now, so an encoder failure leaves the path untouched.
    return port::saveFileSafely(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::optional<Image> loadImageFile(const std::string& path, std::string* error)
{
    // Opening at the end lets tellg give the size; seekg then returns to the start for the read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        fail(error, "cannot open " + path + ": " + std::generic_category().message(errno));
        return std::nullopt;
    }
    const std::streamoff size = file.tellg();
    // tellg gives -1 on failure. The upper bound is tested before the buffer is allocated.
    if (size < 0 || size > kMaxFileSize) {
        fail(error, "cannot read " + path + ": not a file of a usable size");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    // An empty file skips the read and gets its error from decodeImage.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        fail(error, "cannot read " + path);
        return std::nullopt;
    }
    // Collected separately so that the path can be put in front of the decoder's text.
    std::string why;
    auto image = decodeImage(bytes.data(), bytes.size(), &why);
    if (!image)
        fail(error, path + ": " + why);
    return image;
}

} // namespace imaging
