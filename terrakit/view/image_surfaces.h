#pragma once
// Helpers that move pictures between image files, decoders and the device's surfaces and
// textures: photo thumbnails (from a file, from memory or from a web address), PNG and GIF tile
// pictures, and the host's profile picture saved or composed below an exported map.
//
// Pictures of the user's own (photos, user maps) are outside input: they are read only from
// regular local files or fetched over http(s) through the engine's client, never beyond a size
// cap, and their type is checked before a decoder sees them. They decode tolerantly (a damaged
// Exif block or a cut end still shows), while tiles stay strict.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"
#include "platform/imaging/image.h"
#include "platform/imaging/png_codec.h"

namespace terrakit {

// The largest photo fetched over HTTP, and the largest picture file read from disk.
inline constexpr int kPhotoDownloadBytes = 3000000;
inline constexpr size_t kUserImageFileBytes = 256u * 1024 * 1024;
// The box the download threads fit thumbnails into, and the pool slot's size.
inline constexpr int kThumbnailBox = 512;

// Reads a regular file of at most maxBytes; false with a reason otherwise.
bool readUserImageFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);
// A picture of the user's own: regular file, size cap, a known image type, tolerant decoding.
std::optional<imaging::Image> loadUserImage(const std::string& path, std::string& error);

// The photo's bytes: an http:// or https:// address (any case) is fetched on the connection
// slot, anything else is read as a local file. FetchFailed is worth another try; a photo
// refused (another scheme, an unreadable or oversized file, bytes that are not a JPEG) is not.
enum class PhotoSource { Read, FetchFailed, Refused };
PhotoSource readPhotoSource(const std::string& source, int slot, std::vector<uint8_t>& bytes, std::string& error);

// A jw x jh picture fitted into a width x height box, keeping its proportions.
void fitThumbnailSize(int jw, int jh, int& width, int& height);

// Decodes a JPEG photo (from the file at path when it is not empty, else from the bytes) into
// level 0 of texture: with width and height -1 into the whole texture, which is made at the
// photo's size when null; otherwise fitted into width x height at the top-left corner, the fitted
// size written back. Opaque black becomes transparent. 0; -1 on a decoding or device failure; -2
// when the JPEG's parameters cannot be read (not a JPEG, or not one that can be read at all).
int createThumbnail(
    int& width, int& height, gfx::TexturePtr& texture, const std::string& path, const uint8_t* bytes, size_t length);
// A width x height JPEG file at outputPath holding the photo at source (file or web address)
// fitted at its top-left: 0 or -1.
int makePhotoThumbnail(const std::string& source, const std::string& outputPath, int width, int height);
// The same thumbnail as a JPEG file's bytes, for a set of files saved together; false when it
// cannot be made.
bool photoThumbnailJpeg(const std::string& source, int width, int height, std::vector<uint8_t>& jpeg);
// The connection slot makePhotoThumbnail fetches on; the photo page's job sets it.
void setPhotoPageSlot(int slot);

// The pixels of the PNG found in the bytes ("PNG" at offset 1 or later, the signature byte
// before it), when it is 8-bit RGB or RGBA; none otherwise.
std::optional<imaging::RawPixels> decodePngPixels(const uint8_t* bytes, size_t length);
// Decodes the GIF found in the bytes into level 0 of the texture, clipped to the texture: false
// when it cannot be decoded or copied.
bool CopyGifToSurfaceCorona(const uint8_t* bytes, size_t length, gfx::Texture* texture);

// The host's elevation-profile picture: where the engine asks for it (the clipboard's bitmap);
// none when there is none. Without a source installed the host's clipboard is asked.
void setProfilePictureSource(std::function<std::optional<imaging::Image>()> source);
// With a path: saves the profile picture there as BMP, PNG or JPEG by the ending. Without one:
// composes it below the export surface into target. 1 done or no picture; 0 composed by
// overwriting the bottom rows; -1 the picture or the save failed (an ending other than .bmp,
// .png or .jpg is a failed save); -2 no surface for it.
int CreateSurfaceFromBMPResource(
    gfx::SurfacePtr& target, const std::string& path, const gfx::SurfacePtr& exportSurface);

} // namespace terrakit
