/*
 * Brings pictures from files, web addresses, memory and the clipboard into textures, surfaces and
 * image files. A photo passes through readPhotoSource, which yields checked JPEG bytes, then
 * createThumbnail, which decodes and scales them into a texture, and is then encoded again and
 * saved. The profile picture takes a separate path: from a replaceable source, or else the host's
 * clipboard, to a file or to a surface joined with the exported map. The download slot and the
 * profile source are the state kept between calls; one is atomic, the other has a mutex.
 */
#include "terrakit/view/image_surfaces.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

#include "platform/gfx/image_io.h"
#include "platform/imaging/gif_reader.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/host_services.h"
#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/view/map_device.h"

namespace terrakit {

namespace {

constexpr gfx::Color kOpaqueBlack = 0xFF000000u;

// Negative means that no slot was set; photoThumbnailJpeg then downloads on the foreground slot.
std::atomic<int> photoPageSlot{-1};

std::mutex profileSourceMutex;
std::function<std::optional<imaging::Image>()> profileSource;

// Ignores case on one side: text is lowered and prefix is not, so prefix must be given in lower
// case.
bool photoSourceStartsWith(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool hasJpegSignature(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The body of a whole 200 answer; chunked bodies decoded.
bool photoResponseBody(const std::string& response, std::vector<uint8_t>& bytes, std::string& error)
{
    // Each refusal sets error and leaves bytes as they were; bytes are assigned once the body has
    // passed its checks.
    if (httpStatusCode(response) != 200) {
        error = "the server did not answer 200";
        return false;
    }
    const size_t headEnd = httpHeadEnd(response);
    if (headEnd == std::string_view::npos) {
        error = "the answer has no complete head";
        return false;
    }
    const std::string_view head(response.data(), headEnd);
    const std::string_view body(response.data() + headEnd, response.size() - headEnd);
    const auto encoding = httpHeaderValue(head, "Transfer-Encoding");
    // Chunked coding is looked at before any declared length, because the raw body then holds
    // chunk sizes as well as data and its size says nothing about the photo's.
    if (encoding && httpValueListsToken(*encoding, "chunked")) {
        std::string decoded;
        if (!chunkedBodyComplete(body) || decodeChunkedBody(body, decoded) != 0) {
            error = "the chunked answer is incomplete";
            return false;
        }
        bytes.assign(decoded.begin(), decoded.end());
        return true;
    }
    const long declared = contentLength(response);
    // A negative length skips the comparison and the body is taken as it came; otherwise the two
    // sizes must match exactly, so a longer body fails as well as a shorter one.
    if (declared >= 0 && static_cast<size_t>(declared) != body.size()) {
        error = "the answer is cut short";
        return false;
    }
    bytes.assign(body.begin(), body.end());
    return true;
}

// The largest DCT scale-down that still leaves at least the fitted size.
int jpegScaleFor(int jw, int jh, int fittedWidth, int fittedHeight)
{
    // Sizes round up. A 4000 x 3000 photo fitted to 400 x 300 takes 8, which leaves 500 x 375;
    // fitted to 600 x 450 it takes 4, since 500 is too narrow and 1000 x 750 is enough. Staying at
    // or above the fitted size means the later scaling has no lost detail to make up.
    for (int scale : {8, 4, 2})
        if ((jw + scale - 1) / scale >= fittedWidth && (jh + scale - 1) / scale >= fittedHeight)
            return scale;
    return 1;
}

// The ending must be in lower case. The length test has to come first, or the subtraction would
// wrap below zero for a short text.
bool profilePathEndsWith(const std::string& text, std::string_view ending)
{
    return text.size() >= ending.size() &&
        photoSourceStartsWith(std::string_view(text).substr(text.size() - ending.size()), ending);
}

} // namespace

// Takes the size from stat and checks it before allocating, so an oversize file costs no memory.
// Bytes are empty after a failure. An empty file succeeds with no bytes, so callers must cope with
// that.
bool readUserImageFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        error = "the file cannot be found";
        return false;
    }
    // Keeps out directories, and pipes, on which opening or reading could wait without end.
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        error = "the file is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(info.st_size));
    // A file that shrank after stat gives a short read and fails here, rather than passing with
    // zeros at its end.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "the file cannot be read";
        bytes.clear();
        return false;
    }
    return true;
}

std::optional<imaging::Image> loadUserImage(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readUserImageFile(path, kUserImageFileBytes, bytes, error))
        return std::nullopt;
    // TGA has no signature and PCX only a weak one: for them the name must say so.
    const imaging::FileFormat named = imaging::formatFromFileName(path);
    if (imaging::detectFormat(bytes.data(), bytes.size()) == imaging::FileFormat::Unknown &&
        named != imaging::FileFormat::Tga && named != imaging::FileFormat::Pcx) {
        error = "not a picture of a known type";
        return std::nullopt;
    }
    return imaging::decodeImageTolerant(bytes.data(), bytes.size(), &error);
}

// Refused covers a source that is itself unacceptable: too large, of another scheme, unreadable on
// disk or not a JPEG. FetchFailed covers a download that failed or gave an unusable answer. Bytes
// hold data only when Read is returned.
PhotoSource readPhotoSource(const std::string& source, int slot, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    if (isWebAddress(source)) {
        // The scheme is case-insensitive; the client reads it in lower case.
        std::string address = source;
        for (size_t i = 0; i < address.size() && address[i] != ':'; ++i)
            address[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
        std::string response;
        const int result = GetURL(address, slot, response, kPhotoDownloadBytes);
        // Has to precede the general failure test, so that an oversize photo counts as Refused and
        // not as FetchFailed.
        if (result == kHttpTooLarge) {
            error = "the photo is larger than the download limit";
            return PhotoSource::Refused;
        }
        if (result <= 0 || !photoResponseBody(response, bytes, error)) {
            // When the fetch itself fails, photoResponseBody is not run and error still holds what
            // the caller passed in, so the general text is filled in only if that was empty.
            if (error.empty())
                error = "the photo could not be fetched";
            return PhotoSource::FetchFailed;
        }
    } else if (source.find("://") != std::string::npos) {
        error = "only http and https addresses are fetched";
        return PhotoSource::Refused;
    } else if (!readUserImageFile(source, kUserImageFileBytes, bytes, error)) {
        return PhotoSource::Refused;
    }
    if (!hasJpegSignature(bytes)) {
        error = "not a JPEG photo";
        bytes.clear();
        return PhotoSource::Refused;
    }
    return PhotoSource::Read;
}

// Shrinks one side of the box width x height until it has the photo's proportions. A 4000 x 3000
// photo in a 200 x 200 box compares 600000 with 800000, so the height becomes 3000 * 200 / 4000 =
// 150. A small photo is enlarged to the box in the same way. Without a positive photo size the box
// stays as it is.
void fitThumbnailSize(int jw, int jh, int& width, int& height)
{
    if (jw <= 0 || jh <= 0)
        return;
    // Cross products compare the two proportions without rounding, and long long keeps them from
    // overflowing int.
    const long long boxWider = static_cast<long long>(width) * jh, photoWider = static_cast<long long>(jw) * height;
    if (boxWider > photoWider)
        width = static_cast<int>(static_cast<long long>(jw) * height / jh);
    else if (boxWider < photoWider)
        height = static_cast<int>(static_cast<long long>(jh) * width / jw);
}

// With a path the file is read and the bytes argument is ignored; with an empty path the bytes are
// used. Width and height both negative ask for the whole photo and are left unchanged; otherwise
// they come in as the box and go out as the fitted size. Returns 0, -2 when the JPEG's parameters
// cannot be read, or -1 for a later failure.
int createThumbnail(
    int& width, int& height, gfx::TexturePtr& texture, const std::string& path, const uint8_t* bytes, size_t length)
{
    std::vector<uint8_t> fileBytes;
    std::string reason;
    if (!path.empty()) {
        if (!readUserImageFile(path, kUserImageFileBytes, fileBytes, reason)) {
            logPrintf("createThumbnail: Error reading JPEG parameters: \"%s\"\n", path.c_str());
            return -2;
        }
        bytes = fileBytes.data();
        length = fileBytes.size();
    }
    std::optional<imaging::JpegInfo> info = bytes ? imaging::readJpegInfo(bytes, length, &reason) : std::nullopt;
    if (!info) {
        logPrintf("createThumbnail: Error reading JPEG parameters: \"%s\"\n", path.c_str());
        return -2;
    }
    if (!info->subsampled)
        logText("Upsampling reqd\n");
    const bool whole = width < 0 && height < 0;
    int fittedWidth = info->width, fittedHeight = info->height;
    if (!whole) {
        fittedWidth = width;
        fittedHeight = height;
        fitThumbnailSize(info->width, info->height, fittedWidth, fittedHeight);
    }
    // Scaling down inside the decoder spares decoding a large photo in full just to make a small
    // thumbnail.
    const int scale = whole ? 1 : jpegScaleFor(info->width, info->height, fittedWidth, fittedHeight);
    std::optional<imaging::Image> photo = imaging::decodeJpegTolerant(bytes, length, scale, &reason);
    if (!photo) {
        logPrintf("createThumbnail: Error reading JPEG image: \"%s\" - %s\n", path.c_str(), reason.c_str());
        return -1;
    }
    // A texture is made only for a negative width. A caller that gives a box must bring its own
    // texture, or the missing level below ends the call with -1.
    if (width < 0 && !texture) {
        const gfx::Format format = dx.dxt1Supported ? gfx::Format::DXT1 : gfx::Format::X8R8G8B8;
        if (!dx.d3dDevice ||
            gfx::failed(MW_DX_CHECK(dx.d3dDevice->createTexture(
                info->width, info->height, 1, gfx::UsageNone, format, gfx::Pool::Managed, texture)))) {
            logPrintf("createThumbnail: Error creating Direct3DTexture: \"%s\"\n", path.c_str());
            return -1;
        }
    }
    gfx::SurfacePtr level = texture ? texture->surfaceLevel(0) : nullptr;
    if (!level) {
        logPrintf("createThumbnail: Error creating Direct3DTexture: \"%s\"\n", path.c_str());
        return -1;
    }
    gfx::Rect area{0, 0, level->width(), level->height()};
    if (!whole) {
        width = fittedWidth;
        height = fittedHeight;
        // Clipped so that the target rectangle stays inside a level smaller than the fitted size;
        // width and height still report the fitted size.
        area = {0, 0, std::min(fittedWidth, level->width()), std::min(fittedHeight, level->height())};
    }
    if (gfx::failed(MW_DX_CHECK(
            gfx::loadSurfaceFromImage(*level, &area, *photo, nullptr, gfx::ImageFilter::Default, kOpaqueBlack)))) {
        logText("D3DXLoadSurfaceFromSurface failed!\n");
        return -1;
    }
    return 0;
}

void setPhotoPageSlot(int slot) { photoPageSlot = slot; }

// Needs no graphics device: the texture is created in system memory and handed to createThumbnail,
// which therefore never makes one. The whole box is encoded, not just the fitted part, so a 4:3
// photo in a 200 x 200 box fills the top 150 rows of a 200 x 200 JPEG.
bool photoThumbnailJpeg(const std::string& source, int width, int height, std::vector<uint8_t>& jpeg)
{
    if (width <= 0 || height <= 0)
        return false;
    gfx::TexturePtr texture =
        gfx::Texture::create(width, height, 1, gfx::UsageNone, gfx::Format::X8R8G8B8, gfx::Pool::SystemMem);
    if (!texture)
        return false;
    const int slot = photoPageSlot >= 0 ? photoPageSlot.load() : foregroundSlot();
    std::vector<uint8_t> bytes;
    std::string reason;
    if (readPhotoSource(source, slot, bytes, reason) != PhotoSource::Read) {
        logPrintf("makePhotoThumbnail: %s: %s\n", source.c_str(), reason.c_str());
        return false;
    }
    int fittedWidth = width, fittedHeight = height;
    return createThumbnail(fittedWidth, fittedHeight, texture, "", bytes.data(), bytes.size()) == 0 &&
        imaging::encodeJpeg(gfx::surfaceToImage(*texture->surfaceLevel(0)), 90, jpeg);
}

// Nothing is written to outputPath until the JPEG is complete in memory, so a failed fetch or
// decode leaves an existing file alone.
int makePhotoThumbnail(const std::string& source, const std::string& outputPath, int width, int height)
{
    std::vector<uint8_t> jpeg;
    if (!photoThumbnailJpeg(source, width, height, jpeg))
        return -1;
    std::string error;
    if (!port::saveFileSafely(
            outputPath, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), &error)) {
        logPrintf("makePhotoThumbnail: %s: %s\n", outputPath.c_str(), error.c_str());
        return -1;
    }
    return 0;
}

std::optional<imaging::RawPixels> decodePngPixels(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 6)
        return std::nullopt;
    // A PNG's signature has one byte ahead of these letters, so the search starts at 1 and
    // decoding starts at i - 1: letters found at 101 mean a picture from 100. Whatever stands
    // before it is skipped. The first match settles the result, even if it fails to decode.
    for (size_t i = 1; i + 5 <= length; ++i)
        if (std::memcmp(bytes + i, "PNG", 3) == 0) {
            std::string error;
            std::optional<imaging::RawPixels> pixels = imaging::decodePngRaw(bytes + i - 1, length - (i - 1), &error);
            if (!pixels)
                logText("CopyGifToSurfaceCorona: OpenImage failed\n");
            return pixels;
        }
    return std::nullopt;
}

bool CopyGifToSurfaceCorona(const uint8_t* bytes, size_t length, gfx::Texture* texture)
{
    const uint8_t* found = nullptr;
    // The letters open a GIF, so decoding starts right at the match. Writing the bound as i + 3
    // avoids a subtraction that would wrap for fewer than three bytes, and null bytes end as not
    // found.
    for (size_t i = 0; bytes && i + 3 <= length; ++i)
        if (std::memcmp(bytes + i, "GIF", 3) == 0) {
            found = bytes + i;
            break;
        }
    if (!found) {
        logText("CopyGifToSurfaceCorona: CreateMemoryFile failed\n");
        return false;
    }
    std::optional<imaging::Image> image = imaging::decodeGif(found, length - static_cast<size_t>(found - bytes));
    if (!image) {
        logText("CopyGifToSurfaceCorona: OpenImage failed\n");
        return false;
    }
    gfx::SurfacePtr level = texture ? texture->surfaceLevel(0) : nullptr;
    if (!level) {
        logText("CopyGifToSurfaceCorona: pdds->Lock failed\n");
        return false;
    }
    // The same rectangle serves both sides, so pixels are copied one to one and the excess is
    // cropped: a 300 x 200 picture on a 256 x 256 level fills 256 x 200.
    const gfx::Rect area{0, 0, std::min(image->width, level->width()), std::min(image->height, level->height())};
    return gfx::succeeded(
        MW_DX_CHECK(gfx::loadSurfaceFromImage(*level, &area, *image, &area, gfx::ImageFilter::None, 0)));
}

namespace {
// Without a source of its own the engine takes the picture on the host's clipboard.
std::optional<imaging::Image> hostClipboardPicture()
{
    HostServices* host = hostServices();
    imaging::Image picture;
    if (!host || !host->clipboardPicture(picture.pixels, picture.width, picture.height))
        return std::nullopt;
    // Too few pixels for the stated size would be read past their end. Zeroing the size makes
    // CreateSurfaceFromBMPResource report an error, where an empty result would mean that there is
    // no picture. Negative sides count as 0, so they cannot turn into huge unsigned values.
    if (picture.pixels.size() < static_cast<size_t>(std::max(picture.width, 0)) * std::max(picture.height, 0))
        picture.width = picture.height = 0;
    return picture;
}
} // namespace

// Passing an empty function brings back the host's clipboard.
void setProfilePictureSource(std::function<std::optional<imaging::Image>()> source)
{
    std::lock_guard<std::mutex> lock(profileSourceMutex);
    profileSource = std::move(source);
}

// With a path the picture is saved and target is left alone; without one it is joined to
// exportSurface and target receives the result. The value 1 stands for no picture, for a saved
// file and for a composed surface alike, 0 for a picture drawn onto exportSurface itself, and
// negative values for failures.
int CreateSurfaceFromBMPResource(gfx::SurfacePtr& target, const std::string& path, const gfx::SurfacePtr& exportSurface)
{
    std::function<std::optional<imaging::Image>()> source;
    {
        std::lock_guard<std::mutex> lock(profileSourceMutex);
        // Copied so that the source runs with the mutex released: it may be slow, or may call
        // setProfilePictureSource itself, which would otherwise deadlock.
        source = profileSource;
    }
    std::optional<imaging::Image> picture = source ? source() : hostClipboardPicture();
    if (!picture)
        return 1;
    if (picture->width <= 0 || picture->height <= 0) {
        logText("CreateSurfaceFromBMPResource: GetObject Failed\n");
        return -1;
    }
    gfx::SurfacePtr bitmap;
    if (!dx.d3dDevice ||
        gfx::failed(MW_DX_CHECK(dx.d3dDevice->createOffscreenPlainSurface(
            picture->width, picture->height, gfx::Format::X8R8G8B8, gfx::Pool::Default, bitmap)))) {
        logText("Failed to create offscreen surface for profile image.\n");
        return -2;
    }
    if (gfx::failed(
            MW_DX_CHECK(gfx::loadSurfaceFromImage(*bitmap, nullptr, *picture, nullptr, gfx::ImageFilter::None, 0)))) {
        logText("CreateSurfaceFromBMPResource: DDCopyBitmap Failed\n");
        return -1;
    }
    if (!path.empty()) {
        const bool known =
            profilePathEndsWith(path, ".bmp") || profilePathEndsWith(path, ".png") || profilePathEndsWith(path, ".jpg");
        if (!known || gfx::failed(MW_DX_CHECK(gfx::saveSurfaceToFile(path, *bitmap)))) {
            logPrintf("Error saving profile to file '%s'\n", path.c_str());
            return -1;
        }
        return 1;
    }
    if (!exportSurface)
        return -1;
    // The composed surface is the view with the picture's height added below. A view of 800 x 600
    // and a picture 100 high make 800 x 700, with the map in rows 0 to 599 and the picture,
    // stretched to 800 wide, in rows 600 to 699.
    const int viewWidth = dx.viewRect.width(), viewHeight = dx.viewRect.height();
    const int pictureHeight = picture->height;
    gfx::SurfacePtr composed;
    if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->createOffscreenPlainSurface(
            viewWidth, viewHeight + pictureHeight, gfx::Format::X8R8G8B8, gfx::Pool::Default, composed)))) {
        logText("Failed to create offscreen surface for profile image.  Overwriting on export image instead!\n");
        // Without room for a taller surface the picture covers the map's last rows, 500 to 599 in
        // that example, and target becomes the export surface, now altered.
        const gfx::Rect bottom{0, viewHeight - pictureHeight, viewWidth, viewHeight};
        MW_DX_CHECK(dx.d3dDevice->stretchRect(*bitmap, nullptr, *exportSurface, &bottom, gfx::TextureFilter::None));
        target = exportSurface;
        return 0;
    }
    const gfx::Rect below{0, viewHeight, viewWidth, viewHeight + pictureHeight};
    const gfx::Rect above{0, 0, viewWidth, viewHeight};
    if (gfx::failed(MW_DX_CHECK(
            gfx::loadSurfaceFromSurface(*composed, &below, *bitmap, nullptr, gfx::ImageFilter::Default, 0))) ||
        gfx::failed(MW_DX_CHECK(
            gfx::loadSurfaceFromSurface(*composed, &above, *exportSurface, nullptr, gfx::ImageFilter::Default, 0)))) {
        logText("Blt to export image failed\n");
        return -1;
    }
    target = composed;
    return 1;
}

} // namespace terrakit
