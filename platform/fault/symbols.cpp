/*
 * Names the function that covers a code address. findSymbol asks the dynamic linker first and
 * takes its answer only if the address lies within that symbol's size; otherwise findInSymbolTable
 * maps the module's ELF file and scans its .symtab. That scan works in file addresses, so the load
 * bias is taken off on the way in and added back to the result. demangled and bareName turn the
 * mangled name into readable text.
 */
#include "platform/fault/symbols.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fault {
namespace {

// A read-only mapping of a whole module file.
class MappedFile {
public:
    // On any failure data_ stays null and size_ 0, so at() returns null and callers need no
    // separate check that the file opened.
    explicit MappedFile(const std::string& path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status { };
        if (fstat(fd, &status) == 0 && status.st_size > 0) {
            void* data = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const unsigned char*>(data);
                size_ = static_cast<size_t>(status.st_size);
            }
        }
        // The mapping outlives its descriptor, so the descriptor is closed on success and failure
        // alike.
        close(fd);
    }
    ~MappedFile()
    {
        if (data_)
            munmap(const_cast<unsigned char*>(data_), size_);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // A pointer to count objects of T at offset, or null when they do not lie inside the file.
    template <typename T>
    const T* at(uint64_t offset, uint64_t count = 1) const
    {
        // The offset is tested first so that size_ - offset cannot wrap, and dividing avoids the
        // overflow that count * sizeof(T) could give. In a 100-byte file, offset 40 leaves 60
        // bytes: two 24-byte Elf64_Sym entries fit, three give null.
        if (!data_ || offset > size_ || count > (size_ - offset) / sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(data_ + offset);
    }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// The function symbol of the file's .symtab covering fileAddress.
SymbolInfo findInSymbolTable(const ModuleEntry& module, uintptr_t fileAddress)
{
    SymbolInfo info;
    MappedFile file(module.imagePath);
    const auto* header = file.at<Elf64_Ehdr>(0);
    if (!header || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return info;
    const auto* sections = file.at<Elf64_Shdr>(header->e_shoff, header->e_shnum);
    if (!sections)
        return info;
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& table = sections[i];
        // sh_link is the index of the section holding this table's names, so it must be in range
        // before it is used. The entry size must match because the table is indexed as an array of
        // Elf64_Sym.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum || table.sh_entsize != sizeof(Elf64_Sym))
            continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        uint64_t count = table.sh_size / sizeof(Elf64_Sym);
        const auto* symbols = file.at<Elf64_Sym>(table.sh_offset, count);
        const auto* names = file.at<char>(strings.sh_offset, strings.sh_size);
        if (!symbols || !names)
            continue;
        for (uint64_t s = 0; s < count; ++s) {
            const Elf64_Sym& symbol = symbols[s];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0)
                continue;
            // A symbol at 0x1000 of size 0x20 covers 0x1000 to 0x101f. One of size 0 counts as a
            // single byte, so it matches only its own start. The first match in table order wins.
            if (fileAddress < symbol.st_value || fileAddress - symbol.st_value >= std::max<uint64_t>(symbol.st_size, 1))
                continue;
            if (symbol.st_name >= strings.sh_size)
                continue;
            const char* name = names + symbol.st_name;
            info.found = true;
            // The length is capped at the end of the string table in case the terminator is
            // missing. The name is copied because the mapping goes away when this function
            // returns.
            info.decorated.assign(name, strnlen(name, strings.sh_size - symbol.st_name));
            info.address = module.loadBias + symbol.st_value;
            return info;
        }
    }
    return info;
}

} // namespace

SymbolInfo findSymbol(const ModuleEntry& module, uintptr_t address)
{
    SymbolInfo info;
    // dladdr names the nearest exported symbol below the address even when the address lies in a
    // static function after it; the symbol's size tells.
    Dl_info dl{};
    void* rawEntry = nullptr;
    bool named = dladdr1(reinterpret_cast<void*>(address), &dl, &rawEntry, RTLD_DL_SYMENT) != 0;
    const auto* entry = static_cast<const ElfW(Sym)*>(rawEntry);
    if (named && dl.dli_sname && dl.dli_saddr && entry &&
        address - reinterpret_cast<uintptr_t>(dl.dli_saddr) < std::max<uint64_t>(entry->st_size, 1)) {
        info.found = true;
        info.exported = true;
        info.decorated = dl.dli_sname;
        info.address = reinterpret_cast<uintptr_t>(dl.dli_saddr);
        return info;
    }
    return findInSymbolTable(module, address - module.loadBias);
}

std::string demangled(const std::string& decorated)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(decorated.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : decorated;
}

std::string bareName(const std::string& decorated)
{
    std::string text = demangled(decorated);
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return text;
    int depth = 0;
    // Walks back from the last ')' to the '(' that balances it, so nested parentheses stay inside
    // the cut: "ns::f(void (*)(int)) const" gives "ns::f". The index is tested before it is
    // decremented, so position 0 is visited too. A match at 0, as in "(anonymous namespace)::x",
    // keeps the whole text instead of returning an empty name.
    for (size_t i = close + 1; i-- > 0;) {
        if (text[i] == ')')
            ++depth;
        else if (text[i] == '(' && --depth == 0)
            return i == 0 ? text : text.substr(0, i);
    }
    return text;
}

} // namespace fault
