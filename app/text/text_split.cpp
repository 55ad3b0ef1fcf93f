/*
 * Cuts text at a separator and strips blanks from its ends, returning new strings and leaving the
 * input unchanged.
 */
#include "app/text/text_split.h"

namespace mapwright {

std::vector<std::string> SplitText(const std::string& text, char separator, bool dropEmpty)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "a,,b" gives three pieces, or two with `dropEmpty`; an empty text gives one empty piece,
        // or none.
        if (!dropEmpty || !piece.empty())
            pieces.push_back(std::move(piece));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    // Without this, a text of blanks alone would make substr throw.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace mapwright
