#pragma once
// Cutting a text at every occurrence of one character, and the spaces at its ends.
#include <string>
#include <vector>

namespace mapwright {

// The pieces between the separators, in order; empty pieces are kept unless dropEmpty.
std::vector<std::string> SplitText(const std::string& text, char separator, bool dropEmpty = false);

// The text without the spaces before and after it.
std::string TrimSpaces(const std::string& text);

} // namespace mapwright
