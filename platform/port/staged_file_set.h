#pragma once
// Files of any names that belong together (the photo page: its pictures, thumbnails, photo copies
// and page) staged in one hidden folder beside them (save_copies.h), each under "staged." and its
// own name, written there by this program or by another that is told where (the host saves the
// page's profile picture where the event names), then moved over their files as one: the renames
// are recorded first (pending_renames.h), so that a kill before them leaves every earlier file
// whole and a kill between them leaves the rest for the next sweep of the folder (the next save
// there, a run that opens a file of it, the next start) to make before anything else. The whole set
// takes one hold, however many files it has; a file staged in it needs no hidden copy of its own.
#include <string>
#include <string_view>
#include <vector>

namespace port {

class StagedFileSet {
public:
    // The staging folder beside the target, made once what a killed set left there is finished or
    // gone; ok() is false, with error(), when it could not be made.
    explicit StagedFileSet(const std::string& besideTarget);
    // Removes whatever is still staged, and the folder.
    ~StagedFileSet();
    StagedFileSet(const StagedFileSet&) = delete;
    StagedFileSet& operator=(const StagedFileSet&) = delete;

    bool ok() const { return holdFd_ >= 0; }

    // Where the file that replaces the target is to be written; empty, with error(), when the set
    // has no folder or the target may not be replaced (a read-only file, a link leading round).
    std::string stage(const std::string& target);
    // Writes the bytes as the file that replaces the target, checked to the last byte and put on
    // the disk; false, with error(), when it could not be (nothing of it stays staged).
    bool write(const std::string& target, std::string_view bytes);
    // Drops what is staged for the target: its file stays as it is.
    void unstage(const std::string& target);

    // Replaces the files of every member staged whole (one whose staged file is not there, as a
    // host that wrote nothing leaves it, keeps its file as it is). False when the renames could not
    // be recorded (no file replaced) or a rename failed: failedTarget() and error() say which and
    // why.
    bool commit();

    const std::string& failedTarget() const { return failedTarget_; }
    const std::string& error() const { return error_; }

private:
    struct Member {
        std::string target; // the file the member replaces (the file a link leads to)
        std::string staged;
    };

    bool fail(const std::string& target, const std::string& reason);
    const Member* memberOf(const std::string& target) const;

    std::string folder_;
    int holdFd_ = -1;
    std::vector<Member> members_;
    std::string failedTarget_;
    std::string error_;
};

} // namespace port
