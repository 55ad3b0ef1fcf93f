#include "app/main/room_handoffs.h"

#include <algorithm>

#include "platform/forms/errors.h"
#include "platform/forms/form.h"

#include "app/main/frmMain.h"

namespace mapwright {

void RunViewHooks(const RoomList<Action>& hooks)
{
    for (const auto& [room, hook] : hooks)
        forms::IgnoreErrors([&] { hook(); });
}

bool NoticesHeldBack()
{
    const frmMainForm* main = MainWindow();
    if (!main)
        return false;
    const RoomList<std::function<forms::Form*()>>& holders = main->handOffs().noticeHolders;
    return std::any_of(holders.begin(), holders.end(), [](const auto& holder) {
        const forms::Form* form = holder.second();
        return form && form->Visible();
    });
}

} // namespace mapwright
