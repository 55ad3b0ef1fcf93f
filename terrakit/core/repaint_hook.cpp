#include "terrakit/core/repaint_hook.h"

namespace terrakit {

namespace {
// Written once while the library loads, before any thread of the engine runs.
constinit RepaintHook installedHook{};
} // namespace

RepaintHook installRepaintHook(const RepaintHook& hook)
{
    const RepaintHook replaced = installedHook;
    installedHook = hook;
    return replaced;
}

void requestRepaint(uint8_t stampTick)
{
    if (installedHook.repaint)
        installedHook.repaint(stampTick);
}

void fitViewToLayer(const std::string& path)
{
    if (installedHook.fitToLayer)
        installedHook.fitToLayer(path);
}

void pingModelProgress()
{
    if (installedHook.pingModelProgress)
        installedHook.pingModelProgress();
}

} // namespace terrakit
