#include "terrakit/model/damaged_file_backup.h"

#include <filesystem>
#include <mutex>

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

// Names tried before giving up: far more copies of one file than anyone keeps.
constexpr int kMaxCopyNumber = 9999;

std::mutex folderMutex;
std::string backupFolder;

fs::path freeNameIn(const fs::path& folder, const fs::path& file)
{
    std::error_code ec;
    fs::path candidate = folder / file.filename();
    for (int n = 1; fs::exists(candidate, ec) && n <= kMaxCopyNumber; ++n)
        candidate = folder / (file.stem().string() + "-" + std::to_string(n) + file.extension().string());
    return fs::exists(candidate, ec) ? fs::path() : candidate;
}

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

std::string backUpDamagedFile(const std::string& path)
{
    const fs::path folder = damagedFileBackupFolder(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path copy = freeNameIn(folder, path);
    if (copy.empty() || !fs::copy_file(path, copy, ec)) {
        logPrintf("backUpDamagedFile: cannot copy '%s' into '%s'\n", path.c_str(), folder.string().c_str());
        return {};
    }
    return copy.string();
}

} // namespace terrakit
