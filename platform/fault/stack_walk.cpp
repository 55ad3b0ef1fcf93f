/*
 * Turns captured stack frames into the text block of a crash report. formatStackWalk lists the
 * modules once, then hands that list and one shared SourceLines object to formatFrame for each
 * frame. There the instruction address becomes a lookup address, which picks the module, then the
 * symbol inside it, then the source line. The pieces are joined as symbol, line and module text; a
 * failed lookup yields a placeholder or an empty piece, so the rest of the report still appears.
 */
#include "platform/fault/stack_walk.h"

#include <algorithm>

#include "platform/fault/module_list.h"
#include "platform/fault/source_lines.h"
#include "platform/fault/symbols.h"
#include "platform/port/numbers.h"

namespace fault {
namespace {

// "SYM" marks a name that came from the file's .symtab, which findSymbol searches only after the
// dynamic table gave no match.
const char* symbolType(const SymbolInfo& symbol)
{
    if (!symbol.found)
        return "-nosymbols-";
    return symbol.exported ? "-exported-" : "SYM";
}

std::string formatSymbol(const ModuleEntry* module, const SymbolInfo& symbol, uintptr_t lookup)
{
    if (!module)
        return "(-nosymbols-)\n";
    // Without a symbol the offset counts from the module base: base 0x7f0000000000 and lookup
    // 0x7f0000001234 print +0x1234.
    if (!symbol.found)
        return port::cformat(
            "(-nosymbols-) %s+0x%lx\n", module->moduleName.c_str(), static_cast<unsigned long>(lookup - module->base));
    std::string text = bareName(symbol.decorated);
    // Measured from the lookup address, not the return address: a return address 32 bytes into a
    // function shows +31 bytes. An offset of 0 is left out.
    long displacement = static_cast<long>(lookup - symbol.address);
    if (displacement != 0)
        text += port::cformat(" %+ld bytes", displacement);
    text += "\n";
    text += "    Sig:  " + symbol.decorated + "\n";
    text += "    Decl: " + demangled(symbol.decorated) + "\n";
    return text;
}

std::string formatLine(const SourceLine& line)
{
    if (!line.found)
        return {};
    return port::cformat("    Line: %s(%lu) %+ld bytes\n", line.file.c_str(), line.line, line.displacement);
}

std::string formatModule(const ModuleEntry* module, const SymbolInfo& symbol)
{
    if (!module)
        return "SymGetModuleInfo): no module holds this address\n";
    std::string text = port::cformat("    Mod:  %s[%s], base: %016lxh\n", module->moduleName.c_str(),
        module->imagePath.c_str(), static_cast<unsigned long>(module->base));
    text += port::cformat("    Sym:  type: %s, file: %s\n", symbolType(symbol), module->imagePath.c_str());
    return text;
}

std::string formatFrame(const std::vector<ModuleEntry>& modules, const SourceLines& lines, const StackFrame* frames,
    int count, int index, bool exact)
{
    const StackFrame& frame = frames[index];
    // A frame returns to where the next outer frame executes; the last frame has no such neighbour
    // and shows 0.
    uintptr_t returnAddress = index + 1 < count ? frames[index + 1].instruction : 0;
    std::string text = port::cformat("\n%3d    %016lx %016lx %016lx %016lx ", index,
        static_cast<unsigned long>(frame.instruction), static_cast<unsigned long>(returnAddress),
        static_cast<unsigned long>(frame.frame), static_cast<unsigned long>(frame.stack));
    // Leaving here also keeps the subtraction below from wrapping 0 round to the highest address.
    if (frame.instruction == 0)
        return text + "(-nosymbols- PC == 0)\n";
    uintptr_t lookup = exact ? frame.instruction : frame.instruction - 1;
    const ModuleEntry* module = moduleContaining(modules, lookup);
    SymbolInfo symbol = module ? findSymbol(*module, lookup) : SymbolInfo{};
    text += formatSymbol(module, symbol, lookup);
    if (module)
        text += formatLine(lines.find(lookup));
    text += formatModule(module, symbol);
    return text;
}

} // namespace

std::string formatStackWalk(const StackFrame* frames, int count, bool firstIsFaulting)
{
    std::vector<ModuleEntry> modules = listModules();
    std::string text = formatModuleList(modules);
    text += "\n--# FV RIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n";
    // A count of 40 becomes 29; zero or less skips the loop and leaves just the module list,
    // heading and closing rule.
    count = std::min(count, kMaxStackFrames);
    const SourceLines lines;
    for (int i = 0; i < count; ++i)
        text += formatFrame(modules, lines, frames, count, i, firstIsFaulting && i == 0);
    text += "\n-------------------------------------------------\n";
    return text;
}

} // namespace fault
