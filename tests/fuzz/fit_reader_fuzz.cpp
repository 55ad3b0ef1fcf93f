// Reads arbitrary bytes as a FIT file, then decodes them again in chunks of a length the first
// byte chooses, which must give the same messages as the whole file at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terrakit/formats/fit_decoder.h"
#include "terrakit/formats/fit_reader.h"

#include "tests/fuzz/layer_fuzz_checks.h"

namespace fit_reader_fuzz {

namespace {

std::vector<uint16_t> fitMessagesInChunks(const uint8_t* data, size_t size, size_t chunk)
{
    std::vector<uint16_t> globals;
    terrakit::FitDecoder decoder;
    int result = terrakit::kFitChunkUsed;
    for (size_t at = 0; at < size && result == terrakit::kFitChunkUsed; at += chunk) {
        const size_t length = chunk < size - at ? chunk : size - at;
        while ((result = decoder.decode(data + at, length)) == terrakit::kFitMessage)
            globals.push_back(decoder.global());
    }
    globals.push_back(static_cast<uint16_t>(1000 + result));
    return globals;
}

} // namespace

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::Layer layer;
    if (terrakit::readFitBytes(std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz/input.fit", layer) ==
        0) {
        exerciseLoadedLayer(layer);
    }
    if (size > 0 && fitMessagesInChunks(data, size, size) != fitMessagesInChunks(data, size, 1 + data[0] % 16))
        std::abort();
    return 0;
}

} // namespace fit_reader_fuzz
