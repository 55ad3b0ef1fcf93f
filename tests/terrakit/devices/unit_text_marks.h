#pragma once
// Names and comments with letters beyond ASCII, as a layer has them and as a Garmin or Magellan
// unit keeps them (windows-1252), for the transfer tests of both; the texts of a record.
#include <cstdint>
#include <string>
#include <vector>

namespace terrakit::testing {

struct UnitText {
    std::string layer, unit;
};
struct UnitMark {
    UnitText name, comment;
};

// Two names that become one in the units' code page (the second told apart by a number), and
// letters and a sign the code page holds.
inline const std::vector<UnitMark> kCodePageMarks = {
    {{"Łódź",
         "?\xF3"
         "d?"},
        {"Stare Miasto", "Stare Miasto"}},
    {{"Żódź",
         "?\xF3"
         "d? 2"},
        {"", ""}},
    {{"€ Bar", "\x80 Bar"},
        {"Grüße",
            "Gr\xFC\xDF"
            "e"}},
};

// The zero-terminated text at `at` of a record, as bytes; at moves past its terminator.
inline std::string recordText(const std::vector<uint8_t>& record, size_t& at)
{
    std::string text;
    while (at < record.size() && record[at] != 0)
        text.push_back(static_cast<char>(record[at++]));
    ++at;
    return text;
}

// Those marks and more.
inline std::vector<UnitMark> codePageMarksAnd(const std::vector<UnitMark>& more)
{
    std::vector<UnitMark> marks = kCodePageMarks;
    marks.insert(marks.end(), more.begin(), more.end());
    return marks;
}

} // namespace terrakit::testing
