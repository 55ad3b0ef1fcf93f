// Feeds arbitrary bytes to the JPEG decoder: the header alone, a full decode and a 1/8 thumbnail.
#include "platform/imaging/jpeg_codec.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace jpeg_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto info = imaging::readJpegInfo(data, size, &error);
    if (!info && error.empty())
        std::abort();
    for (int scale : {1, 8}) {
        error.clear();
        const auto image = imaging::decodeJpeg(data, size, scale, &error);
        if (image && info &&
            (image->width != (info->width + scale - 1) / scale || image->height != (info->height + scale - 1) / scale))
            std::abort();
        imaging::fuzz::checkDecoded(image, error);
    }
    return 0;
}

} // namespace jpeg_decoder_fuzz
