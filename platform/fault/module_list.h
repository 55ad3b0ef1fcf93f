#pragma once
// The modules (executable, shared libraries) loaded into the process, for crash reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fault {

struct ModuleEntry {
    std::string imagePath;  // full path of the file
    std::string moduleName; // its file name
    uintptr_t base = 0;     // lowest mapped address
    size_t size = 0;        // bytes from base to the end of the last loaded segment
    uintptr_t loadBias = 0; // what file addresses are shifted by
};

std::vector<ModuleEntry> listModules();
// The module whose mapped range holds address, or null.
const ModuleEntry* moduleContaining(const std::vector<ModuleEntry>& modules, uintptr_t address);
// One line per module: "%016lXh %8lu %-15.15s %s\n" (base, size, module name, image path).
std::string formatModuleList(const std::vector<ModuleEntry>& modules);

} // namespace fault
