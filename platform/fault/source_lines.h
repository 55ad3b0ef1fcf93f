#pragma once
// Source files and lines of code addresses, from the modules' DWARF line tables (elfutils).
#include <cstdint>
#include <string>

struct Dwfl;

namespace fault {

struct SourceLine {
    bool found = false;
    std::string file;
    unsigned long line = 0;
    long displacement = 0; // bytes from the start of the line's code to the address
};

// The modules of this process as they are mapped now, read once for one stack walk.
class SourceLines {
public:
    SourceLines();
    ~SourceLines();
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // The line holding the address, else the nearest line below it within a hundred bytes: code
    // a compiler emitted without a line entry of its own belongs to the line before it.
    SourceLine find(uintptr_t address) const;

private:
    Dwfl* session_ = nullptr;
};

} // namespace fault
