// Feeds arbitrary bytes to the PCX decoder.
#include "platform/imaging/pcx_reader.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace pcx_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodePcx(data, size, &error), error);
    return 0;
}

} // namespace pcx_decoder_fuzz
