#include "platform/imaging/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <string>

#include "platform/imaging/image_limits.h"

namespace imaging {
namespace {

constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
// A progressive JPEG may have any number of scans, each a full pass over the coefficients;
// hostile files use that to make decoding take minutes.
constexpr int kMaxScans = 500;
constexpr long kMaxWarnings = 1000;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    longjmp(err->jump, 1);
}

// Set through client_data: the caller takes a picture whose compressed data ends early.
constexpr int kTolerateDamage = 1;

// Warnings are mostly harmless (extra bytes between markers), but compressed data that ends
// early, at the end of the file or at a marker, leaves the rest of the picture grey: that is a
// truncated file, not a picture, unless the caller tolerates damage. A flood of warnings is
// corrupt data that would only waste time.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    const bool tolerant = cinfo->client_data == &kTolerateDamage;
    if (++cinfo->err->num_warnings > kMaxWarnings || (!tolerant && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)))
        onError(cinfo);
}

void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->text, sizeof err->text, "too many scans");
        longjmp(err->jump, 1);
    }
}

void installErrorManager(j_common_ptr cinfo, ErrorManager& err)
{
    cinfo->err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    err.text[0] = '\0';
}

// Adobe writes CMYK inverted (0 = full ink); this is the plain conversion without a profile.
void cmykToBgra(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        const int c = p[0], m = p[1], y = p[2], k = p[3];
        p[0] = static_cast<uint8_t>(y * k / 255);
        p[1] = static_cast<uint8_t>(m * k / 255);
        p[2] = static_cast<uint8_t>(c * k / 255);
        p[3] = 0xFF;
    }
}

bool readPixels(jpeg_decompress_struct& cinfo, int scale, Image& image, std::string& why)
{
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scale);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    // Only the output must fit the pixel limit: a thumbnail of a very large photo is fine, and a
    // progressive file too large to hold in kMaxDecoderMemory fails inside libjpeg.
    if (cinfo.image_width > unsigned(kMaxImageSide) || cinfo.image_height > unsigned(kMaxImageSide)) {
        why =
            "image too large (" + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) + ")";
        return false;
    }
    if (!checkImageSize(cinfo.output_width, cinfo.output_height, &why))
        return false;
    if (cinfo.output_components != 4) {
        why = "unsupported colour space";
        return false;
    }
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    // Rows are added as they are decoded, so a header that promises a huge picture costs nothing
    // when its data runs out early.
    image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        image.pixels.resize((size_t(cinfo.output_scanline) + 1) * image.width);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(image.pixels.data() + size_t(cinfo.output_scanline) * image.width);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            cmykToBgra(row, image.width);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// libjpeg objects are plain C structures, so the longjmp skips nothing that needs destroying
// except the decompressor itself, which the caller destroys on both paths.
bool decodeInto(const uint8_t* data, size_t size, int scale, bool tolerant, Image& image, std::string* error)
{
    jpeg_decompress_struct cinfo;
    cinfo.client_data = tolerant ? const_cast<int*>(&kTolerateDamage) : nullptr;
    ErrorManager err;
    installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    std::string why;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, std::string("JPEG: ") + err.text);
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    const bool ok = readPixels(cinfo, scale, image, why);
    jpeg_destroy_decompress(&cinfo);
    return ok || fail(error, "JPEG: " + why);
}

bool looksLikeJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

void writePixels(
    jpeg_compress_struct& cinfo, const ImageRows& image, int quality, unsigned char** buffer, unsigned long* length)
{
    jpeg_mem_dest(&cinfo, buffer, length);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // BGRX: the fourth byte is never read, so alphaFill does not matter.
        auto row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(image.row(static_cast<int>(cinfo.next_scanline))));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
}

} // namespace

std::optional<JpegInfo> readJpegInfo(const uint8_t* data, size_t size, std::string* error)
{
    if (!looksLikeJpeg(data, size)) {
        fail(error, "not a JPEG file");
        return std::nullopt;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        fail(error, std::string("JPEG: ") + err.text);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    JpegInfo info{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), cinfo.num_components};
    for (int i = 1; i < cinfo.num_components; ++i)
        if (cinfo.comp_info[i].h_samp_factor < cinfo.comp_info[0].h_samp_factor ||
            cinfo.comp_info[i].v_samp_factor < cinfo.comp_info[0].v_samp_factor)
            info.subsampled = true;
    jpeg_destroy_decompress(&cinfo);
    return info;
}

namespace {

std::optional<Image> decodeJpegWith(const uint8_t* data, size_t size, int scale, bool tolerant, std::string* error)
{
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
        fail(error, "JPEG scale must be 1, 2, 4 or 8");
        return std::nullopt;
    }
    if (!looksLikeJpeg(data, size)) {
        fail(error, "not a JPEG file");
        return std::nullopt;
    }
    Image image;
    if (!decodeInto(data, size, scale, tolerant, image, error))
        return std::nullopt;
    return image;
}

} // namespace

std::optional<Image> decodeJpeg(const uint8_t* data, size_t size, int scale, std::string* error)
{
    return decodeJpegWith(data, size, scale, false, error);
}

std::optional<Image> decodeJpegTolerant(const uint8_t* data, size_t size, int scale, std::string* error)
{
    return decodeJpegWith(data, size, scale, true, error);
}

bool encodeJpeg(const ImageRows& image, int quality, std::vector<uint8_t>& out)
{
    out.clear();
    if (!image.valid())
        return false;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    writePixels(cinfo, image, quality, &buffer, &length);
    out.assign(buffer, buffer + length);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

} // namespace imaging
