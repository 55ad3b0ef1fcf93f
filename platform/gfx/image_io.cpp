/*
 * Moves pictures between files, decoded images and surfaces. The loads meet in loadPixels(), which
 * crops, applies the colour key, scales and encodes into the target, after which the target's
 * blocks are compressed. A DXT1 file that matches a DXT1 target skips this, its blocks being
 * uploaded unchanged. Texture creation picks size and format first, fills level 0 by the same path
 * and derives the smaller levels from it. Saving runs the other way, from a clipped rectangle of a
 * surface to an encoder.
 */
#include "platform/gfx/image_io.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/gfx/raster.h"
#include "platform/imaging/dds_codec.h"

namespace gfx {

namespace {

// A read-only view of 32-bit pixels, from a surface or a decoded image.
struct PixelView {
    // Borrowed: the surface or image behind the view has to outlive it. at() checks no bounds, so
    // callers validate their rectangles first.
    const uint32_t* pixels;
    int width, height, pitch; // pitch in pixels
    // Ored into each pixel read, so that a source without alpha reads as opaque; 0 leaves the
    // pixels alone.
    uint32_t alphaFill;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x] | alphaFill; }
};

// Rectangles are refused when empty or partly outside, not clipped.
bool insideBounds(const Rect& r, int width, int height)
{
    return !r.empty() && r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Box filter along one axis: each output sample averages the input samples its footprint
// covers, partly covered ones by their share; weights in 1/65536.
struct Footprint {
    // Index of the first input sample covered; the weights belong to the samples that follow from
    // there without gaps.
    int first;
    std::vector<uint32_t> weights;
};

std::vector<Footprint> footprints(int inCount, int outCount)
{
    std::vector<Footprint> result(outCount);
    // Input samples per output sample. Going from 3 to 2 gives 1.5: output 0 covers sample 0 fully
    // and half of sample 1, with weights 43691 and 21845, and output 1 mirrors it.
    double step = static_cast<double>(inCount) / outCount;
    for (int o = 0; o < outCount; ++o) {
        double a = o * step, b = (o + 1) * step;
        // ceil(b) - 1 leaves out a sample that the footprint merely touches at its end. The min()
        // guards against rounding that would push the last index past the input.
        int first = static_cast<int>(std::floor(a)), last = std::min(inCount - 1, static_cast<int>(std::ceil(b)) - 1);
        Footprint& f = result[o];
        f.first = first;
        uint32_t total = 0;
        for (int i = first; i <= last; ++i) {
            double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
            uint32_t w = static_cast<uint32_t>(std::lround(cover / step * 65536));
            f.weights.push_back(w);
            total += w;
        }
        // Rounding may leave the total slightly above or below 65536. The unsigned difference
        // wraps when it is above, and adding it still lands on the right weight.
        if (!f.weights.empty())
            f.weights.back() += 65536 - total; // the weights sum to exactly one
    }
    return result;
}

void shrinkBox(const std::vector<uint32_t>& in, int inW, int inH, std::vector<uint32_t>& out, int outW, int outH)
{
    // Two passes, across and then down, so the cost per pixel grows with the sum of the two
    // footprints and not with their product.
    std::vector<Footprint> fx = footprints(inW, outW), fy = footprints(inH, outH);
    // The across pass keeps eight more bits per channel, so the result is rounded only once.
    std::vector<uint32_t> rows(static_cast<size_t>(inH) * outW * 4);
    for (int y = 0; y < inH; ++y)
        for (int x = 0; x < outW; ++x) {
            const Footprint& f = fx[x];
            uint64_t sum[4] = {};
            for (size_t k = 0; k < f.weights.size(); ++k) {
                // The four channels are averaged alike and independently; alpha does not weight
                // the colours.
                uint32_t p = in[static_cast<size_t>(y) * inW + f.first + k];
                for (int c = 0; c < 4; ++c)
                    sum[c] += static_cast<uint64_t>((p >> (8 * c)) & 0xFF) * f.weights[k];
            }
            uint32_t* dst = &rows[(static_cast<size_t>(y) * outW + x) * 4];
            for (int c = 0; c < 4; ++c)
                dst[c] = static_cast<uint32_t>(sum[c] >> 8); // channel x 256
        }
    out.assign(static_cast<size_t>(outW) * outH, 0);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const Footprint& f = fy[y];
            uint64_t sum[4] = {};
            for (size_t k = 0; k < f.weights.size(); ++k) {
                const uint32_t* p = &rows[((f.first + k) * outW + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += static_cast<uint64_t>(p[c]) * f.weights[k];
            }
            // The sums now carry 24 fraction bits, 8 from the first pass and 16 from the weights,
            // so 1 << 23 is one half. Averaging 0 and 255 across gives 32640 in the first pass;
            // with a single row of weight 65536 that is 127.5, which rounds to 128.
            uint32_t r = 0;
            for (int c = 0; c < 4; ++c)
                r |= static_cast<uint32_t>(std::min<uint64_t>(255, (sum[c] + (1u << 23)) >> 24)) << (8 * c);
            out[static_cast<size_t>(y) * outW + x] = r;
        }
}

HResult loadPixels(
    Surface& dst, const Rect* dstRect, const PixelView& view, const Rect* srcRect, ImageFilter filter, Color colorKey)
{
    if (dst.isDepth())
        return D3DERR_INVALIDCALL;
    Rect s = srcRect ? *srcRect : Rect{0, 0, view.width, view.height};
    Rect d = dstRect ? *dstRect : dst.bounds();
    if (!insideBounds(s, view.width, view.height) || !insideBounds(d, dst.width(), dst.height()))
        return D3DERR_INVALIDCALL;
    // The source rectangle with the colour key applied, as a packed A8R8G8B8 picture.
    std::vector<uint32_t> src(static_cast<size_t>(s.width()) * s.height());
    // The copy is finished before the first write to dst, so overlapping rectangles of one surface
    // do not disturb each other.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // The key is compared with all 32 bits after the alpha fill: 0xFFFF00FF matches opaque
            // magenta, 0x00FF00FF does not. Matches become transparent black, and a key of 0 turns
            // keying off.
            uint32_t p = view.at(s.left + x, s.top + y);
            src[static_cast<size_t>(y) * s.width() + x] = colorKey != 0 && p == colorKey ? 0u : p;
        }
    const int sw = s.width(), sh = s.height(), dw = d.width(), dh = d.height();
    // Nothing is scaled here: the pictures are aligned at their top left, surplus source pixels
    // are dropped and target pixels beyond the source are written as 0.
    if (filter == ImageFilter::None) {
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                dst.row(d.top + y)[d.left + x] =
                    dst.encode(x < sw && y < sh ? src[static_cast<size_t>(y) * sw + x] : 0u);
        return D3D_OK;
    }
    bool area = filter == ImageFilter::Default || filter == ImageFilter::Triangle || filter == ImageFilter::Box;
    // The box filter runs when neither side grows and at least one shrinks. Equal sizes and mixed
    // cases, such as 100x100 to 50x200, go to the stretch below.
    if (area && dw <= sw && dh <= sh && (dw < sw || dh < sh)) {
        std::vector<uint32_t> out;
        shrinkBox(src, sw, sh, out, dw, dh);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                dst.row(d.top + y)[d.left + x] = dst.encode(out[static_cast<size_t>(y) * dw + x]);
        return D3D_OK;
    }
    // stretchCopy() reads from a surface, so the cropped and keyed pixels are put into a temporary
    // one.
    auto packed = Surface::create(sw, sh, Format::A8R8G8B8, Pool::SystemMem, UsageNone);
    if (!packed)
        return E_OUTOFMEMORY;
    std::copy(src.begin(), src.end(), packed->pixels());
    // The area filters end up here when a side grows, and then sample linearly like the remaining
    // ones; Point alone keeps hard pixels.
    TextureFilter sampling = filter == ImageFilter::Point ? TextureFilter::Point : TextureFilter::Linear;
    raster::stretchCopy(*packed, packed->bounds(), dst, d, sampling);
    // The branches above encode each pixel as they write it. After the stretch this is done in a
    // second pass over the target rectangle, for DXT1 only.
    if (dst.format() == Format::DXT1)
        for (int y = d.top; y < d.bottom; ++y)
            for (int x = d.left; x < d.right; ++x)
                dst.row(y)[x] = dst.encode(dst.row(y)[x]);
    return D3D_OK;
}

// A DXT1 target holds what its blocks hold: the loaded pixels go through the block encoder.
HResult loadFromView(
    Surface& dst, const Rect* dstRect, const PixelView& view, const Rect* srcRect, ImageFilter filter, Color colorKey)
{
    HResult result = loadPixels(dst, dstRect, view, srcRect, filter, colorKey);
    // Limited to the rectangle that was loaded, and skipped after a failure.
    if (succeeded(result))
        dst.compressBlocks(dstRect ? *dstRect : dst.bounds());
    return result;
}

// A DXT1 file's blocks go into a DXT1 target as they are when nothing crops, scales or keys
// them and they fall on the target's block grid; false leaves the load to the decoded pixels.
bool loadDxt1Blocks(Surface& dst, const Rect* dstRect, const imaging::DdsLayout& dds, const Rect* srcRect, Color key)
{
    const Rect d = dstRect ? *dstRect : dst.bounds();
    const Rect whole{0, 0, dds.width, dds.height};
    // A side must be a multiple of four or end at the target's edge. A picture 6 wide fits a
    // target 6 wide, but not one 8 wide, where its second block would also overwrite columns 6 and
    // 7.
    auto edgeOrGrid = [](int side, int at, int limit) { return side % 4 == 0 || at == limit; };
    if (!dds.dxt1 || dst.format() != Format::DXT1 || key != 0 || (srcRect && !(*srcRect == whole)) ||
        !insideBounds(d, dst.width(), dst.height()) || d.width() != dds.width || d.height() != dds.height ||
        d.left % 4 != 0 || d.top % 4 != 0 || !edgeOrGrid(d.width(), d.right, dst.width()) ||
        !edgeOrGrid(d.height(), d.bottom, dst.height()))
        return false;
    // A refused upload also answers false, so the caller goes on to the decoded pixels.
    return succeeded(dst.uploadPixels(SourceFormat::DXT1, dds.data, static_cast<int>(dds.pitch), &d));
}

// Surface rows lie one after another without padding, so the pitch equals the width.
PixelView viewOf(const Surface& s) { return {s.pixels(), s.width(), s.height(), s.width(), s.alphaFill()}; }
PixelView viewOf(const imaging::Image& i) { return {i.pixels.data(), i.width, i.height, i.width, 0}; }

// The view trusts width and height when it indexes, so the pixel count has to match them exactly.
// The product is taken in size_t because it could overflow an int.
bool validImage(const imaging::Image& image)
{
    return image.width > 0 && image.height > 0 &&
        image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// 100 gives 128 and 128 stays 128; values below 1 give 1. The bound of 1 << 30 stops the shift
// before it would overflow an int, so larger values give 1 << 30.
int roundUpPow2(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// A single pixel with alpha other than 255 is enough, and the search stops there.
bool hasTransparency(const imaging::Image& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

ImageFilter orDefault(ImageFilter f) { return f == ImageFilter::Default ? ImageFilter::Box : f; }

HResult textureFromImage(Device& device, const imaging::Image& image, const imaging::DdsLayout* dds,
    const TextureLoadOptions& o, TexturePtr& out)
{
    // Width and height are resolved independently, so one may come from the file while the other
    // is rounded up or given outright.
    int width = o.width == kSizeFromFile ? image.width
        : o.width == kSizeRoundUpPow2    ? roundUpPow2(image.width)
                                         : o.width;
    int height = o.height == kSizeFromFile ? image.height
        : o.height == kSizeRoundUpPow2     ? roundUpPow2(image.height)
                                           : o.height;
    if (width <= 0 || height <= 0)
        return D3DERR_INVALIDCALL;
    // An explicit format is kept. Otherwise a DXT1 file stays DXT1, and other pictures get an
    // alpha channel if they need one; a colour key counts as needing it, since keyed pixels turn
    // transparent.
    Format format = o.format;
    if (format == Format::Unknown && dds && dds->dxt1)
        format = Format::DXT1;
    else if (format == Format::Unknown)
        format = o.colorKey != 0 || hasTransparency(image) ? Format::A8R8G8B8 : Format::X8R8G8B8;
    // Built in a local pointer and moved to out at the very end, so a failed load hands out no
    // half-filled texture.
    TexturePtr texture;
    if (HResult r = device.createTexture(width, height, o.mipLevels, o.usage, format, o.pool, texture); failed(r))
        return r;
    Surface& top = *texture->surfaceLevel(0);
    // The direct block upload fails when the size was changed above, for example 100 rounded up to
    // 128, and the decoded image is then scaled instead.
    if (!dds || !loadDxt1Blocks(top, nullptr, *dds, nullptr, o.colorKey))
        if (HResult r = loadSurfaceFromImage(top, nullptr, image, nullptr, orDefault(o.filter), o.colorKey); failed(r))
            return r;
    // The levels are generated once level 0 holds its final pixels. Level 0 has already been
    // through the block step while loading, so compression starts at level 1.
    if (texture->levelCount() > 1) {
        texture->generateMipLevels();
        for (int level = 1; level < texture->levelCount(); ++level)
            texture->surfaceLevel(level)->compressBlocks(texture->surfaceLevel(level)->bounds());
    }
    out = std::move(texture);
    return D3D_OK;
}

} // namespace

HResult loadSurfaceFromSurface(
    Surface& dst, const Rect* dstRect, const Surface& src, const Rect* srcRect, ImageFilter filter, Color colorKey)
{
    // A depth surface holds no colour pixels to read; a depth target is refused later, in
    // loadPixels().
    if (src.isDepth())
        return D3DERR_INVALIDCALL;
    return loadFromView(dst, dstRect, viewOf(src), srcRect, filter, colorKey);
}

HResult loadSurfaceFromImage(Surface& dst, const Rect* dstRect, const imaging::Image& image, const Rect* srcRect,
    ImageFilter filter, Color colorKey)
{
    // Checked before a view is made, since reading through the view is unchecked.
    if (!validImage(image))
        return D3DXERR_INVALIDDATA;
    return loadFromView(dst, dstRect, viewOf(image), srcRect, filter, colorKey);
}

HResult loadSurfaceFromFileInMemory(Surface& dst, const Rect* dstRect, const void* data, size_t size,
    const Rect* srcRect, ImageFilter filter, Color colorKey)
{
    if (!data || size == 0)
        return D3DERR_INVALIDCALL;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Tried before decoding, so a matching DXT1 file is never unpacked. If it does not fit, or the
    // layout cannot be read, the general path below takes over.
    if (imaging::detectFormat(bytes, size) == imaging::FileFormat::Dds)
        if (auto dds = imaging::readDdsLayout(bytes, size);
            dds && loadDxt1Blocks(dst, dstRect, *dds, srcRect, colorKey))
            return D3D_OK;
    auto image = imaging::decodeImage(bytes, size);
    if (!image || !validImage(*image))
        return D3DXERR_INVALIDDATA;
    return loadSurfaceFromImage(dst, dstRect, *image, srcRect, filter, colorKey);
}

HResult createTextureFromFileInMemory(
    Device& device, const void* data, size_t size, const TextureLoadOptions& options, TexturePtr& out, ImageInfo* info)
{
    out.reset();
    if (!data || size == 0)
        return D3DERR_INVALIDCALL;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Decoded even when the blocks can be uploaded directly, because the size, the choice of
    // format and the fallback all rely on the image.
    auto image = imaging::decodeImage(bytes, size);
    if (!image || !validImage(*image))
        return D3DXERR_INVALIDDATA;
    const imaging::FileFormat format = imaging::detectFormat(bytes, size);
    // Filled in before the texture is made, so the caller has the picture's size and format even
    // if creation then fails.
    if (info)
        *info = {image->width, image->height, format};
    std::optional<imaging::DdsLayout> dds;
    if (format == imaging::FileFormat::Dds)
        dds = imaging::readDdsLayout(bytes, size);
    return textureFromImage(device, *image, dds ? &*dds : nullptr, options, out);
}

HResult createTextureFromFile(
    Device& device, const std::string& path, const TextureLoadOptions& options, TexturePtr& out, ImageInfo* info)
{
    // Reset here as well, because the returns below happen before the in-memory function would do
    // it.
    out.reset();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return D3DERR_NOTFOUND;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty file is reported as bad data here; passed on, it would come back as an invalid
    // call.
    if (bytes.empty())
        return D3DXERR_INVALIDDATA;
    return createTextureFromFileInMemory(device, bytes.data(), bytes.size(), options, out, info);
}

imaging::Image surfaceToImage(const Surface& surface, const Rect* rect)
{
    Rect r = rect ? *rect : surface.bounds();
    imaging::Image image;
    // Here the rectangle is clipped, unlike in the loads. The image returned on failure has no
    // pixels, which is what the callers test.
    if (surface.isDepth() || !clipToSurface(r, surface))
        return image;
    image.width = r.width();
    image.height = r.height();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    uint32_t fill = surface.alphaFill();
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* src = surface.row(r.top + y) + r.left;
        uint32_t* dst = &image.pixels[static_cast<size_t>(y) * image.width];
        for (int x = 0; x < image.width; ++x)
            dst[x] = src[x] | fill;
    }
    return image;
}

// Gives the encoder the surface's own rows without copying them, so the surface must stay alive
// and unchanged until the encoding is done.
imaging::ImageRows surfaceRows(const Surface& surface, const Rect* rect)
{
    Rect r = rect ? *rect : surface.bounds();
    if (surface.isDepth() || !clipToSurface(r, surface))
        return {};
    // The stride is the surface's width, not the rectangle's, since the next row starts a full
    // surface row further on.
    return {
        surface.row(r.top) + r.left, r.width(), r.height(), static_cast<size_t>(surface.width()), surface.alphaFill()};
}

HResult saveSurfaceToFile(const std::string& path, const Surface& surface, const Rect* rect)
{
    imaging::FileFormat format = imaging::formatFromFileName(path);
    // The file name decides the format, and only these three are written; a name meaning DDS is
    // refused here, though saveSurfaceToMemory() can produce it.
    if (format != imaging::FileFormat::Bmp && format != imaging::FileFormat::Png && format != imaging::FileFormat::Jpeg)
        return D3DERR_INVALIDCALL;
    imaging::Image image = surfaceToImage(surface, rect);
    if (image.pixels.empty())
        return D3DERR_INVALIDCALL;
    return imaging::saveImageFile(image, path) ? D3D_OK : E_FAIL;
}

HResult saveSurfaceToMemory(
    imaging::FileFormat format, const Surface& surface, std::vector<uint8_t>& out, const Rect* rect)
{
    // A whole DXT1 surface is written from its stored blocks, which avoids the loss of compressing
    // decoded pixels again.
    if (format == imaging::FileFormat::Dds && surface.format() == Format::DXT1 && (!rect || *rect == surface.bounds()))
        return imaging::encodeDdsDxt1(surface.width(), surface.height(), surface.dxt1Blocks(), out) ? D3D_OK : E_FAIL;
    if (format != imaging::FileFormat::Dds) {
        const imaging::ImageRows rows = surfaceRows(surface, rect);
        if (!rows.valid())
            return D3DERR_INVALIDCALL;
        return imaging::encodeImage(rows, format, out) ? D3D_OK : E_FAIL;
    }
    // What remains is DDS output of a surface in another format, or of a part of a DXT1 surface.
    imaging::Image image = surfaceToImage(surface, rect);
    if (image.pixels.empty())
        return D3DERR_INVALIDCALL;
    // A part of the surface need not lie on the block grid, so its pixels are compressed afresh.
    if (surface.format() == Format::DXT1)
        return imaging::encodeDdsDxt1(image.width, image.height,
                   imaging::encodeDxt1(image.pixels.data(), image.width, image.height, image.width), out)
            ? D3D_OK
            : E_FAIL;
    // The surface's format decides whether alpha is stored, not the pixel values.
    return imaging::encodeDdsRgb32(image, hasAlpha(surface.format()), out) ? D3D_OK : E_FAIL;
}

} // namespace gfx
