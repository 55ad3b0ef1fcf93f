// Replays every file of the folders (or files) named on the command line through the fuzz target
// named first, so that the corpus a fuzzing run found stays a regression test in ordinary builds.
// Every target is in this one program, each in a namespace named after its source file
// (<name>_fuzz); the build lists them in fuzz_target_list.h.
//     fuzz_replay <name> <folder or file>...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#define MW_FUZZ_TARGET(name)                                                                                           \
    namespace name##_fuzz { int oneInput(const uint8_t* data, size_t size); }
#include "fuzz_target_list.h"
#undef MW_FUZZ_TARGET

namespace {

struct FuzzTarget {
    const char* name;
    int (*oneInput)(const uint8_t* data, size_t size);
};

constexpr FuzzTarget kTargets[] = {
#define MW_FUZZ_TARGET(name) {#name, &name##_fuzz::oneInput},
#include "fuzz_target_list.h"
#undef MW_FUZZ_TARGET
};

const FuzzTarget* targetNamed(std::string_view name)
{
    for (const FuzzTarget& target : kTargets)
        if (name == target.name)
            return &target;
    return nullptr;
}

void replayFile(const FuzzTarget& target, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.oneInput(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    const FuzzTarget* target = argc > 1 ? targetNamed(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <folder or file>...; the targets:");
        for (const FuzzTarget& known : kTargets)
            std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int replayed = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) {
                    replayFile(*target, entry.path());
                    ++replayed;
                }
        } else if (std::filesystem::exists(arg)) {
            replayFile(*target, arg);
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
