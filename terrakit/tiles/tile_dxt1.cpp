/*
 * Turns one downloaded response into a DDS file in memory: the picture is located inside the
 * response, decoded onto a DXT1 surface of the tile set's pixel size, and that surface is saved
 * into the caller's vector.
 */
#include "terrakit/tiles/tile_dxt1.h"

#include "platform/gfx/image_io.h"
#include "platform/gfx/texture.h"

#include "terrakit/core/dx_log.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/tile_picture.h"
#include "terrakit/tiles/tile_urls.h"

namespace terrakit {
namespace {

constexpr const char* kLogSource = "download";

bool isGif(const uint8_t* picture, size_t size)
{
    // GIF87a and GIF89a share these four bytes; the size test keeps the view inside the buffer.
    return size >= 4 && std::string_view(reinterpret_cast<const char*>(picture), 4) == "GIF8";
}

} // namespace

bool convertTileToDds(const std::string& response, int32_t tileSet, std::vector<uint8_t>& dds)
{
    // Emptied first, so a return before the save leaves no bytes of an earlier tile.
    dds.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(response.data());
    size_t start = findTilePicture(bytes, response.size());
    if (start == kNoPicture)
        return false;
    const int pixels = tileSizePixels(tileSet);
    gfx::TexturePtr texture =
        gfx::Texture::create(pixels, pixels, 1, gfx::UsageNone, gfx::Format::DXT1, gfx::Pool::Scratch);
    if (!texture)
        return false;
    gfx::SurfacePtr surface = texture->surfaceLevel(0);
    gfx::HResult loaded = gfx::loadSurfaceFromFileInMemory(
        *surface, nullptr, bytes + start, response.size() - start, nullptr, gfx::ImageFilter::None, 0);
    if (gfx::failed(loaded)) {
        // Only a GIF gets this extra text line; the result code is logged for any format.
        if (isGif(bytes + start, response.size() - start))
            logText("Download thread: Copy (Corona) gif to surface failed.\n");
        logDxResult(kLogSource, __LINE__, loaded);
        return false;
    }
    return !gfx::failed(
        logDxResult(kLogSource, __LINE__, gfx::saveSurfaceToMemory(imaging::FileFormat::Dds, *surface, dds)));
}

} // namespace terrakit
