#pragma once
// The D3DX helpers that move pictures between surfaces, decoded images and image files:
// surface-to-surface loads with filtering and a colour key, loads from image files in memory,
// textures made from files, and surfaces saved as BMP, PNG, JPEG or DDS. A DXT1 target holds
// what its blocks hold: whatever is loaded into it goes through the block encoder, so what is
// drawn is what a DDS file of it holds.
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/imaging/image.h"

namespace gfx {

// D3DX image filters. Default, Triangle and Box average the covered source area when shrinking
// and interpolate bilinearly when enlarging; None copies unscaled from the top-left corner and
// leaves what the source does not cover transparent black.
enum class ImageFilter { Default, None, Point, Linear, Triangle, Box };

// Copies the source rectangle (whole surface when null) into the destination rectangle (whole
// surface when null), scaled with the filter. A colour key other than 0 turns source pixels of
// exactly that colour (0xAARRGGBB, alpha 0xFF for formats without alpha) transparent black
// before filtering.
HResult loadSurfaceFromSurface(
    Surface& dst, const Rect* dstRect, const Surface& src, const Rect* srcRect, ImageFilter filter, Color colorKey);
HResult loadSurfaceFromImage(Surface& dst, const Rect* dstRect, const imaging::Image& image, const Rect* srcRect,
    ImageFilter filter, Color colorKey);
// Decodes an image file held in memory (any format platform/imaging reads) into the surface.
// D3DXERR_INVALIDDATA when it cannot be decoded. A DXT1 file loaded unscaled into a DXT1 target
// on its block grid keeps its blocks as they are.
HResult loadSurfaceFromFileInMemory(Surface& dst, const Rect* dstRect, const void* data, size_t size,
    const Rect* srcRect, ImageFilter filter, Color colorKey);

// Texture sizes: from the file, or the file's size rounded up to powers of two.
inline constexpr int kSizeFromFile = -3;
inline constexpr int kSizeRoundUpPow2 = 0;

struct TextureLoadOptions {
    int width = kSizeFromFile; // or a size in pixels
    int height = kSizeFromFile;
    int mipLevels = 1; // 0: the full chain
    uint32_t usage = UsageNone;
    // Unknown: the file's own; that is DXT1 for a DXT1 DDS file, else A8R8G8B8 when the picture
    // has transparent pixels or a colour key is given, else X8R8G8B8.
    Format format = Format::Unknown;
    Pool pool = Pool::Managed;
    ImageFilter filter = ImageFilter::Default;
    ImageFilter mipFilter = ImageFilter::Default;
    Color colorKey = 0;
};

struct ImageInfo {
    int width = 0, height = 0;
    imaging::FileFormat format = imaging::FileFormat::Unknown;
};

HResult createTextureFromFileInMemory(Device& device, const void* data, size_t size, const TextureLoadOptions& options,
    TexturePtr& out, ImageInfo* info = nullptr);
HResult createTextureFromFile(Device& device, const std::string& path, const TextureLoadOptions& options,
    TexturePtr& out, ImageInfo* info = nullptr);

// The surface (or its rectangle) as a decoded image: alpha 0xFF for formats without alpha.
imaging::Image surfaceToImage(const Surface& surface, const Rect* rect = nullptr);
// The surface's rows (or its rectangle's) where they are, for encoding without a copy; no pixels
// for a depth surface or a rectangle that leaves nothing of it.
imaging::ImageRows surfaceRows(const Surface& surface, const Rect* rect = nullptr);
// Saves by the path's ending (.bmp, .png, .jpg, .jpeg; case ignored); E_FAIL when it cannot
// be written, D3DERR_INVALIDCALL for another ending.
HResult saveSurfaceToFile(const std::string& path, const Surface& surface, const Rect* rect = nullptr);
// Dds: the blocks of a DXT1 surface as they are (encoded afresh for a rectangle), 32-bit RGB
// for other formats, with alpha where the format has it.
HResult saveSurfaceToMemory(
    imaging::FileFormat format, const Surface& surface, std::vector<uint8_t>& out, const Rect* rect = nullptr);

} // namespace gfx
