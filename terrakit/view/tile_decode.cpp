// Stored tiles into pool content. A blob is what the download threads stored: an HTTP response
// as received (its first bytes overwritten by the store's marker), a chunk-decoded body behind
// kTileLeadInBytes of lead-in, or behind the compressed store's header block a DDS image (map
// tiles) or the response (elevation tiles).
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "platform/gfx/image_io.h"
#include "platform/imaging/dds_codec.h"

#include "terrakit/core/log.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/tile_pass.h"

namespace terrakit {

namespace {

using Bytes = std::span<const uint8_t>;

constexpr size_t kRawElevationBytes = 180000; // 300 x 300 16-bit samples
constexpr int kTerrainTileEdge = 256;
constexpr int32_t kGifBoxShown = 1001;
constexpr int32_t kGifBoxLimit = 1000;
// An HTTP head longer than this is not looked for.
constexpr size_t kLongestHead = 16384;
constexpr const char* kGifMessage =
    "Error decoding GIF tilesets (TOPO's 2M, 8M, 32M).  Try changing screen depth (you might be in 16 bit mode).  "
    "Or, simply disable those tilesets in Options->Preferences->Tilesets.  They are redundant anyway, just slightly "
    "clearer and different resolution.  You'll get black tiles now.";

enum class ImageKind { None, Jpeg, Png, Gif, Dds };

bool startsWith(Bytes data, const char* magic, size_t length)
{
    return data.size() >= length && std::memcmp(data.data(), magic, length) == 0;
}

ImageKind imageKind(Bytes data)
{
    if (startsWith(data, "\xFF\xD8\xFF", 3))
        return ImageKind::Jpeg;
    if (startsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return ImageKind::Png;
    if (startsWith(data, "GIF8", 4))
        return ImageKind::Gif;
    if (startsWith(data, "DDS ", 4))
        return ImageKind::Dds;
    return ImageKind::None;
}

bool isGifTileSet(int id) { return id == 0 || id == 2 || id == 4 || (id >= 22 && id <= 31); }
bool isTerrainTileSet(int id) { return id >= 2365 && id <= 2380; }

// Just after the blank line that ends an HTTP head at the start of data, when everything before
// it is head text (the store's marker and its zero byte included); npos otherwise.
size_t endOfHead(Bytes data)
{
    const size_t limit = std::min(data.size(), kLongestHead);
    for (size_t i = 0; i < limit; ++i) {
        const uint8_t c = data[i];
        if (c == '\n') {
            if (i + 1 < data.size() && data[i + 1] == '\n')
                return i + 2;
            if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n')
                return i + 3;
        } else if (c >= 0x80 || (c < 0x20 && c != '\r' && c != '\t' && c != 0)) {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// What the server sent: behind the store's header block, the lead-in or the HTTP head.
Bytes tileBody(Bytes blob)
{
    if (blob.size() > kTileBlobHeaderBytes && blob[0] == 'D' && blob[2] == 'S')
        blob = blob.subspan(kTileBlobHeaderBytes);
    if (imageKind(blob) != ImageKind::None)
        return blob;
    if (blob.size() > kTileLeadInBytes && imageKind(blob.subspan(kTileLeadInBytes)) != ImageKind::None)
        return blob.subspan(kTileLeadInBytes);
    const size_t head = endOfHead(blob);
    return head == std::string_view::npos ? blob : blob.subspan(head);
}

// The image in the body: at its start, else at the first image signature in it.
Bytes imageIn(Bytes body)
{
    for (size_t i = 0; i < body.size(); ++i) {
        const ImageKind kind = imageKind(body.subspan(i));
        if (kind != ImageKind::None && kind != ImageKind::Dds)
            return body.subspan(i);
        if (kind == ImageKind::Dds && i == 0)
            return body;
    }
    return {};
}

std::optional<imaging::Image> decodeBody(Bytes image)
{
    if (image.empty())
        return std::nullopt;
    return imaging::decodeImage(image.data(), image.size());
}

// Copies the image's top-left part into level 0 of the texture, within edge x edge pixels and
// the texture; the rest of that square is left transparent black.
bool copyToTexture(const imaging::Image& image, gfx::Texture* texture, int edge)
{
    if (!texture || image.width <= 0 || image.height <= 0)
        return false;
    gfx::SurfacePtr level = texture->surfaceLevel(0);
    const int width = std::min(edge, texture->width()), height = std::min(edge, texture->height());
    const gfx::Rect area{0, 0, width, height};
    const gfx::Rect source{0, 0, std::min(width, image.width), std::min(height, image.height)};
    return level &&
        gfx::succeeded(
            MW_DX_CHECK(gfx::loadSurfaceFromImage(*level, &area, image, &source, gfx::ImageFilter::None, 0)));
}

// A stored DXT1 picture into a DXT1 pool texture block for block, without decoding it into
// pixels and encoding them again; false when the two do not fit that way.
bool copyBlocksToTexture(Bytes image, gfx::Texture* texture, int edge)
{
    if (!texture || texture->format() != gfx::Format::DXT1 || imageKind(image) != ImageKind::Dds)
        return false;
    const std::optional<imaging::DdsLayout> layout = imaging::readDdsLayout(image.data(), image.size());
    if (!layout || !layout->dxt1 || layout->width > std::min(edge, texture->width()) ||
        layout->height > std::min(edge, texture->height()))
        return false;
    gfx::SurfacePtr level = texture->surfaceLevel(0);
    const gfx::Rect area{0, 0, layout->width, layout->height};
    return level &&
        gfx::succeeded(gfx::loadSurfaceFromFileInMemory(
            *level, &area, image.data(), image.size(), nullptr, gfx::ImageFilter::None, 0));
}

int storedTilePixels(int tileSet)
{
    if (!isGeographicTileSet(tileSet))
        return 200;
    return tileSet >= kFirstTemplateTileSet ? 256 : 512;
}

// Elevation tiles: raw 16-bit samples, or an image whose colour rows encode the elevation.
bool decodeElevation(Bytes blob, int slot, int32_t tileSet)
{
    uint8_t* buffer = demBuffer(slot);
    if (!buffer)
        return false;
    const Bytes body = tileBody(blob);
    const ImageKind kind = imageKind(body);
    if (kind == ImageKind::None && !isTerrainTileSet(tileSet)) {
        if (body.size() < kRawElevationBytes)
            return false;
        std::copy(body.end() - kRawElevationBytes, body.end(), buffer);
        std::fill(buffer + kRawElevationBytes, buffer + kDemBufferBytes, 0);
        demBufferFlag(slot) = 0;
        return true;
    }
    std::optional<imaging::Image> image = decodeBody(kind == ImageKind::None ? Bytes{} : body);
    if (!image)
        return false;
    const size_t pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    const bool layoutFits = isTerrainTileSet(tileSet)
        ? image->width == kTerrainTileEdge && image->height == kTerrainTileEdge
        : pixels * 3 >= kDemBufferBytes;
    if (!layoutFits)
        return false;
    for (size_t i = 0; i < kDemBufferBytes / 3; ++i) {
        const uint32_t p = image->pixels[i];
        buffer[i * 3] = static_cast<uint8_t>(p >> 16);
        buffer[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
        buffer[i * 3 + 2] = static_cast<uint8_t>(p);
    }
    demBufferFlag(slot) = 1;
    return true;
}

} // namespace

int32_t decodeTile(const uint8_t* blob, size_t size, int slot, int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    const Bytes data(blob, blob ? size : 0);
    bool decoded = false;
    if (isElevationTileSet(tileSet)) {
        decoded = decodeElevation(data, slot, tileSet);
    } else if (data.size() > 2 && data[0] == 'D' && data[2] == 'S') {
        const Bytes image = imageIn(tileBody(data));
        decoded = copyBlocksToTexture(image, poolTexture(slot), storedTilePixels(tileSet));
        if (!decoded) {
            std::optional<imaging::Image> pixels = decodeBody(image);
            decoded = pixels && copyToTexture(*pixels, poolTexture(slot), storedTilePixels(tileSet));
        }
    } else if (isGifTileSet(tileSet)) {
        if (tilePass.gifFailures > kGifFailureLimit) {
            releasePoolSlotsOfTile(x, y, tileSet, zone);
            return -1;
        }
        std::optional<imaging::Image> image = decodeBody(imageIn(tileBody(data)));
        decoded = image && copyToTexture(*image, poolTexture(slot), storedTilePixels(tileSet));
        if (!decoded) {
            logPrintf("Copy (Corona) gif to surface failed, x=%d, y=%d, typ=%d, zone=%d\n", x, y, tileSet, zone);
            if (++tilePass.gifFailures > kGifFailureLimit && tilePass.gifFailures < kGifBoxLimit) {
                tilePass.gifFailures = kGifBoxShown;
                showDeviceMessage(kGifMessage);
            }
        }
    } else {
        std::optional<imaging::Image> image = decodeBody(imageIn(tileBody(data)));
        decoded = image && copyToTexture(*image, poolTexture(slot), std::max(image->width, image->height));
    }
    if (decoded)
        return 0;
    releasePoolSlotsOfTile(x, y, tileSet, zone);
    invalidateEntry(x, y, tileSet, zone);
    return -1;
}

} // namespace terrakit
