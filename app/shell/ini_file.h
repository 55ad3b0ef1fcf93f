#pragma once
// The settings file in the profile format ("[Section]" lines, then "key=value" lines), kept as
// the lines it was read from so that a write changes only the line it concerns: comments, blank
// lines and the order of everything else survive. Section and key names ignore case, the first
// occurrence of a key wins, and values lose their surrounding blanks and one pair of enclosing
// quotes on reading.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mapwright {

class IniFile {
public:
    // Reads the file; a missing file is an empty one. False only when an existing file cannot be
    // read.
    bool load(const std::string& path);
    void parse(std::string_view text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Replaces the first occurrence in place, else appends the key at the end of the section's
    // first occurrence, else appends the section at the end of the file.
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in the section; false when there was none.
    bool remove(std::string_view section, std::string_view key);

    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sections() const;

    // The whole file as text, lines ended with CR LF.
    std::string text() const;
    // Writes the whole text beside the target and renames it over the target.
    bool save(const std::string& path, std::string* error = nullptr) const;

private:
    struct Line {
        std::string text;
        std::string section; // the section it belongs to ("" before the first one)
    };
    static std::optional<std::string> sectionOf(std::string_view line);
    static bool splitKey(std::string_view line, std::string& key, std::string& value);

    std::vector<Line> lines_;
};

} // namespace mapwright
