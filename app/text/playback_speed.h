#pragma once
// The speed buttons of the windows that play tracks back: faster doubles the factor and slower
// halves it (a backward factor the other way round), and both jump between -1 and 1 rather than
// pass through 0; neither goes past the largest number the box takes; reversed turns the
// direction. The texts are the speed box's, in the user's number syntax; nothing comes back for a
// text that is no number.
#include <optional>
#include <string>

namespace mapwright {

std::optional<std::string> FasterSpeed(const std::string& text);
std::optional<std::string> SlowerSpeed(const std::string& text);
std::optional<std::string> ReversedSpeed(const std::string& text);

} // namespace mapwright
