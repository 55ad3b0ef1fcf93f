#pragma once
// Writers emit the line ends their format specifies: "text mode" formats end each line with
// CR LF, GPX and the spot board with a bare LF. Readers accept both.
#include <string_view>

namespace port {

inline constexpr std::string_view kTextModeLineEnd = "\r\n";
inline constexpr std::string_view kBareLineEnd = "\n";

// Splits off the next line of text (without its line end, CR LF or LF); false at the end.
inline bool nextLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    size_t lf = text.find('\n');
    line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

} // namespace port
