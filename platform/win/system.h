#pragma once
// Special folders, memory status and shell services.
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// $XDG_DATA_HOME, else ~/.local/share.
std::string LocalAppDataFolder();
// The XDG documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs), else ~/Documents.
std::string DocumentsFolder();
// $XDG_RUNTIME_DIR, else the local application-data folder.
std::string RuntimeFolder();
std::string HomeFolder();

struct MemoryStatus {
    uint64_t totalPhys = 0;  // bytes
    uint64_t availPhys = 0;  // bytes (MemAvailable)
    unsigned memoryLoad = 0; // percent in use
};
// From /proc/meminfo; all zero when it cannot be read.
MemoryStatus GlobalMemoryStatus();
// Parses the text of /proc/meminfo (exposed for tests).
MemoryStatus ParseMemInfo(const std::string& text);

// Starts a program with an argument vector, never through a shell; does not wait.
// False when it could not be started.
bool StartProgram(const std::vector<std::string>& argv);
// Opens a document or web page with the desktop's handler (xdg-open).
bool ShellOpen(const std::string& pathOrUrl);

} // namespace win
