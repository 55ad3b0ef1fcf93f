#pragma once
// Files that belong together (a picture and its world and projection files, a KMZ and its world
// file) saved as one: every member's copy is written whole first, the renames are recorded
// (pending_renames.h), and only then are the members renamed over their files, one right after
// another. A failure of any member, or a kill before the renames, leaves the old set as it was;
// after them the new set stands, and a kill between them leaves the rest of the renames for the
// next save in the folder (or the next start) to make before anything else. A test ends a set
// between its renames through the seam of pending_renames.h.
#include <memory>
#include <string>
#include <vector>

#include "platform/port/safe_file.h"

namespace port {

class SafeFileSet {
public:
    // One more member: its writer, open on its copy (what a killed save of it left goes first).
    // A member that could not be opened fails the set.
    SafeFileWriter& add(const std::string& target);
    // Finishes every member's copy and, when all are whole on the disk, replaces the members'
    // files with them. False when any member failed: failedTarget and error say which and why,
    // and, when some members were replaced before a rename failed, which.
    bool commit();
    // Drops every member's copy: no file of the set is touched.
    void abandon();

    const std::string& failedTarget() const { return failedTarget_; }
    const std::string& error() const { return error_; }

private:
    bool replaceMembers();
    bool noteFailure(const SafeFileWriter& member);

    std::vector<std::unique_ptr<SafeFileWriter>> members_;
    std::string failedTarget_;
    std::string error_;
};

} // namespace port
