/*
 * Opens an elfutils session on the running process and asks it for the source line of an address.
 * The constructor reports the mapped modules once, and find then probes from the address downwards
 * through lineAt until one probe has a line. If the session cannot be set up, session_ stays null
 * and find returns a result with `found` false.
 */
#include "platform/fault/source_lines.h"

#include <elfutils/libdwfl.h>
#include <unistd.h>

namespace fault {
namespace {

constexpr uintptr_t kLinesTriedBelow = 100;

const Dwfl_Callbacks kProcessCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = nullptr,
    .debuginfo_path = nullptr,
};

// The line whose code holds probe; its displacement is counted from there to address.
SourceLine lineAt(Dwfl* session, uintptr_t probe, uintptr_t address)
{
    SourceLine found;
    Dwfl_Module* module = dwfl_addrmodule(session, probe);
    if (!module)
        return found;
    Dwfl_Line* line = dwfl_module_getsrc(module, probe);
    if (!line)
        return found;
    Dwarf_Addr start = 0;
    int number = 0;
    // elfutils returns `start` as an address in the process, so it can be subtracted from
    // `address` directly.
    const char* file = dwfl_lineinfo(line, &start, &number, nullptr, nullptr, nullptr);
    if (!file || number <= 0)
        return found;
    found.found = true;
    found.file = file;
    found.line = static_cast<unsigned long>(number);
    found.displacement = static_cast<long>(address - start);
    return found;
}

} // namespace

SourceLines::SourceLines()
{
    session_ = dwfl_begin(&kProcessCallbacks);
    if (!session_)
        return;
    dwfl_report_begin(session_);
    const bool reported = dwfl_linux_proc_report(session_, getpid()) == 0;
    // dwfl_report_end is called first so that the report is closed even when reading the modules
    // failed.
    if (dwfl_report_end(session_, nullptr, nullptr) != 0 || !reported) {
        dwfl_end(session_);
        session_ = nullptr;
    }
}

SourceLines::~SourceLines()
{
    if (session_)
        dwfl_end(session_);
}

SourceLine SourceLines::find(uintptr_t address) const
{
    if (!session_)
        return {};
    // The second condition stops a small address from wrapping below zero. If 0x1010 has no line
    // but 0x100C belongs to one starting at 0x1000, the displacement is 0x10, counted from the
    // original address.
    for (uintptr_t below = 0; below < kLinesTriedBelow && below <= address; ++below) {
        SourceLine line = lineAt(session_, address - below, address);
        if (line.found)
            return line;
    }
    return {};
}

} // namespace fault
