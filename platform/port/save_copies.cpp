#include "platform/port/save_copies.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/port/paths.h"

namespace port {
namespace {

constexpr std::string_view kCopyMark = ".tmp-";
// mkostemp puts this many letters and digits in place of its XXXXXX.
constexpr size_t kUniqueChars = 6;
// A copy a sweep took between its creation and its hold is made again, a few times at most.
constexpr int kCreateTries = 4;

// The kinds of file whose saves are written through a hidden copy in the folders the user keeps
// tracks in: the saved formats and the exports made beside them.
constexpr std::string_view kSavedKinds[] = {".gpx", ".kml", ".tgf", ".crs", ".tcx", ".txf", ".mxf", ".txt", ".log",
    ".upt", ".spot", ".svg", ".shp", ".csv", ".js"};

std::string folderOfCopies(const std::string& target)
{
    const std::string_view folder = folderOf(target);
    if (!folder.empty())
        return std::string(folder);
    return target.rfind('/', 0) == 0 ? "/" : ".";
}

bool isLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The target's file name when name is the name of a hidden copy; empty otherwise.
std::string_view targetNameOfCopy(std::string_view name)
{
    const size_t ending = kCopyMark.size() + kUniqueChars;
    if (name.size() <= ending + 1 || name[0] != '.' || name.substr(name.size() - ending, kCopyMark.size()) != kCopyMark)
        return {};
    for (char c : name.substr(name.size() - kUniqueChars))
        if (!isLetterOrDigit(c))
            return {};
    return name.substr(1, name.size() - 1 - ending);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path still names the file open as fd.
bool stillNames(int fd, const std::string& path)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

int holdExclusively(int fd, int how)
{
    int result = 0;
    do
        result = ::flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result;
}

// Removes the copy when it is a regular file of this user that no live save holds.
bool removeWhenStale(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat file { };
    const bool removed = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
        holdExclusively(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

template <typename Wanted>
int removeStaleCopiesIn(const std::string& folder, Wanted&& wanted)
{
    std::vector<std::string> copies;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view target = targetNameOfCopy(entry->d_name);
            if (!target.empty() && wanted(target))
                copies.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : copies)
        removed += removeWhenStale(joinPath(folder, name)) ? 1 : 0;
    return removed;
}

bool isSavedKind(std::string_view name)
{
    for (std::string_view kind : kSavedKinds)
        if (endsWithNoCase(name, kind))
            return true;
    return false;
}

} // namespace

int createSaveCopy(const std::string& target, std::string& copyPath, int& holdFd)
{
    const std::string pattern =
        joinPath(folderOfCopies(target), "." + std::string(fileNameOf(target)) + std::string(kCopyMark) + "XXXXXX");
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        std::string path = pattern;
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Where the file system keeps no locks, no sweep can take the copy either.
        holdExclusively(fd, LOCK_EX);
        if (!stillNames(fd, path)) {
            ::close(fd);
            continue;
        }
        holdFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (holdFd < 0) {
            const int err = errno;
            ::unlink(path.c_str());
            ::close(fd);
            errno = err;
            return -1;
        }
        copyPath = path;
        return fd;
    }
    errno = EBUSY;
    return -1;
}

int removeStaleSaveCopiesOf(const std::string& target)
{
    const std::string_view name = fileNameOf(target);
    return removeStaleCopiesIn(folderOfCopies(target), [&](std::string_view copied) { return copied == name; });
}

int removeStaleSaveCopiesOnceIn(const std::string& folder)
{
    static std::mutex sweptLock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(sweptLock);
        if (folder.empty() || !swept.insert(folder).second)
            return 0;
    }
    return removeStaleCopiesIn(folder, isSavedKind);
}

} // namespace port
