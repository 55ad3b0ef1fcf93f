// Every session driver in one program, which runs the driver whose name it was started under: the
// build links each driver's name (xvfb_<name>_session) to this program, and each driver keeps its
// code, its own main included, in a namespace of that name. One program compiles the toolkit's
// headers once and links once, where a program per driver did both for each.
//     xvfb_<name>_session <the driver's own arguments...>
#include <cstdio>
#include <filesystem>
#include <string>

// Each driver's main, declared from the list the build writes (xvfb_driver_list.h: one
// MW_XVFB_DRIVER(name) line per driver source).
#define MW_XVFB_DRIVER(name)                                                                                           \
    namespace name {                                                                                                   \
    int main(int argc, char** argv);                                                                                   \
    }
#include "xvfb_driver_list.h"
#undef MW_XVFB_DRIVER

namespace {

struct Driver {
    const char* name;
    int (*main)(int argc, char** argv);
};

constexpr Driver kDrivers[] = {
#define MW_XVFB_DRIVER(name) {#name, &name::main},
#include "xvfb_driver_list.h"
#undef MW_XVFB_DRIVER
};

} // namespace

int main(int argc, char** argv)
{
    const std::string startedAs = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    for (const Driver& driver : kDrivers)
        if (startedAs == driver.name)
            return driver.main(argc, argv);
    std::fprintf(stderr, "%s is no session driver's name; start this program as one of:", startedAs.c_str());
    for (const Driver& driver : kDrivers)
        std::fprintf(stderr, " %s", driver.name);
    std::fprintf(stderr, "\n");
    return 2;
}
