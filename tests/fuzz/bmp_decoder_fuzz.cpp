// Feeds arbitrary bytes to the BMP decoder.
#include "platform/imaging/bmp_codec.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace bmp_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodeBmp(data, size, &error), error);
    return 0;
}

} // namespace bmp_decoder_fuzz
