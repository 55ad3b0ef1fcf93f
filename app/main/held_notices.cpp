/*
 * Keeps one program-wide list of window lookup functions, which registration appends to and the
 * query walks; entries are never removed, and an empty list holds nothing back.
 */
#include "app/main/held_notices.h"

#include <algorithm>
#include <vector>

#include "platform/forms/form.h"

namespace mapwright {
namespace {

std::vector<LoadedWindow>& holdingWindows()
{
    static std::vector<LoadedWindow> windows;
    return windows;
}

} // namespace

void HoldNoticesWhileShowing(LoadedWindow window)
{
    std::vector<LoadedWindow>& windows = holdingWindows();
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

bool NoticesHeldBack()
{
    const std::vector<LoadedWindow>& windows = holdingWindows();
    return std::any_of(windows.begin(), windows.end(), [](LoadedWindow window) {
        // Looked up afresh on each query, because the window may load or unload after it was
        // named; null counts as not showing.
        const forms::Form* form = window();
        return form && form->Visible();
    });
}

} // namespace mapwright
