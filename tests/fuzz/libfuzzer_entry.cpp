// libFuzzer's entry point for one fuzz target: the build names the target's namespace (the name
// of its source file) as MW_FUZZ_NAMESPACE.
#include <cstddef>
#include <cstdint>

namespace MW_FUZZ_NAMESPACE {
int oneInput(const uint8_t* data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MW_FUZZ_NAMESPACE::oneInput(data, size);
}
