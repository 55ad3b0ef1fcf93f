/*
 * Takes a snapshot of the loaded modules by letting dl_iterate_phdr call addModule once per
 * module, then searches or prints that list. Modules loaded or unloaded later do not change a list
 * already made.
 */
#include "platform/fault/module_list.h"

#include <climits>
#include <link.h>
#include <unistd.h>

#include "platform/port/numbers.h"

namespace fault {
namespace {

std::string executablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no closing null, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returning 0 keeps the iteration going; any other value would end it after this module.
int addModule(dl_phdr_info* info, size_t, void* arg)
{
    auto* modules = static_cast<std::vector<ModuleEntry>*>(arg);
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        low = std::min<uintptr_t>(low, header.p_vaddr);
        // Memory size is used, not file size, so zero-filled data counts. Segments at 0 of 0x1000
        // bytes and at 0x3000 of 0x800 bytes give low 0, high 0x3800 and size 0x3800.
        high = std::max<uintptr_t>(high, header.p_vaddr + header.p_memsz);
    }
    if (high == 0)
        return 0;
    ModuleEntry entry;
    // The loader reports the main program with an empty name.
    entry.imagePath = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : executablePath();
    entry.moduleName = fileNameOf(entry.imagePath);
    entry.loadBias = info->dlpi_addr;
    entry.base = info->dlpi_addr + low;
    entry.size = high - low;
    modules->push_back(std::move(entry));
    return 0;
}

} // namespace

std::vector<ModuleEntry> listModules()
{
    std::vector<ModuleEntry> modules;
    dl_iterate_phdr(addModule, &modules);
    return modules;
}

const ModuleEntry* moduleContaining(const std::vector<ModuleEntry>& modules, uintptr_t address)
{
    // Subtracting the base avoids overflow in base plus size. The returned pointer is into the
    // caller's vector and lasts only as long as that element.
    for (const ModuleEntry& module : modules)
        if (address >= module.base && address - module.base < module.size)
            return &module;
    return nullptr;
}

std::string formatModuleList(const std::vector<ModuleEntry>& modules)
{
    std::string text;
    for (const ModuleEntry& module : modules)
        text += port::cformat("%016lXh %8lu %-15.15s %s\n", static_cast<unsigned long>(module.base),
            static_cast<unsigned long>(module.size), module.moduleName.c_str(), module.imagePath.c_str());
    return text;
}

} // namespace fault
