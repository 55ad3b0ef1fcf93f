#pragma once
// Texts as Garmin and Magellan receivers keep them: one byte a character in windows-1252, and
// names no longer than the unit takes. Two names that differ may come out the same there
// ("Łódź" and "Żódź" both as "?ód?", two long names that share their first characters), and a
// unit keeps one record per name: the later would replace the earlier. Within one upload such a
// name gets a number at its end instead, so that everything sent stays on the unit.
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace terrakit {

// A text in the units' code page: '?' for a character it does not hold.
std::string unitText(std::string_view text);
// A text a unit sent, every byte a character of its code page: what unitText sent comes back as
// it was, even where two of its bytes would also make a UTF-8 sequence ("É»" is c9 bb).
std::string textFromUnit(std::string_view bytes);

// The names of one upload.
class UnitNames {
public:
    // longest: the most characters a name may have on the unit.
    explicit UnitNames(size_t longest);

    // The name `text` gets on the unit, in its code page and cut to the unit's length. The same
    // text gets the same name each time; another that would come out as a name given already
    // gets the first free " 2", " 3", ... at its end, cut to make room for it (and a log line).
    std::string nameFor(std::string_view text);
    // The same where the caller made the unit's name itself (it leaves characters out); `text`
    // is the name it was made from.
    std::string nameFor(std::string_view text, std::string unitName);
    // The name of one more record of its own: never a name given already, not even to the same
    // text (two waypoints called "Spring" are two places: "Spring", "Spring 2").
    std::string nameForRecord(std::string_view text);
    std::string nameForRecord(std::string_view text, std::string unitName);

private:
    std::string numbered(const std::string& unitName) const;

    size_t longest_;
    std::map<std::string, std::string, std::less<>> given_; // text to name on the unit
    std::set<std::string, std::less<>> taken_;
};

} // namespace terrakit
