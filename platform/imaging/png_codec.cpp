/*
 * Reads and writes PNG in memory through libpng, whose errors leave by longjmp rather than by
 * return value. Both decoders go through decodeRows, which checks the signature, sets the jump
 * target and lets readRows fill a byte buffer, either converted to BGRA or left as stored.
 * encodePng builds the row pointers and has writeGuarded set the jump target before writeRows
 * runs. Buffers and strings belong to the frames that call setjmp or to their callers, never to
 * the functions a jump cuts short, and new code has to keep to that.
 */
#include "platform/imaging/png_codec.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

#include "platform/imaging/image_limits.h"

namespace imaging {
namespace {

// Deflate cannot expand data by more than about 1032:1; anything declaring more is a lie.
constexpr uint64_t kDeflateMaxRatio = 1100;

// pos never exceeds size; readFromMemory relies on this when it subtracts the two.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

struct ErrorSink {
    std::string text;
};

// libpng expects exactly length bytes or an error. png_error does not return, so the copy below
// runs only when enough data is left.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos)
        png_error(png, "file truncated");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// libpng requires that its error handler never return. The message is stored before the jump,
// since it may not outlive the call that raised it.
void onError(png_structp png, png_const_charp message)
{
    static_cast<ErrorSink*>(png_get_error_ptr(png))->text = message ? message : "unknown error";
    png_longjmp(png, 1);
}

// Passing null instead would select libpng's default handler, which prints to stderr.
void onWarning(png_structp, png_const_charp) { }

// Owns the libpng read structures; every exit path frees them.
class PngReader {
public:
    PngReader(const uint8_t* data, size_t size) : source_{data, size, 0}
    {
        // If either creation fails, a pointer stays null and valid() reports it; ask before using
        // png() or info().
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink_, onError, onWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    // libpng holds the addresses of sink_ and source_, and a copy would also free the same
    // structures twice.
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool valid() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    PngSource& source() { return source_; }
    const std::string& errorText() const { return sink_.text; }

private:
    PngSource source_;
    ErrorSink sink_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

enum class Mode { Bgra, Raw };

// Returns false with a reason in why for the checks made here, while libpng's own failures jump
// straight to the setjmp in decodeRows. The locals are plain values, so nothing is lost when that
// happens.
bool readRows(PngReader& reader, Mode mode, std::vector<uint8_t>& rows, std::vector<png_bytep>& rowPointers, int& width,
    int& height, int& channels, std::string& why)
{
    png_structp png = reader.png();
    png_infop info = reader.info();
    png_set_read_fn(png, &reader.source(), readFromMemory);
    // Both limits must be in place before png_read_info, which already parses the header and the
    // chunks ahead of the pixels.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 16u * 1024 * 1024);
    png_read_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    if (!checkImageSize(w, h, &why))
        return false;
    // The size of a row before compression, plus one byte for its filter type. A 1000 x 1000 8-bit
    // RGB picture has rows of 3001 bytes, and 3001000 / 1100 = 2728, so a file shorter than 2728
    // bytes is refused before any pixel buffer is allocated.
    const uint64_t storedRowBytes = (static_cast<uint64_t>(w) * png_get_channels(png, info) * depth + 7) / 8 + 1;
    if (storedRowBytes * h / kDeflateMaxRatio > reader.source().size) {
        why = "image data too short for its declared size";
        return false;
    }

    if (mode == Mode::Raw) {
        // No conversion is requested in this mode, so the samples arrive unchanged and in R, G, B
        // order.
        if (depth != 8 || (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA)) {
            why = "not an 8-bit RGB or RGBA PNG";
            return false;
        }
    } else {
        png_set_expand(png); // palette, low-bit grey and tRNS become 8-bit channels with alpha
        png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // Adds an opaque alpha only where the picture has none by now, so this mode always ends
        // with four channels.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Makes png_read_image run all the passes of an interlaced file. It has to be requested before
    // png_read_update_info, which fixes the output layout that the queries below report.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    width = static_cast<int>(w);
    height = static_cast<int>(h);
    channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Both callers count on one byte per channel without padding; decodePng copies the whole
    // buffer on that basis.
    if (rowBytes != static_cast<size_t>(width) * channels) {
        why = "unexpected row layout";
        return false;
    }
    rows.resize(rowBytes * height);
    rowPointers.resize(height);
    for (int y = 0; y < height; ++y)
        rowPointers[y] = rows.data() + rowBytes * y;
    png_read_image(png, rowPointers.data());
    // Reads on to the closing chunk, so a file cut off after its last pixel row still fails.
    png_read_end(png, nullptr);
    return true;
}

bool decodeRows(const uint8_t* data, size_t size, Mode mode, std::vector<uint8_t>& rows, int& width, int& height,
    int& channels, std::string* error)
{
    // This only peeks: the reader starts at offset 0 and libpng reads the signature again itself.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return fail(error, "not a PNG file");
    PngReader reader(data, size);
    if (!reader.valid())
        return fail(error, "out of memory");
    // Whatever readRows allocates lives in this frame, so a longjmp out of libpng skips no destructor.
    std::string why;
    std::vector<png_bytep> rowPointers;
    // A libpng error comes back here as a second, non-zero return from setjmp. reader is destroyed
    // on leaving, which frees the libpng structures on this path as well.
    if (setjmp(png_jmpbuf(reader.png())))
        return fail(error, "PNG: " + reader.errorText());
    if (!readRows(reader, mode, rows, rowPointers, width, height, channels, why))
        return fail(error, "PNG: " + why);
    return true;
}

struct MemorySink {
    std::vector<uint8_t>* out;
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<MemorySink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

// A null flush callback would make libpng use its stdio one, which takes the io pointer for a
// FILE.
void flushMemory(png_structp) { }

bool writeRows(
    png_structp png, png_infop info, const ImageRows& image, const std::vector<png_bytep>& rowPointers, bool opaque)
{
    png_set_IHDR(png, info, image.width, image.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib level 3 writes a 1920 x 1080 view in about a third of the default level's time, for
    // files a few per cent larger.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The channel order and the filler are set after png_write_info, because writing the header
    // resets the channel count that png_set_filler adjusts. With the filler, four bytes go in for
    // each pixel and three are written.
    png_set_bgr(png);
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the alpha byte of each pixel
    png_write_image(png, const_cast<png_bytepp>(rowPointers.data()));
    png_write_end(png, nullptr);
    return true;
}

// The frame that calls setjmp holds nothing that a longjmp could leave half-updated.
bool writeGuarded(png_structp png, png_infop info, const ImageRows& image, const std::vector<png_bytep>& rowPointers,
    bool opaque, MemorySink& memory)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &memory, writeToMemory, flushMemory);
    return writeRows(png, info, image, rowPointers, opaque);
}

} // namespace

std::optional<Image> decodePng(const uint8_t* data, size_t size, std::string* error)
{
    std::vector<uint8_t> rows;
    int width = 0, height = 0, channels = 0;
    if (!decodeRows(data, size, Mode::Bgra, rows, width, height, channels, error))
        return std::nullopt;
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    // The sizes agree because Mode::Bgra yields width * 4 bytes per row, the same as one uint32_t
    // per pixel.
    std::memcpy(image.pixels.data(), rows.data(), rows.size());
    return image;
}

std::optional<RawPixels> decodePngRaw(const uint8_t* data, size_t size, std::string* error)
{
    RawPixels raw;
    if (!decodeRows(data, size, Mode::Raw, raw.bytes, raw.width, raw.height, raw.channels, error))
        return std::nullopt;
    return raw;
}

bool encodePng(const ImageRows& image, std::vector<uint8_t>& out)
{
    out.clear();
    if (!image.valid())
        return false;
    // An opaque picture drops every alpha byte as it is written, so alphaFill need not be applied.
    const bool opaque = image.opaque();
    ErrorSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rowPointers(image.height);
    // The const_cast only satisfies libpng's signature: it copies each row before transforming it,
    // so the caller's pixels stay as they are.
    for (int y = 0; y < image.height; ++y)
        rowPointers[y] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(image.row(y)));
    MemorySink memory{&out};
    const bool ok = writeGuarded(png, info, image, rowPointers, opaque, memory);
    png_destroy_write_struct(&png, &info);
    // A failure midway leaves a partial file in out, which is dropped so that the caller finds it
    // empty.
    if (!ok)
        out.clear();
    return ok;
}

} // namespace imaging
