/*
 * Walks the rooms' hand-off lists in key order, to run view hooks or find a visible notice holder.
 */
#include "app/main/room_handoffs.h"

#include <algorithm>

#include "platform/forms/errors.h"
#include "platform/forms/form.h"

namespace mapwright {

void RunViewHooks(const RoomList<Action>& hooks)
{
    for (const auto& [room, hook] : hooks)
        forms::IgnoreErrors([&] { hook(); });
}

bool NoticesHeldBack(const RoomHandOffs& handOffs)
{
    // Stops at the first visible window; an empty list holds nothing back.
    return std::any_of(handOffs.noticeHolders.begin(), handOffs.noticeHolders.end(), [](const auto& holder) {
        const forms::Form* form = holder.second();
        return form && form->Visible();
    });
}

} // namespace mapwright
