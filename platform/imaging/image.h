#pragma once
// Image decoding and encoding for the engine's surfaces: every decoder yields one layout,
// 32-bit B,G,R,A in memory, top row first, so surfaces and textures copy rows without conversion.
// Nothing here keeps state between calls: download threads decode side by side.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imaging {

// pixels: row-major, top row first, 4 bytes per pixel in memory order B,G,R,A
// (a uint32_t read little-endian is 0xAARRGGBB).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Rows of pixels in the same layout held elsewhere (a surface's), encoded where they are: pitch
// in pixels; alphaFill (0, or 0xFF000000 for pixels whose alpha means nothing) is OR-ed into every
// pixel read. An image whose size does not match its
// pixels gives rows without pixels, which no encoder takes.
struct ImageRows {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t pitch = 0;
    uint32_t alphaFill = 0;

    ImageRows() = default;
    ImageRows(const uint32_t* pixels, int width, int height, size_t pitch, uint32_t alphaFill)
        : pixels(pixels), width(width), height(height), pitch(pitch), alphaFill(alphaFill)
    {
    }
    ImageRows(const Image& image); // NOLINT(google-explicit-constructor): every encoder takes either
    const uint32_t* row(int y) const { return pixels + static_cast<size_t>(y) * pitch; }
    bool valid() const { return pixels && width > 0 && height > 0 && pitch >= static_cast<size_t>(width); }
    // Every pixel read has alpha 0xFF.
    bool opaque() const;
};

enum class FileFormat { Unknown, Png, Jpeg, Gif, Bmp, Pcx, Tga, Dds };

// From the first bytes. TGA has no signature and PCX only a weak one: Unknown or Pcx here
// does not settle it; decodeImage tries the header checks.
FileFormat detectFormat(const uint8_t* data, size_t size);
// By the name's ending, case-insensitive (".jpg", ".jpeg", ".png", ...).
FileFormat formatFromFileName(std::string_view name);

// Decodes any supported format; TGA/PCX are recognised by header checks when detection is unsure.
std::optional<Image> decodeImage(const uint8_t* data, size_t size, std::string* error = nullptr);
// The same for a user's own pictures (photos, scanned maps): a JPEG whose compressed data ends
// early or runs into a marker decodes as far as it goes, as viewers show it. The limits on
// sizes and on the decoders' work stay.
std::optional<Image> decodeImageTolerant(const uint8_t* data, size_t size, std::string* error = nullptr);
// JPEG only: decodes at 1/scale (scale 1, 2, 4 or 8) using DCT scaling.
std::optional<Image> decodeJpegScaled(const uint8_t* data, size_t size, int scale, std::string* error = nullptr);

// Bmp, Png or Jpeg; false for any other format or an image whose size does not match its pixels.
bool encodeImage(const ImageRows& image, FileFormat format, std::vector<uint8_t>& out, int jpegQuality = 90);
// The format comes from the path's ending; the previous file survives a failed save.
bool saveImageFile(const Image& image, const std::string& path, std::string* error = nullptr);
std::optional<Image> loadImageFile(const std::string& path, std::string* error = nullptr);

} // namespace imaging
