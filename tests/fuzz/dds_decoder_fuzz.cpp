// Feeds arbitrary bytes to the DDS decoder.
#include "platform/imaging/dds_codec.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace dds_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodeDds(data, size, &error), error);
    return 0;
}

} // namespace dds_decoder_fuzz
