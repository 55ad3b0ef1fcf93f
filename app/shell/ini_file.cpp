/*
 * Keeps an INI text as a list of lines, each tagged with the section it falls in, and answers
 * queries by parsing those lines again. load and parse fill the list, the queries scan it, and set
 * and remove edit it in memory. Nothing reaches the disk until save joins the lines and hands them
 * to the safe writer.
 */
#include "app/shell/ini_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/port/safe_file.h"

namespace mapwright {
namespace {

std::string_view iniTrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool iniSameName(std::string_view a, std::string_view b)
{
    // The views need not end in a null, so the comparison is bounded by the length. The size test
    // before it keeps a name from matching a longer one that starts with it.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

bool IniFile::load(const std::string& path)
{
    lines_.clear();
    std::error_code missing;
    // An absent file sets no error and returns true with no lines; a path that cannot be examined
    // returns false.
    if (!std::filesystem::exists(path, missing))
        return !missing;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    parse(text.str());
    return !in.bad();
}

void IniFile::parse(std::string_view text)
{
    lines_.clear();
    std::string current;
    size_t start = 0;
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The section changes before the line is stored, so a header is tagged with the section it
        // opens. set relies on this to find the header.
        if (auto name = sectionOf(line))
            current = *name;
        lines_.push_back({std::string(line), current});
        start = end + 1;
    }
}

std::optional<std::string> IniFile::sectionOf(std::string_view line)
{
    line = iniTrimBlanks(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(iniTrimBlanks(line.substr(1, close - 1)));
}

bool IniFile::splitKey(std::string_view line, std::string& key, std::string& value)
{
    const std::string_view trimmed = iniTrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return false;
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = std::string(iniTrimBlanks(trimmed.substr(0, equals)));
    std::string_view v = iniTrimBlanks(trimmed.substr(equals + 1));
    // The size test keeps a lone quote as a value. The blanks outside the quotes are already gone,
    // and those inside survive.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    value = std::string(v);
    return true;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    std::string k, v;
    for (const Line& line : lines_)
        if (iniSameName(line.section, section) && splitKey(line.text, k, v) && iniSameName(k, key))
            return v;
    return std::nullopt;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string newLine = std::string(key) + "=" + std::string(value);
    std::string k, v;
    size_t sectionEnd = lines_.size();
    bool sectionFound = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (!iniSameName(line.section, section)) {
            // The search ends with the section's first block. If the key stands only in a later
            // block of the same name, the new line goes into the first one, where value finds it
            // before the old.
            if (sectionFound)
                break;
            continue;
        }
        if (!sectionFound && sectionOf(line.text))
            sectionFound = true;
        if (splitKey(line.text, k, v) && iniSameName(k, key)) {
            lines_[i].text = newLine;
            return;
        }
        // Blank lines after a section's last key belong to the gap before the next section.
        if (!iniTrimBlanks(line.text).empty())
            sectionEnd = i + 1;
    }
    if (!sectionFound) {
        lines_.push_back({"[" + std::string(section) + "]", std::string(section)});
        lines_.push_back({newLine, std::string(section)});
        return;
    }
    // With the lines [A], x=1, a blank and [B], a new key for A goes in at index 2, before the
    // blank. The header is itself not blank, so sectionEnd is at least 1 here and sectionEnd - 1
    // is a valid index.
    lines_.insert(
        lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd), Line{newLine, lines_[sectionEnd - 1].section});
}

bool IniFile::remove(std::string_view section, std::string_view key)
{
    std::string k, v;
    const auto before = lines_.size();
    // Covers repeated blocks of the section too, unlike set, and leaves the header standing even
    // when no key remains under it.
    std::erase_if(lines_, [&](const Line& line) {
        return iniSameName(line.section, section) && splitKey(line.text, k, v) && iniSameName(k, key);
    });
    return lines_.size() != before;
}

// A repeated key is listed once, in the spelling and place of its first occurrence, which is the
// one value reads.
std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    std::string k, v;
    for (const Line& line : lines_)
        if (iniSameName(line.section, section) && splitKey(line.text, k, v) &&
            std::none_of(out.begin(), out.end(), [&](const std::string& seen) { return iniSameName(seen, k); }))
            out.push_back(k);
    return out;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    for (const Line& line : lines_)
        if (auto name = sectionOf(line.text); name &&
            std::none_of(out.begin(), out.end(), [&](const std::string& seen) { return iniSameName(seen, *name); }))
            out.push_back(*name);
    return out;
}

std::string IniFile::text() const
{
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        // Read with either line end; written with the system's own.
        out += '\n';
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string* error) const
{
    return port::saveFileSafely(path, text(), error);
}

} // namespace mapwright
