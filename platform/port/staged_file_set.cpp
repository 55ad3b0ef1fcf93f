#include "platform/port/staged_file_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/paths.h"
#include "platform/port/pending_renames.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

namespace port {
namespace {

// Writes the bytes to the open file to the last one and puts them on the disk; 0, or the system's
// reason. The save's test seam counts these bytes as any save's.
int writeWholeToDisk(int fd, std::string_view bytes)
{
    if (!SafeFileWriter::injectedWriteAllowed(bytes.size()))
        return errno;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

// The staged file takes the permissions of the file it replaces, as a save's copy does.
void keepPermissionsOf(const std::string& target, const std::string& staged)
{
    struct stat existing { };
    if (::stat(target.c_str(), &existing) == 0)
        ::chmod(staged.c_str(), existing.st_mode & 07777);
}

bool isRegularFile(const std::string& path)
{
    struct stat file { };
    return ::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
}

} // namespace

StagedFileSet::StagedFileSet(const std::string& besideTarget)
{
    // A set killed between its renames here is finished first: its record would otherwise put its
    // files over this set's at the next sweep.
    removeStaleSaveFoldersBeside(besideTarget);
    folder_ = createSaveFolder(besideTarget, holdFd_);
    if (folder_.empty())
        error_ = saveCopyRefusal(besideTarget, errno);
}

StagedFileSet::~StagedFileSet()
{
    if (!folder_.empty()) {
        for (const Member& member : members_)
            ::unlink(member.staged.c_str());
        ::rmdir(folder_.c_str());
    }
    if (holdFd_ >= 0)
        ::close(holdFd_);
}

bool StagedFileSet::fail(const std::string& target, const std::string& reason)
{
    failedTarget_ = target;
    error_ = reason;
    noteSaveFailure(reason);
    return false;
}

const StagedFileSet::Member* StagedFileSet::memberOf(const std::string& target) const
{
    for (const Member& member : members_)
        if (member.target == savedFileOf(target))
            return &member;
    return nullptr;
}

std::string StagedFileSet::stage(const std::string& target)
{
    if (!ok()) {
        fail(target, error_);
        return {};
    }
    if (const Member* member = memberOf(target))
        return member->staged;
    // A link that leads round to itself names no file: replacing it would put a file in its place.
    if (linksGoRound(target)) {
        fail(target, std::strerror(ELOOP));
        return {};
    }
    const std::string saved = savedFileOf(target);
    if (const std::string refusal = replaceRefusal(saved); !refusal.empty()) {
        fail(target, refusal);
        return {};
    }
    // A folder in the file's place would refuse its rename only after the others were made.
    if (struct stat there{}; ::stat(saved.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
        fail(target, std::strerror(EISDIR));
        return {};
    }
    const std::string staged = joinPath(folder_, stagedMemberNameFor(saved));
    // Two names too long for the folder can shorten to one staged name: the later is not staged.
    if (std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.staged == staged; })) {
        fail(target, std::strerror(ENAMETOOLONG));
        return {};
    }
    members_.push_back({saved, staged});
    return staged;
}

bool StagedFileSet::write(const std::string& target, std::string_view bytes)
{
    const std::string staged = stage(target);
    if (staged.empty())
        return false;
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = fd < 0 ? errno : writeWholeToDisk(fd, bytes);
    if (fd >= 0 && ::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0)
        return true;
    unstage(target);
    return fail(target, std::strerror(err));
}

void StagedFileSet::unstage(const std::string& target)
{
    const Member* member = memberOf(target);
    if (!member)
        return;
    ::unlink(member->staged.c_str());
    members_.erase(members_.begin() + (member - members_.data()));
}

bool StagedFileSet::commit()
{
    std::vector<PendingRename> renames;
    for (const Member& member : members_)
        if (isRegularFile(member.staged)) {
            keepPermissionsOf(member.target, member.staged);
            renames.push_back({member.staged, member.target});
        }
    PendingRenames pending;
    std::string error;
    if (!pending.record(renames, error))
        return fail(renames.front().target, "the files saved together cannot be recorded beside it: " + error);
    // A rename that fails keeps its file as it was; the others still replace theirs, and the failure
    // is the first one met.
    bool replaced = true;
    for (size_t i = 0; i < renames.size(); ++i) {
        if (::rename(renames[i].copy.c_str(), renames[i].target.c_str()) != 0 && replaced)
            replaced = fail(renames[i].target, std::strerror(errno));
        recordedRenameMade(i + 1);
    }
    pending.done();
    return replaced;
}

} // namespace port
