#include "platform/port/pending_renames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/paths.h"
#include "platform/port/save_copies.h"

namespace port {
namespace {

constexpr std::string_view kRecordMark = ".renames-";
// The record: this line, then each rename as its copy and its target, each closed by a NUL (no
// path holds one), then the closing line, without which the record was cut short.
constexpr std::string_view kRecordHead = "renames\n";
constexpr std::string_view kRecordEnd = "end\n";

std::string recordText(const std::vector<PendingRename>& renames)
{
    std::string text(kRecordHead);
    for (const PendingRename& rename : renames) {
        text += rename.copy;
        text += '\0';
        text += rename.target;
        text += '\0';
    }
    return text + std::string(kRecordEnd);
}

// The renames of a whole record; nothing for one cut short.
std::optional<std::vector<PendingRename>> renamesOf(std::string_view text)
{
    if (!text.starts_with(kRecordHead) || !text.ends_with(kRecordEnd))
        return std::nullopt;
    std::string_view body = text.substr(kRecordHead.size(), text.size() - kRecordHead.size() - kRecordEnd.size());
    std::vector<PendingRename> renames;
    while (!body.empty()) {
        const size_t copyEnd = body.find('\0');
        const size_t targetEnd = copyEnd == std::string_view::npos ? copyEnd : body.find('\0', copyEnd + 1);
        if (targetEnd == std::string_view::npos)
            return std::nullopt;
        renames.push_back(
            {std::string(body.substr(0, copyEnd)), std::string(body.substr(copyEnd + 1, targetEnd - copyEnd - 1))});
        body.remove_prefix(targetEnd + 1);
    }
    return renames;
}

bool writeWhole(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string readWhole(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The name of the entry of the swept folder that holds the copy: the copy itself, or its staging
// folder.
std::string entryHolding(const std::string& copy)
{
    const std::string_view folder = folderOf(copy);
    return std::string(fileNameOf(sweptFolderOf(copy) == folder ? std::string_view(copy) : folder));
}

// The copy is one a set makes for the target, in or beside the record's folder.
bool isCopyOfSet(const PendingRename& rename, const std::string& folder)
{
    return isSaveCopyOf(rename.copy, rename.target) || isStagedCopyOf(rename.copy, rename.target, folder);
}

// Makes the renames a killed set left undone. A copy already renamed is gone; a copy a live save
// holds, or one that is no copy of its target, is left alone. False when a rename could not be
// made: the record then stays for a later sweep, and the entries holding the copies not yet
// renamed are added to stillNeeded.
bool finishRenames(
    const std::vector<PendingRename>& renames, const std::string& folder, std::set<std::string>* stillNeeded)
{
    bool finished = true;
    for (const PendingRename& rename : renames) {
        if (!isCopyOfSet(rename, folder))
            continue;
        const int held = takeStaleFile(rename.copy);
        if (held < 0)
            continue;
        finished = ::rename(rename.copy.c_str(), rename.target.c_str()) == 0 && finished;
        ::close(held);
    }
    if (!finished && stillNeeded)
        for (const PendingRename& rename : renames)
            if (isCopyOfSet(rename, folder) && ::access(rename.copy.c_str(), F_OK) == 0)
                stillNeeded->insert(entryHolding(rename.copy));
    return finished;
}

// Finishes and removes the record when no live set holds it; true when it went.
bool finishRecord(const std::string& path, std::set<std::string>* stillNeeded)
{
    const int held = takeStaleFile(path);
    if (held < 0)
        return false;
    const std::optional<std::vector<PendingRename>> renames = renamesOf(readWhole(held));
    const bool removed =
        (!renames || finishRenames(*renames, std::string(folderOf(path)), stillNeeded)) && ::unlink(path.c_str()) == 0;
    ::close(held);
    return removed;
}

void (*&renameSeam())(size_t)
{
    static void (*hook)(size_t) = nullptr;
    return hook;
}

} // namespace

bool PendingRenames::record(const std::vector<PendingRename>& renames, std::string& error)
{
    done();
    if (renames.empty())
        return true;
    const std::string pattern = joinPath(sweptFolderOf(renames.front().copy), std::string(kRecordMark) + "XXXXXX");
    fd_ = createHeldFile(pattern, path_);
    if (fd_ >= 0 && writeWhole(fd_, recordText(renames)) && (::fsync(fd_) == 0 || errno == EINVAL))
        return true;
    error = std::strerror(errno);
    done();
    return false;
}

void PendingRenames::done()
{
    if (fd_ >= 0) {
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    path_.clear();
    fd_ = -1;
}

void recordedRenameMade(size_t renamed)
{
    if (renameSeam())
        renameSeam()(renamed);
}

void afterEachRecordedRename(void (*hook)(size_t renamed)) { renameSeam() = hook; }

int finishPendingRenamesIn(const std::string& folder, std::set<std::string>* stillNeeded)
{
    std::vector<std::string> records;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (isHiddenUniqueName(entry->d_name, kRecordMark))
                records.push_back(joinPath(folder, entry->d_name));
        ::closedir(dir);
    }
    int finished = 0;
    for (const std::string& record : records)
        finished += finishRecord(record, stillNeeded) ? 1 : 0;
    return finished;
}

} // namespace port
