/*
 * Holds the one shared ViewHooks and runs a hook list in key order, each hook under its own
 * IgnoreErrors.
 */
#include "app/main/view_hooks.h"

#include "platform/forms/errors.h"

namespace mapwright {

ViewHooks& viewHooks()
{
    static ViewHooks hooks;
    return hooks;
}

void RunViewHooks(const ViewHookList& hooks)
{
    for (const auto& [room, hook] : hooks)
        forms::IgnoreErrors([&] { hook(); });
}

} // namespace mapwright
