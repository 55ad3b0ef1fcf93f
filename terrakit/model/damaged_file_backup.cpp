#include "terrakit/model/damaged_file_backup.h"

#include <filesystem>
#include <mutex>

#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

std::mutex folderMutex;
std::string backupFolder;

} // namespace

void setDamagedFileBackupFolder(const std::string& folder)
{
    std::lock_guard lock(folderMutex);
    backupFolder = folder;
}

std::string damagedFileBackupFolder(const std::string& path)
{
    std::lock_guard lock(folderMutex);
    if (!backupFolder.empty())
        return backupFolder;
    return (fs::path(path).parent_path() / "backup").string();
}

std::string backUpDamagedFile(const std::string& path, std::string* error)
{
    const std::string folder = damagedFileBackupFolder(path);
    std::string reason;
    const std::string copy = port::keepCopyIn(folder, path, &reason);
    if (copy.empty())
        logPrintf("backUpDamagedFile: cannot copy '%s' into '%s': %s\n", path.c_str(), folder.c_str(), reason.c_str());
    if (error)
        *error = reason;
    return copy;
}

} // namespace terrakit
