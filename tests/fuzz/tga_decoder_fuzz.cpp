// Feeds arbitrary bytes to the TGA decoder.
#include "platform/imaging/tga_reader.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace tga_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodeTga(data, size, &error), error);
    return 0;
}

} // namespace tga_decoder_fuzz
