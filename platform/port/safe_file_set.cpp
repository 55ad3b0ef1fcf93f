/*
 * Saves several files as one, taking a SafeFileWriter for each through finish and replace with the
 * renames recorded in between. Callers add targets, write through the returned writers, then
 * commit. A failure before the first rename drops every copy; a later one is only reported.
 */
#include "platform/port/safe_file_set.h"

#include "platform/port/pending_renames.h"
#include "platform/port/save_copies.h"

namespace port {

SafeFileWriter& SafeFileSet::add(const std::string& target)
{
    // Comes before the new copy is made: the sweep also finishes renames a killed set left, which
    // must not land on newer files.
    removeStaleSaveCopiesOf(target);
    members_.push_back(std::make_unique<SafeFileWriter>(target));
    return *members_.back();
}

bool SafeFileSet::noteFailure(const SafeFileWriter& member)
{
    if (failedTarget_.empty()) {
        failedTarget_ = member.target();
        error_ = member.error();
    }
    return false;
}

bool SafeFileSet::commit()
{
    for (const auto& member : members_)
        if (!member->finish()) {
            // A member whose open failed ends here too, since finish refuses without a descriptor.
            noteFailure(*member);
            abandon();
            return false;
        }
    PendingRenames pending;
    std::vector<PendingRename> renames;
    for (const auto& member : members_)
        renames.push_back({member->copyPath(), member->replacedFile()});
    std::string error;
    if (!pending.record(renames, error)) {
        failedTarget_ = members_.front()->target();
        error_ = "the files saved together cannot be recorded beside it: " + error;
        abandon();
        return false;
    }
    const bool replaced = replaceMembers();
    // Called even after a failed rename: replace has unlinked that copy, so nothing is left to
    // rename later.
    pending.done();
    return replaced;
}

// Renames every member over its file, one right after another; a member whose rename fails keeps
// its earlier file, and the failure names the members that were replaced, which no longer match it.
bool SafeFileSet::replaceMembers()
{
    std::vector<std::string> replacedTargets;
    bool replaced = true;
    for (const auto& member : members_) {
        if (member->replace())
            replacedTargets.push_back(member->target());
        else
            replaced = noteFailure(*member);
        recordedRenameMade(replacedTargets.size());
    }
    if (!replaced && !replacedTargets.empty()) {
        std::string named;
        for (const std::string& target : replacedTargets)
            named += (named.empty() ? "\"" : ", \"") + target + "\"";
        // With a.png, a.pgw and a.prj, when only a.pgw fails, this adds "a.png", "a.prj" to its
        // reason.
        error_ += "; the files saved with it were replaced: " + named;
    }
    return replaced;
}

void SafeFileSet::abandon()
{
    for (const auto& member : members_)
        member->abandon();
}

} // namespace port
