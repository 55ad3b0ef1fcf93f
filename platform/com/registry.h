#pragma once
// The per-user registry of in-process servers: a text file under the XDG data folder mapping
// class ids and ProgIDs to the library that serves them, one "key=value" line per entry. Keys
// compare ignoring letter case; the file keeps its line order, so registering and then
// unregistering a class leaves it byte for byte as it was.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/com_types.h"

namespace com {

class RegistryFile {
public:
    // <XDG data folder>/com/registry.txt
    static std::string defaultPath();

    explicit RegistryFile(std::string path = defaultPath());

    // A missing file reads as empty. False when the file exists but cannot be read.
    bool load();
    // Writes through a temporary file and a rename. With no entry left the file is removed: an
    // empty registry and no registry mean the same.
    bool save();

    std::optional<std::string> get(std::string_view key) const;
    // Replaces the value in place or appends the entry. Keys and values hold no line ends.
    void set(std::string_view key, std::string_view value);
    // Removes the key and every key below it; returns how many entries went.
    int removeTree(std::string_view key);
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// What self-registration writes for one class.
struct ClassRegistration {
    GUID clsid;
    std::string progId; // empty: no ProgID entry
    std::string userTypeName;
    std::string libraryPath;
    std::string threadingModel; // "Apartment"
    bool control = false;       // adds Control, MiscStatus, ToolboxBitmap32 and TypeLib entries
    uint32_t miscStatus = 0;
    int toolboxBitmap = 0;
    std::optional<GUID> typeLib;
    std::string typeLibVersion; // "1.0"
};

// Each loads the registry file, changes it and saves it; SELFREG_E_CLASS / SELFREG_E_TYPELIB
// when the file cannot be read or written.
HRESULT registerClass(const ClassRegistration& entry);
HRESULT unregisterClass(const GUID& clsid, const std::string& progId);
HRESULT registerTypeLib(
    const GUID& libid, const std::string& version, const std::string& name, const std::string& libraryPath);
HRESULT unregisterTypeLib(const GUID& libid, const std::string& version);

// Lookups for activation.
std::optional<GUID> classIdFromProgId(const std::string& progId);
std::optional<std::string> inprocServerOf(const GUID& clsid);

} // namespace com
