/*
 * Finds the earliest image signature in a byte buffer, then has the image decoder judge everything
 * from there to the end.
 */
#include "terrakit/tiles/tile_picture.h"

#include <string_view>

#include "platform/imaging/image.h"

namespace terrakit {
namespace {

constexpr std::string_view kSignatures[] = {
    std::string_view("\xFF\xD8\xFF", 3),
    std::string_view("\x89PNG", 4),
    std::string_view("GIF8", 4),
};

} // namespace

size_t findTilePicture(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The largest size_t, so the first hit at any offset is smaller and replaces it; hits at 300
    // and 120 leave 120.
    size_t first = kNoPicture;
    for (std::string_view signature : kSignatures) {
        size_t at = bytes.find(signature);
        if (at != std::string_view::npos && at < first)
            first = at;
    }
    return first;
}

bool tilePictureReadable(const uint8_t* data, size_t size)
{
    const size_t start = findTilePicture(data, size);
    // Without a picture the decoder is not called, since data + start would lie far outside the
    // buffer.
    return start != kNoPicture && imaging::decodeImage(data + start, size - start).has_value();
}

} // namespace terrakit
