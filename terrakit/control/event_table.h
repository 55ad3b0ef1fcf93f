#pragma once
// The event map of the control's outgoing interface: 49 events, each with its dispatch
// identifier, name and parameter names and kinds as the type library spells them.
#include <span>
#include <string>
#include <vector>

#include "platform/com/member_table.h"

#include "terrakit/core/events.h"

namespace terrakit {

// Index i holds the event whose identifier is i + 1.
const std::vector<com::MemberInfo>& eventTable();
const com::MemberInfo* findEvent(EventId id);

// One line per event: "<id> <name>(<params>)".
std::string eventTableDump();

// The kind an EventArg carries (asked for every argument of every event).
inline com::Kind eventArgKind(const EventArg& arg)
{
    constexpr com::Kind kinds[] = {
        com::Kind::I2, com::Kind::I4, com::Kind::R4, com::Kind::R8, com::Kind::Bool, com::Kind::Bstr};
    return kinds[arg.index()];
}
// True when the arguments match the event's parameter count and kinds.
bool eventArgsMatch(const com::MemberInfo& event, std::span<const EventArg> args);

} // namespace terrakit
