#pragma once
// Symbols of code addresses: the dynamic symbol table first, then the file's full symbol table
// (which also names static functions and lambdas), and C++ name demangling.
#include <cstdint>
#include <string>

#include "platform/fault/module_list.h"

namespace fault {

struct SymbolInfo {
    bool found = false;
    bool exported = false; // found in the dynamic symbol table
    std::string decorated; // the mangled name as the module holds it
    uintptr_t address = 0; // where the symbol starts (process address)
};

SymbolInfo findSymbol(const ModuleEntry& module, uintptr_t address);

// The complete demangled declaration ("ns::f(int) const"); the decorated name when it is not a
// C++ name.
std::string demangled(const std::string& decorated);
// The demangled name without its parameter list and qualifiers ("ns::f").
std::string bareName(const std::string& decorated);

} // namespace fault
