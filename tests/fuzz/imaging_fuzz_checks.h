#pragma once
// What every image decoder promises, checked on each fuzz input: a failure carries a reason, a
// success has exactly width x height pixels, and a small result survives BMP and PNG round trips.
#include <cstdlib>

#include "platform/imaging/image.h"

namespace imaging::fuzz {

inline void checkDecoded(const std::optional<Image>& image, const std::string& error)
{
    if (!image) {
        if (error.empty())
            std::abort();
        return;
    }
    if (image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height))
        std::abort();
    if (image->pixels.size() > 4096)
        return;
    for (FileFormat format : {FileFormat::Bmp, FileFormat::Png}) {
        std::vector<uint8_t> bytes;
        if (!encodeImage(*image, format, bytes))
            std::abort();
        const auto back = decodeImage(bytes.data(), bytes.size());
        if (!back || back->width != image->width || back->height != image->height || back->pixels != image->pixels)
            std::abort();
    }
}

} // namespace imaging::fuzz
