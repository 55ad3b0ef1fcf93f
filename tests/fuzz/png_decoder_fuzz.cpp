// Feeds arbitrary bytes to the PNG decoders, converting and raw.
#include "platform/imaging/png_codec.h"
#include "tests/fuzz/imaging_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    imaging::fuzz::checkDecoded(imaging::decodePng(data, size, &error), error);
    error.clear();
    const auto raw = imaging::decodePngRaw(data, size, &error);
    if (raw ? raw->bytes.size() != size_t(raw->width) * raw->height * raw->channels : error.empty())
        std::abort();
    return 0;
}
