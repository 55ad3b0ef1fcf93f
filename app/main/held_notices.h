#pragma once
// The windows over which a notice the user did not ask for (downloading disabled) does not open:
// About, Options and the crash report. The rooms that own them name them when they connect, so
// the room that shows the notice asks here and needs none of theirs.
namespace forms {
class Form;
}

namespace mapwright {

// Answers the window while it is loaded, else nullptr.
using LoadedWindow = forms::Form* (*)();

// Holds notices back while that window is showing; naming one window twice keeps it once.
void HoldNoticesWhileShowing(LoadedWindow window);

// Whether one of the named windows is showing now.
bool NoticesHeldBack();

} // namespace mapwright
