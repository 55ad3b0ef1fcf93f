#include "platform/port/safe_file_set.h"

#include "platform/port/save_copies.h"

namespace port {

SafeFileWriter& SafeFileSet::add(const std::string& target)
{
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
            noteFailure(*member);
            abandon();
            return false;
        }
    bool replaced = true;
    for (const auto& member : members_)
        replaced = (member->replace() || noteFailure(*member)) && replaced;
    return replaced;
}

void SafeFileSet::abandon()
{
    for (const auto& member : members_)
        member->abandon();
}

} // namespace port
