#pragma once
// Names and comments with letters beyond ASCII, as a layer has them and as a Garmin or Magellan
// unit keeps them (windows-1252), for the transfer tests of both.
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

// Those marks and more.
inline std::vector<UnitMark> codePageMarksAnd(const std::vector<UnitMark>& more)
{
    std::vector<UnitMark> marks = kCodePageMarks;
    marks.insert(marks.end(), more.begin(), more.end());
    return marks;
}

} // namespace terrakit::testing
