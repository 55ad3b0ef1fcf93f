#include "platform/port/save_copies.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/port/file_formats.h"
#include "platform/port/paths.h"
#include "platform/port/pending_renames.h"
#include "platform/port/save_folders.h"
#include "platform/port/text_encoding.h"

namespace port {
namespace {

constexpr std::string_view kCopyMark = ".tmp-";
// mkostemp puts this many letters and digits in place of its XXXXXX.
constexpr size_t kUniqueChars = 6;
// A copy a sweep took between its creation and its hold is made again, a few times at most.
constexpr int kCreateTries = 4;

// The longest file name the copy's own name may carry: the system's limit less the leading dot,
// the mark and the unique letters.
constexpr size_t kCopyNameRoom = NAME_MAX - 1 - kCopyMark.size() - kUniqueChars;
// An extension longer than this is no extension worth keeping when a name is shortened.
constexpr size_t kLongestKeptExtension = 16;
// Links followed before giving up, as the system does.
constexpr int kMostLinksFollowed = 40;

// The kinds of file written through a hidden copy that are no track format's (the formats that save
// or export are their rows', platform/port/file_formats.h): the view's parameters and its pictures
// (a KMZ overlay among them) with their world files (the picture's or the KMZ's extension with its
// next to last letter replaced by its last and the last by a "w": a ".jpeg" name gives ".jpgw",
// whose projection file is then ".jprj") and projection files, the photo page; the settings file
// and the proxy password's beside it; the program's data files (the elevation and tile indexes
// with the tile index's backup, the log book's backups under their numbered names).
constexpr std::string_view kSavedKindsBesideFormats[] = {".mwv", ".kmz", ".png", ".jpg", ".jpeg", ".bmp", ".pgw",
    ".jgw", ".bpw", ".kzw", ".jpgw", ".prj", ".jprj", ".html", ".ini", ".proxy", ".dat", ".back", ".bak"};

// The staging folder of a save of several files, and the name its staged files begin with.
constexpr std::string_view kFolderMark = ".shape-";
constexpr std::string_view kStagedStem = "staged";
constexpr std::string_view kStagedName = "staged.";

std::string folderOfCopies(const std::string& target)
{
    const std::string_view folder = folderOf(target);
    if (!folder.empty())
        return std::string(folder);
    return target.rfind('/', 0) == 0 ? "/" : ".";
}

bool isLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isUniqueEnding(std::string_view letters)
{
    if (letters.size() != kUniqueChars)
        return false;
    for (char c : letters)
        if (!isLetterOrDigit(c))
            return false;
    return true;
}

// The target's name as the copy's name carries it: whole when there is room, else its stem cut
// (at a character's start) before its extension.
std::string copiedNameOf(std::string_view name)
{
    if (name.size() <= kCopyNameRoom)
        return std::string(name);
    std::string_view extension = extensionOf(name);
    if (extension.size() > kLongestKeptExtension)
        extension = {};
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return std::string(utf8Prefix(stem, kCopyNameRoom - extension.size())) + std::string(extension);
}

// The target's file name when name is the name of a hidden copy; empty otherwise.
std::string_view targetNameOfCopy(std::string_view name)
{
    const size_t ending = kCopyMark.size() + kUniqueChars;
    if (name.size() <= ending + 1 || name[0] != '.' || name.substr(name.size() - ending, kCopyMark.size()) != kCopyMark)
        return {};
    if (!isUniqueEnding(name.substr(name.size() - kUniqueChars)))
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
    const int fd = takeStaleFile(path);
    if (fd < 0)
        return false;
    const bool removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool isStagingFolderName(std::string_view name) { return isHiddenUniqueName(name, kFolderMark); }

// The folder is a staging folder's path.
bool isStagingFolder(std::string_view path) { return isStagingFolderName(fileNameOf(path)); }

// The names in the open folder, "." and ".." left out; false when it cannot be read.
bool namesInFolder(int folderFd, std::vector<std::string>& names)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// Removes the open staging folder's staged files when it holds nothing else; true when it was
// emptied.
bool emptiedOfStagedFiles(int folderFd)
{
    std::vector<std::string> names;
    if (!namesInFolder(folderFd, names))
        return false;
    for (const std::string& name : names) {
        struct stat file { };
        if (name.rfind(kStagedName, 0) != 0 || ::fstatat(folderFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode))
            return false;
    }
    for (const std::string& name : names)
        if (::unlinkat(folderFd, name.c_str(), 0) != 0)
            return false;
    return true;
}

// Removes the staging folder, with its staged files, when it is a folder of this user that no
// live save holds.
bool removeFolderWhenStale(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat folder { };
    const bool removed = ::fstat(fd, &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
        holdExclusively(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(fd, path) && emptiedOfStagedFiles(fd) &&
        ::rmdir(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// A set killed between its renames is finished first: its copies are the new set's members. A
// copy whose rename could not be made stays with its record, for a later sweep to make it.
template <typename Wanted>
int removeStaleCopiesIn(const std::string& folder, Wanted&& wanted, bool stagingFoldersToo)
{
    std::set<std::string> needed;
    finishPendingRenamesIn(folder, &needed);
    std::vector<std::string> copies, stagingFolders;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (needed.count(entry->d_name) != 0)
                continue;
            const std::string_view target = targetNameOfCopy(entry->d_name);
            if (!target.empty() && wanted(target))
                copies.emplace_back(entry->d_name);
            else if (stagingFoldersToo && isStagingFolderName(entry->d_name))
                stagingFolders.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : copies)
        removed += removeWhenStale(joinPath(folder, name)) ? 1 : 0;
    for (const std::string& name : stagingFolders)
        removed += removeFolderWhenStale(joinPath(folder, name)) ? 1 : 0;
    return removed;
}

// Makes a hidden name from the pattern (its last six letters are replaced) with make, takes the
// hold on what open gives and checks that no sweep took it in between; the descriptor holding it,
// or -1 with errno set.
template <typename Make, typename Open>
int createHeld(std::string& path, const std::string& pattern, Make&& make, Open&& open)
{
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        path = pattern;
        if (!make(path))
            return -1;
        const int fd = open(path);
        if (fd < 0)
            return -1;
        // Where the file system keeps no locks, no sweep can take it either.
        holdExclusively(fd, LOCK_EX);
        if (stillNames(fd, path))
            return fd;
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

void (*&fileMadeSeam())(const std::string&)
{
    static void (*hook)(const std::string&) = nullptr;
    return hook;
}

bool isWrittenFormat(std::string_view name)
{
    const FileFormatRow* format = FileFormatOf(name);
    return (format && (format->can(kSavesAsOwnFile) || format->can(kSavesAsExport))) || isSpotBoardTarget(name);
}

// The kinds of file the program saves: the formats that save or export, the SPOT board feed, and
// the kinds beside them.
bool isSavedKind(std::string_view name)
{
    if (isWrittenFormat(name))
        return true;
    for (std::string_view kind : kSavedKindsBesideFormats)
        if (endsWithNoCase(name, kind))
            return true;
    return false;
}

} // namespace

std::string savedFileOf(const std::string& target)
{
    std::string path = target;
    for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string leadsTo(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), leadsTo.data(), leadsTo.size());
        if (length <= 0 || static_cast<size_t>(length) >= leadsTo.size())
            return path;
        leadsTo.resize(static_cast<size_t>(length));
        path = leadsTo.front() == kPathSeparator ? leadsTo : joinPath(folderOfCopies(path), leadsTo);
    }
    // A loop of links: the save's own open says so.
    return target;
}

bool linksGoRound(const std::string& path)
{
    struct stat reached { };
    return ::stat(path.c_str(), &reached) != 0 && errno == ELOOP;
}

int takeStaleFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat file { };
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
        holdExclusively(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(fd, path))
        return fd;
    ::close(fd);
    return -1;
}

bool isHiddenUniqueName(std::string_view name, std::string_view mark)
{
    return name.size() == mark.size() + kUniqueChars && name.substr(0, mark.size()) == mark &&
        isUniqueEnding(name.substr(mark.size()));
}

bool isSaveCopyOf(const std::string& copy, const std::string& target)
{
    return folderOfCopies(copy) == folderOfCopies(target) &&
        targetNameOfCopy(fileNameOf(copy)) == copiedNameOf(fileNameOf(target));
}

int createHeldFile(const std::string& pattern, std::string& path)
{
    // The folder is remembered before anything is made in it: a kill at the instant the file is
    // made leaves it where the next start sweeps.
    noteSaveFolder(folderOfCopies(pattern));
    int fd = -1;
    return createHeld(
        path, pattern,
        [&](std::string& name) {
            // Made readable and writable by the user alone.
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0 && fileMadeSeam())
                fileMadeSeam()(name);
            return fd >= 0;
        },
        [&](const std::string&) { return fd; });
}

void whenHiddenFileMade(void (*hook)(const std::string& path)) { fileMadeSeam() = hook; }

int createSaveCopy(const std::string& target, std::string& copyPath, int& holdFd)
{
    const std::string pattern =
        joinPath(folderOfCopies(target), "." + copiedNameOf(fileNameOf(target)) + std::string(kCopyMark) + "XXXXXX");
    std::string path;
    const int held = createHeldFile(pattern, path);
    if (held < 0)
        return -1;
    holdFd = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (holdFd < 0) {
        const int err = errno;
        ::unlink(path.c_str());
        ::close(held);
        errno = err;
        return -1;
    }
    copyPath = path;
    return held;
}

std::string saveCopyRefusal(const std::string& savedFile, int err)
{
    const std::string folder = folderOfCopies(savedFile);
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::strerror(err);
    return "the safe copy cannot be made beside it in the folder \"" + folder + "\": " + std::strerror(err);
}

std::string replaceRefusal(const std::string& savedFile)
{
    struct stat info { };
    if (::stat(savedFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // With the effective ids and capabilities, as an open for writing meets them: root writes a
    // read-only file as the system lets it.
    if (::faccessat(AT_FDCWD, savedFile.c_str(), W_OK, AT_EACCESS) == 0)
        return {};
    const int err = errno;
    if (err == EACCES || err == EPERM)
        return std::string("the file is read-only: ") + std::strerror(err);
    return std::strerror(err);
}

int removeStaleSaveCopiesOf(const std::string& target)
{
    const std::string saved = savedFileOf(target);
    const std::string copied = copiedNameOf(fileNameOf(saved));
    return removeStaleCopiesIn(
        folderOfCopies(saved), [&](std::string_view name) { return name == copied; }, false);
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
    return removeStaleCopiesIn(folder, isSavedKind, true);
}

std::string createSaveFolder(const std::string& target, int& holdFd)
{
    const std::string pattern = joinPath(folderOfCopies(target), std::string(kFolderMark) + "XXXXXX");
    noteSaveFolder(folderOfCopies(target));
    std::string path;
    holdFd = createHeld(
        path, pattern, [](std::string& name) { return ::mkdtemp(name.data()) != nullptr; },
        [](const std::string& made) {
            const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                ::rmdir(made.c_str());
            return fd;
        });
    if (holdFd < 0)
        return {};
    return path;
}

std::string stagedNameFor(const std::string& target)
{
    std::string name = std::string(kStagedStem) + std::string(extensionOf(fileNameOf(target)));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string stagedMemberNameFor(const std::string& target)
{
    return std::string(kStagedName) + copiedNameOf(fileNameOf(target));
}

bool isStagedCopyOf(const std::string& copy, const std::string& target, const std::string& folder)
{
    const std::string_view staging = folderOf(copy);
    const std::string_view name = fileNameOf(copy);
    const bool namedForTarget = (!extensionOf(fileNameOf(target)).empty() && name == stagedNameFor(target)) ||
        name == stagedMemberNameFor(target);
    struct stat stagingParent {
    }, named{};
    // The same folder however the two paths name it (one relative, one absolute).
    return namedForTarget && isStagingFolder(staging) &&
        ::stat(folderOfCopies(std::string(staging)).c_str(), &stagingParent) == 0 &&
        ::stat(folder.c_str(), &named) == 0 && sameFile(stagingParent, named);
}

std::string sweptFolderOf(const std::string& copy)
{
    const std::string_view folder = folderOf(copy);
    if (isStagingFolder(folder))
        return std::string(folderOf(folder));
    return folderOfCopies(copy);
}

int removeStaleSaveFoldersBeside(const std::string& target)
{
    return removeStaleCopiesIn(
        folderOfCopies(target), [](std::string_view) { return false; }, true);
}

} // namespace port
