#include "platform/port/safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/save_copies.h"

namespace port {
namespace {

std::atomic<long long> injectedBudget{-1};
std::atomic<void (*)()> injectedBeforeFailure{nullptr};

thread_local std::string lastFailure;

constexpr size_t kBufferSize = 1 << 16;

// Consumes `size` bytes of the injected budget; false when the injection says this write fails.
bool injectedWriteSucceeds(size_t size)
{
    long long budget = injectedBudget.load();
    if (budget < 0)
        return true;
    if (static_cast<long long>(size) > budget) {
        injectedBudget.store(0);
        if (void (*before)() = injectedBeforeFailure.load())
            before();
        return false;
    }
    injectedBudget.fetch_sub(static_cast<long long>(size));
    return true;
}

} // namespace

void SafeFileWriter::injectFailureAfterBytes(long long bytes, void (*beforeFailing)())
{
    injectedBeforeFailure.store(beforeFailing);
    injectedBudget.store(bytes);
}

bool SafeFileWriter::injectedWriteAllowed(size_t size)
{
    if (injectedWriteSucceeds(size))
        return true;
    errno = ENOSPC;
    return false;
}

std::string lastSaveFailure() { return lastFailure; }

void forgetLastSaveFailure() { lastFailure.clear(); }

void noteSaveFailure(int err) { lastFailure = std::strerror(err); }

void noteSaveFailure(const std::string& reason) { lastFailure = reason; }

std::string writeFailureMessage(const std::string& path, const std::string& reason)
{
    return "Error writing to \"" + path + "\"" + (reason.empty() ? "" : ": " + reason);
}

std::string writeFailureLine(const std::string& path, const std::string& reason)
{
    return reason.empty() ? std::string() : "\r\n" + writeFailureMessage(path, reason);
}

SafeFileWriter::~SafeFileWriter() { abandon(); }

bool SafeFileWriter::open(const std::string& target, SavedAccess access)
{
    abandon();
    target_ = target;
    replaced_ = savedFileOf(target);
    failed_ = false;
    error_.clear();
    written_ = 0;
    // A link that leads round to itself names no file: replacing it would put a file in its place.
    if (linksGoRound(target)) {
        fail(ELOOP);
        return false;
    }
    // A file the user may not write is not replaced, though its folder would let the rename do it.
    if (const std::string refusal = replaceRefusal(replaced_); !refusal.empty()) {
        error_ = refusal;
        fail(EACCES);
        return false;
    }
    fd_ = createSaveCopy(replaced_, temp_, holdFd_);
    if (fd_ < 0) {
        const int err = errno;
        error_ = saveCopyRefusal(replaced_, err);
        fail(err);
        temp_.clear();
        return false;
    }
    // The copy is made readable by the user alone (save_copies.h): a secret's stays so. Any other
    // keeps the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat existing { };
    if (access == SavedAccess::OwnerOnly) {
        ::fchmod(fd_, S_IRUSR | S_IWUSR);
    } else if (::stat(replaced_.c_str(), &existing) == 0) {
        ::fchmod(fd_, existing.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

void SafeFileWriter::fail(int err)
{
    failed_ = true;
    if (error_.empty())
        error_ = std::strerror(err);
    lastFailure = error_;
}

bool SafeFileWriter::flushBuffer()
{
    size_t done = 0;
    while (done < buffer_.size()) {
        size_t chunk = buffer_.size() - done;
        if (!injectedWriteSucceeds(chunk)) {
            fail(ENOSPC);
            return false;
        }
        ssize_t n = ::write(fd_, buffer_.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool SafeFileWriter::write(std::string_view bytes)
{
    if (!ok())
        return false;
    buffer_.append(bytes);
    written_ += bytes.size();
    if (buffer_.size() >= kBufferSize)
        return flushBuffer();
    return true;
}

bool SafeFileWriter::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vcformat(format, args);
    va_end(args);
    return write(text);
}

bool SafeFileWriter::commit() { return finish() && replace(); }

bool SafeFileWriter::finish()
{
    if (fd_ < 0)
        return false;
    bool good = !failed_ && flushBuffer();
    if (good && ::fsync(fd_) != 0 && errno != EINVAL) {
        fail(errno);
        good = false;
    }
    if (::close(fd_) != 0 && good) {
        fail(errno);
        good = false;
    }
    fd_ = -1;
    if (!good)
        abandon();
    return good;
}

bool SafeFileWriter::replace()
{
    if (temp_.empty() || fd_ >= 0)
        return false;
    const bool good = ::rename(temp_.c_str(), replaced_.c_str()) == 0;
    if (!good) {
        fail(errno);
        ::unlink(temp_.c_str());
    }
    releaseHold();
    temp_.clear();
    return good;
}

void SafeFileWriter::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    releaseHold();
    buffer_.clear();
}

// Given up only once the copy is renamed or removed: until then a sweep must not take it.
void SafeFileWriter::releaseHold()
{
    if (holdFd_ >= 0) {
        ::close(holdFd_);
        holdFd_ = -1;
    }
}

bool saveFileSafely(const std::string& target, std::string_view bytes, std::string* error)
{
    SafeFileWriter out;
    bool good = out.open(target) && out.write(bytes) && out.commit();
    if (!good && error)
        *error = out.error();
    return good;
}

namespace {

// Names tried before giving up: far more copies of one file than anyone keeps.
constexpr int kMaxCopyNumber = 9999;

// The file's name in the folder, with "-n" before its extension from the first copy on.
std::filesystem::path numberedName(const std::filesystem::path& folder, const std::filesystem::path& file, int n)
{
    if (n == 0)
        return folder / file.filename();
    return folder / (file.stem().string() + "-" + std::to_string(n) + file.extension().string());
}

// The file holds exactly the bytes.
bool holdsExactly(const std::filesystem::path& file, std::string_view bytes)
{
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string held(bytes.size(), '\0');
    return in.read(held.data(), static_cast<std::streamsize>(held.size())) && held == bytes;
}

// Renames the file to the path only when nothing is there; errno EEXIST when something is.
bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the flag: a second name made only where none is, then the first
    // given up.
    if (errno != EINVAL)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

bool SafeFileWriter::placeAsNew(const std::string& path)
{
    if (temp_.empty() || fd_ >= 0)
        return false;
    if (renameWithoutReplacing(temp_, path)) {
        releaseHold();
        temp_.clear();
        return true;
    }
    if (errno == EEXIST)
        return false;
    fail(errno);
    abandon();
    return false;
}

std::string keepTextUnderFreeName(const std::string& wanted, std::string_view bytes, std::string* error)
{
    const std::filesystem::path file(wanted);
    const std::filesystem::path folder = file.parent_path();
    SafeFileWriter out;
    const auto failed = [&] {
        if (error)
            *error = out.error();
        return std::string();
    };
    bool written = false;
    for (int n = 0; n <= kMaxCopyNumber; ++n) {
        const std::filesystem::path candidate = numberedName(folder, file, n);
        std::error_code ec;
        if (holdsExactly(candidate, bytes))
            return candidate.string();
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            continue;
        // The copy is written once, beside the first free name, and renamed to a name still free.
        if (!written && !(out.open(candidate.string()) && out.write(bytes) && out.finish()))
            return failed();
        written = true;
        if (out.placeAsNew(candidate.string()))
            return candidate.string();
        if (errno != EEXIST)
            return failed();
    }
    if (error)
        *error = std::strerror(EEXIST);
    return {};
}

std::string keepCopyIn(const std::string& folder, const std::string& path, std::string* error)
{
    const auto failed = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return std::string();
    };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return failed(ec.message());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failed(std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return failed(std::strerror(EIO));
    // Written beside its name and renamed to it whole: a kill or a full disk leaves no cut copy
    // that looks like a backup.
    return keepTextUnderFreeName(
        (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string(), bytes, error);
}

} // namespace port
