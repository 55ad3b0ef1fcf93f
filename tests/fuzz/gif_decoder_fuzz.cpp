// Feeds arbitrary bytes to the GIF decoder.
#include "platform/imaging/gif_reader.h"

#include "tests/fuzz/imaging_fuzz_checks.h"

namespace gif_decoder_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodeGif(data, size, &error), error);
    return 0;
}

} // namespace gif_decoder_fuzz
