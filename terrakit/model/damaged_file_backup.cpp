/*
 * Decides whether a file must be copied before it is replaced, and into which folder. Paths noted
 * as written in this run are skipped; other existing files go through keepBackupCopy. The folder
 * and the path set have separate mutexes, never held together.
 */
#include "terrakit/model/damaged_file_backup.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

std::mutex folderMutex;
std::string backupFolder;

std::mutex writtenMutex;
// Paths are compared as plain text, so another spelling of the same file counts as not written.
std::set<std::string> writtenThisRun;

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
    // "/tracks/a.trk" gives "/tracks/backup".
    return (fs::path(path).parent_path() / "backup").string();
}

std::string keepBackupCopy(const std::string& path, std::string* error)
{
    const std::string folder = damagedFileBackupFolder(path);
    std::string reason;
    const std::string copy = port::keepCopyIn(folder, path, &reason);
    if (copy.empty())
        logPrintf("keepBackupCopy: cannot copy '%s' into '%s': %s\n", path.c_str(), folder.c_str(), reason.c_str());
    if (error)
        *error = reason;
    return copy;
}

void noteWrittenThisRun(const std::string& path)
{
    std::lock_guard lock(writtenMutex);
    writtenThisRun.insert(path);
}

bool backUpUnlessWrittenThisRun(const std::string& path, std::string* error)
{
    {
        // Released before the copy, so slow disk work does not block noteWrittenThisRun.
        std::lock_guard lock(writtenMutex);
        if (writtenThisRun.count(path) != 0)
            return true;
    }
    std::error_code ec;
    // A missing file or a directory needs no copy; error is left untouched.
    if (!fs::is_regular_file(path, ec))
        return true;
    return !keepBackupCopy(path, error).empty();
}

} // namespace terrakit
