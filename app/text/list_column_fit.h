#pragma once
// A list view's column widened to a text it shows, measured in the list's font, so that a value
// longer than the column was first made for is shown whole rather than cut short.
#include <string>

namespace forms {
class ListView;
} // namespace forms

namespace mapwright {

// Widens column `column` (1-based) of `list` until `text` fits in one of its cells; never
// narrows it.
void WidenColumnToText(forms::ListView& list, int column, const std::string& text);

} // namespace mapwright
