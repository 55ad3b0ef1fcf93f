/*
 * Decodes the first frame of an in-memory GIF by feeding giflib through a read callback. decodeGif
 * walks the records in file order: extensions may set the transparent index, and the first image
 * descriptor ends the walk in readFrame, which checks the sizes, builds the palette and writes the
 * rows onto the canvas. The GifSource carries the read position between callbacks, and the
 * handle's deleter closes giflib on every way out.
 */
#include "platform/imaging/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"
#include "platform/imaging/palette.h"

namespace imaging {
namespace {

// An LZW code is at least 3 bits and stands for at most 4096 pixels.
constexpr uint64_t kLzwMaxPixelsPerByte = 8 * 4096 / 3 + 1;

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The copy is cut to what is left, so pos never passes size and the subtraction cannot wrap. With
// 10 bytes left and 16 asked for, it copies 10 and returns 10, which giflib takes as a short read.
// A negative length counts as 0, since the cast would otherwise make it huge.
int readFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(length < 0 ? 0 : length), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        // DGifCloseFile reports through this, but a deleter has no caller to pass a code to.
        int ignored;
        DGifCloseFile(gif, &ignored);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib leaves the code unset on some short reads (the LZW code size byte, for one).
std::string gifError(int code)
{
    const char* text = code ? GifErrorString(code) : nullptr;
    return std::string("GIF: ") + (text ? text : "data truncated or corrupt");
}

Palette makePalette(const ColorMapObject& map, int transparentIndex)
{
    // A pixel index is a byte and may lie beyond the file's colour table; such entries keep what
    // blackPalette put there.
    Palette palette = blackPalette();
    const int count = std::min(map.ColorCount, 256);
    for (int i = 0; i < count; ++i)
        palette[i] = bgra(map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue);
    // NO_TRANSPARENT_COLOR is negative and fails this test, leaving the palette as it is.
    // Otherwise only the alpha byte is cleared.
    if (transparentIndex >= 0 && transparentIndex < 256)
        palette[transparentIndex] &= 0x00FFFFFF;
    return palette;
}

// Skips an extension's data blocks, reading the transparent index from a graphics control block.
bool readExtension(GifFileType* gif, int& transparentIndex)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    // block[0] holds the length of the data that starts at block + 1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
            transparentIndex = gcb.TransparentColor;
    }
    // giflib sets block to null at the terminator. The remaining sub-blocks must be consumed even
    // when unused, or the next record type would be read from the middle of them.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// The row order of an interlaced frame: four passes over every 8th, 8th, 4th and 2nd row.
int interlacedRow(int line, int height)
{
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < rows)
            return start[pass] + line * step[pass];
        line -= rows;
    }
    return -1;
}

bool readFrame(GifFileType* gif, int transparentIndex, size_t dataSize, Image& image, std::string* error)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return fail(error, gifError(gif->Error));
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map)
        return fail(error, "GIF: no colour table");
    if (!checkImageSize(desc.Width, desc.Height, error))
        return false;
    // The canvas grows to hold a frame that sticks out of the logical screen: screen width 100,
    // Left 60 and frame width 80 give 140. This keeps the row writes below inside the pixels.
    const long long canvasWidth = std::max<long long>(gif->SWidth, static_cast<long long>(desc.Left) + desc.Width);
    const long long canvasHeight = std::max<long long>(gif->SHeight, static_cast<long long>(desc.Top) + desc.Height);
    // Both checks come before the allocation. Reachability is asked of the frame, not the canvas,
    // because uncovered canvas takes no compressed data.
    if (!checkImageSize(canvasWidth, canvasHeight, error) ||
        !checkReachable(desc.Width, desc.Height, dataSize, kLzwMaxPixelsPerByte, error))
        return false;

    const Palette palette = makePalette(*map, transparentIndex);
    image.width = static_cast<int>(canvasWidth);
    image.height = static_cast<int>(canvasHeight);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    std::vector<GifPixelType> line(desc.Width);
    for (int i = 0; i < desc.Height; ++i) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            return fail(error, gifError(gif->Error));
        const int y = desc.Interlace ? interlacedRow(i, desc.Height) : i;
        uint32_t* out = image.pixels.data() + static_cast<size_t>(desc.Top + y) * image.width + desc.Left;
        for (int x = 0; x < desc.Width; ++x)
            out[x] = palette[line[x]];
    }
    return true;
}

} // namespace

std::optional<Image> decodeGif(const uint8_t* data, size_t size, std::string* error)
{
    if (size < 6 || std::memcmp(data, "GIF8", 4) != 0) {
        fail(error, "not a GIF file");
        return std::nullopt;
    }
    // giflib keeps a pointer to source, so it is declared before the handle and outlives it.
    GifSource source{data, size, 0};
    int openError = 0;
    GifHandle gif(DGifOpen(&source, readFromMemory, &openError));
    if (!gif) {
        fail(error, gifError(openError));
        return std::nullopt;
    }
    // Each graphics control block overwrites this, so the last one before the image counts.
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            fail(error, gifError(gif->Error));
            return std::nullopt;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            Image image;
            if (!readFrame(gif.get(), transparentIndex, size, image, error))
                return std::nullopt;
            return image;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), transparentIndex)) {
                fail(error, gifError(gif->Error));
                return std::nullopt;
            }
            continue;
        }
        // The terminator record arrives here when no image descriptor came before it.
        fail(error, "GIF: no image in the file");
        return std::nullopt;
    }
}

} // namespace imaging
