/*
 * Holds the registry in memory as one ordered list of key and value strings, read whole from the
 * file and written back whole. Keys are flat strings in which backslashes mark the levels, so an
 * entry can exist without one for its parent. The register and unregister functions pass their
 * edits to changeRegistry, which loads, applies them and saves. The lookups load the file afresh
 * on each call and write nothing, so a change saved by another process is seen at the next call.
 */
#include "platform/com/registry.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/port/line_ends.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"
#include "platform/win/system.h"

namespace com {
namespace {

// Comparing the sizes first keeps strncasecmp inside both views, which need not end in a null.
bool sameKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// True for the key itself and for keys below it ("a\b" is below "a").
bool inTree(std::string_view key, std::string_view root)
{
    if (key.size() < root.size() || strncasecmp(key.data(), root.data(), root.size()) != 0)
        return false;
    // What follows the prefix must be a separator. Below the root "TypeLib\X\1.0", the key
    // "TypeLib\X\1.0\FLAGS" matches but "TypeLib\X\1.01" does not. Equal sizes are tested first,
    // so the index is in range.
    return key.size() == root.size() || key[root.size()] == '\\';
}

bool hasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string classKey(const GUID& clsid) { return "CLSID\\" + formatGuid(clsid); }

std::string typeLibKey(const GUID& libid, const std::string& version)
{
    return "TypeLib\\" + formatGuid(libid) + "\\" + version;
}

// Runs one edit between a load and a save; `failure` is returned when either of them fails. A
// failed load returns before the edit, since saving then would replace a file that could not be
// read with just the new entries.
template <typename Change>
HRESULT changeRegistry(HRESULT failure, Change&& change)
{
    RegistryFile file;
    if (!file.load())
        return failure;
    change(file);
    return file.save() ? S_OK : failure;
}

} // namespace

std::string RegistryFile::defaultPath()
{
    return port::joinPath(port::joinPath(win::LocalAppDataFolder(), "com"), "registry.txt");
}

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)) { }

bool RegistryFile::load()
{
    // Loading again replaces what was held rather than adding to it.
    entries_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec))
        return true;
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    std::string_view rest = text;
    std::string_view line;
    while (port::nextLine(rest, line)) {
        // The first '=' splits the line, and set refuses keys that contain one, so a value may
        // hold more: "a=b=c" reads as key "a" with value "b=c". A line without '=' is skipped and
        // is therefore not written back by the next save.
        size_t eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos)
            continue;
        entries_.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    return true;
}

bool RegistryFile::save()
{
    std::error_code ec;
    if (entries_.empty()) {
        std::filesystem::remove(path_, ec);
        return true;
    }
    // The folder may not exist yet when the first class is registered.
    std::filesystem::create_directories(std::string(port::folderOf(path_)), ec);
    port::SafeFileWriter writer(path_);
    for (const auto& [key, value] : entries_) {
        writer.write(key);
        writer.write("=");
        writer.write(value);
        writer.write("\n");
    }
    return writer.commit();
}

// The first match in file order wins. set also replaces the first match, so the two agree even if
// a file holds the same key twice.
std::optional<std::string> RegistryFile::get(std::string_view key) const
{
    for (const auto& entry : entries_)
        if (sameKey(entry.first, key))
            return entry.second;
    return std::nullopt;
}

void RegistryFile::set(std::string_view key, std::string_view value)
{
    // Such an entry is ignored without any report, because it would not survive a reload: a line
    // end would break it into two lines, and a '=' in the key would move the point where load
    // splits it. An empty value is allowed.
    if (key.empty() || hasLineEnd(key) || hasLineEnd(value) || key.find('=') != std::string_view::npos)
        return;
    for (auto& entry : entries_) {
        if (sameKey(entry.first, key)) {
            entry.second = std::string(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::string(value));
}

int RegistryFile::removeTree(std::string_view key)
{
    size_t before = entries_.size();
    // Erasing keeps the remaining entries in their order, which the promise of an unchanged file
    // after unregistering depends on.
    std::erase_if(entries_, [&](const auto& entry) { return inTree(entry.first, key); });
    return static_cast<int>(before - entries_.size());
}

HRESULT registerClass(const ClassRegistration& e)
{
    return changeRegistry(SELFREG_E_CLASS, [&](RegistryFile& file) {
        std::string key = classKey(e.clsid);
        file.set(key, e.userTypeName);
        file.set(key + "\\InprocServer32", e.libraryPath);
        file.set(key + "\\InprocServer32\\ThreadingModel", e.threadingModel);
        // The link is written in both directions: the class key names the ProgID, and the CLSID
        // entry below the ProgID is the one classIdFromProgId reads.
        if (!e.progId.empty()) {
            file.set(key + "\\ProgID", e.progId);
            file.set(e.progId, e.userTypeName);
            file.set(e.progId + "\\CLSID", formatGuid(e.clsid));
        }
        if (e.control) {
            file.set(key + "\\Control", "");
            file.set(key + "\\MiscStatus", "0");
            file.set(key + "\\MiscStatus\\1", std::to_string(e.miscStatus));
            // The value is the library path, a comma, a space and the bitmap number, such as
            // "/lib/x.so, 101" for bitmap 101.
            file.set(key + "\\ToolboxBitmap32", e.libraryPath + ", " + std::to_string(e.toolboxBitmap));
        }
        // These two entries depend on typeLib alone, whatever `control` says.
        if (e.typeLib) {
            file.set(key + "\\TypeLib", formatGuid(*e.typeLib));
            file.set(key + "\\Version", e.typeLibVersion);
        }
    });
}

HRESULT unregisterClass(const GUID& clsid, const std::string& progId)
{
    return changeRegistry(SELFREG_E_CLASS, [&](RegistryFile& file) {
        // This takes the server, ProgID, control and type library entries with it, as they all lie
        // below the class key. The ProgID's own entries form a separate tree and need a removal of
        // their own.
        file.removeTree(classKey(clsid));
        if (!progId.empty())
            file.removeTree(progId);
    });
}

HRESULT registerTypeLib(
    const GUID& libid, const std::string& version, const std::string& name, const std::string& libraryPath)
{
    return changeRegistry(SELFREG_E_TYPELIB, [&](RegistryFile& file) {
        std::string key = typeLibKey(libid, version);
        file.set(key, name);
        file.set(key + "\\0\\linux", libraryPath);
        file.set(key + "\\FLAGS", "0");
    });
}

HRESULT unregisterTypeLib(const GUID& libid, const std::string& version)
{
    return changeRegistry(SELFREG_E_TYPELIB, [&](RegistryFile& file) {
        file.removeTree(typeLibKey(libid, version));
        // The library's own key goes with its last version.
        std::string libKey = "TypeLib\\" + formatGuid(libid);
        bool otherVersions = false;
        for (const auto& entry : file.entries())
            otherVersions = otherVersions || inTree(entry.first, libKey);
        if (!otherVersions)
            file.removeTree(libKey);
    });
}

std::optional<GUID> classIdFromProgId(const std::string& progId)
{
    RegistryFile file;
    if (!file.load())
        return std::nullopt;
    // An unreadable file, a ProgID without a CLSID entry and text that parseGuid gives no value
    // for all end in the same empty result.
    auto text = file.get(progId + "\\CLSID");
    return text ? parseGuid(*text) : std::nullopt;
}

std::optional<std::string> inprocServerOf(const GUID& clsid)
{
    RegistryFile file;
    if (!file.load())
        return std::nullopt;
    return file.get(classKey(clsid) + "\\InprocServer32");
}

} // namespace com
