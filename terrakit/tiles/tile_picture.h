#pragma once
// Where the picture of a tile starts inside what was fetched or stored: after an HTTP head, the
// lead-in of a decoded chunked body, or the store's tile header. Heads and headers are text, so
// the first picture signature found is the picture's own start: FF D8 FF for any JPEG (with or
// without a JFIF or Exif segment), 89 "PNG" and "GIF8".
#include <cstddef>
#include <cstdint>

namespace terrakit {

inline constexpr size_t kNoPicture = static_cast<size_t>(-1);

size_t findTilePicture(const uint8_t* data, size_t size);

// Whether that picture decodes whole, as the map must decode a tile kept as it arrived to draw it:
// false for a picture cut short, damaged, or missing. Nothing less than a whole decode will do, for
// a kept tile the map cannot draw is dropped there and fetched again.
bool tilePictureReadable(const uint8_t* data, size_t size);

} // namespace terrakit
