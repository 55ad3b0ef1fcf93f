#pragma once
// Saving never destroys the previous file: the text goes to a temporary file beside the target
// (save_copies.h), every write and the close are checked, and only then is it renamed over the
// target. A target that is a symbolic link stays one: the file it leads to is replaced. A file the
// user may not write (read-only) is refused with that reason, as opening it for writing would be,
// rather than replaced through its folder.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace port {

// Who may read a saved file: as the file it replaces could (a new file as the umask lets), or the
// user alone from the instant its copy is made (a secret, never readable by others on the way).
enum class SavedAccess { AsReplaced, OwnerOnly };

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    explicit SafeFileWriter(const std::string& target, SavedAccess access = SavedAccess::AsReplaced)
    {
        open(target, access);
    }
    ~SafeFileWriter(); // abandons (removes the temporary file) unless commit() succeeded
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool open(const std::string& target, SavedAccess access = SavedAccess::AsReplaced);
    bool write(std::string_view bytes);
    bool write(const void* data, size_t size) { return write(std::string_view(static_cast<const char*>(data), size)); }
    // printf-style, locale-free (see numbers.h).
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and renames over the target. False on any failure so far; the target is
    // then untouched and the temporary file removed.
    bool commit();
    // commit() in two steps, for a set of files replaced together (safe_file_set.h): finish puts
    // the whole copy on the disk and closes it, replace renames it over the target. False on any
    // failure so far, the copy then removed and the target untouched.
    bool finish();
    bool replace();
    // replace() for a file that must not be there yet: the finished copy is renamed to path only
    // when nothing is there. False with errno EEXIST when something is (the copy is kept for
    // another name); false on any other failure, the copy then removed.
    bool placeAsNew(const std::string& path);
    void abandon();

    bool ok() const { return fd_ >= 0 && !failed_; }
    const std::string& target() const { return target_; }
    // The whole copy a finished writer renames, and the file it replaces (the file a link leads
    // to), for a set that records its renames before it makes them.
    const std::string& copyPath() const { return temp_; }
    const std::string& replacedFile() const { return replaced_; }
    // Why the last failure happened ("No space left on device", ...), for log lines.
    const std::string& error() const { return error_; }
    size_t bytesWritten() const { return written_; }

    // Test seam: every writer in this process fails once this many more bytes have been written,
    // after calling beforeFailing when one is given (a test may end the process there, as a kill
    // in the middle of a save would). A negative value switches the injection off.
    static void injectFailureAfterBytes(long long bytes, void (*beforeFailing)() = nullptr);
    // The same seam for a write of a library's own file access: false, with errno ENOSPC, when
    // the seam says this write of size bytes fails.
    static bool injectedWriteAllowed(size_t size);

private:
    bool flushBuffer();
    void fail(int err);
    void releaseHold();

    std::string target_;
    // The file the rename replaces: the target, or the file it leads to when it is a link.
    std::string replaced_;
    std::string temp_;
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
    int holdFd_ = -1;
    bool failed_ = false;
    size_t written_ = 0;
};

// Why the last save on this thread that failed did so ("No space left on device", ...), as the
// system told it; empty when none failed since forgetLastSaveFailure. For a caller that learns
// only that a save failed, so that it can tell the user why.
std::string lastSaveFailure();
void forgetLastSaveFailure();
// Keeps the system's reason for a save that failed outside a SafeFileWriter (a library's own file
// access), for lastSaveFailure.
void noteSaveFailure(int err);
void noteSaveFailure(const std::string& reason);

// What the user is told of a write that failed: Error writing to "<path>": <reason>, without the
// colon and reason when the system gave none.
std::string writeFailureMessage(const std::string& path, const std::string& reason);

// That message as a line of its own under a message that names what failed: nothing when the
// system gave no reason.
std::string writeFailureLine(const std::string& path, const std::string& reason);

// Writes the whole text through a SafeFileWriter.
bool saveFileSafely(const std::string& target, std::string_view bytes, std::string* error = nullptr);

// Writes the whole text as a file of the wanted name, or, when that name is taken by a file that
// holds anything else, of the first name with "-1", "-2"... before its extension that is free or
// holds exactly the text; a file is never replaced, so that each copy keeps what it kept. The
// name the text is under; empty, with the reason in error, when it could not be written.
std::string keepTextUnderFreeName(const std::string& wanted, std::string_view bytes, std::string* error = nullptr);

// Copies the file into the folder (made when missing) as keepTextUnderFreeName keeps a text: under
// its own name, or with "-1", "-2"... before its extension when that name holds anything else, so
// that no earlier copy is lost; the copy appears only whole. The copy's path; empty, with the
// reason in error, when it could not be made.
std::string keepCopyIn(const std::string& folder, const std::string& path, std::string* error = nullptr);

} // namespace port
