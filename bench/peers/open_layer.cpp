// Opens one file as a layer through the engine's public entry point (AddLayer, as the program
// does) and prints the seconds it took and the peak resident memory it added, in megabytes:
//   peer_open_layer <file>
// The peers' side of the same work is in run_peers.sh.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/fault/translator.h"

#include "terrakit/model/layer_store.h"

namespace {

long statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    // As on the program's UI thread, faults become exceptions (a large file is then mapped).
    fault::installThreadTranslator();
    const long before = statusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const int result = terrakit::AddLayer(argv[1], false, false, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0) {
        std::fprintf(stderr, "AddLayer answered %d\n", result);
        return 1;
    }
    std::printf("%.3f %.1f\n", seconds, static_cast<double>(statusKilobytes("VmHWM:") - before) / 1000.0);
    return 0;
}
