#pragma once
// Cutting a text at every occurrence of one character.
#include <string>
#include <vector>

namespace mapwright {

// The pieces between the separators, in order; empty pieces are kept unless dropEmpty.
std::vector<std::string> SplitText(const std::string& text, char separator, bool dropEmpty = false);

} // namespace mapwright
