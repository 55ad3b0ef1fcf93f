#pragma once
// Paths use '/'. A path is split at its last path separator, a backslash being part of a name.
// Extension matching ignores letter case.
#include <string>
#include <string_view>

namespace port {

constexpr char kPathSeparator = '/';

// The part after the last separator (the whole text when there is none).
std::string_view fileNameOf(std::string_view path);
// The part before the last separator, without it ("" when there is none).
std::string_view folderOf(std::string_view path);
// The last extension with its dot (".gpx"), or "" when the file name has none.
std::string_view extensionOf(std::string_view path);
// Joins a folder and a name with exactly one separator.
std::string joinPath(std::string_view folder, std::string_view name);

bool equalsNoCase(std::string_view a, std::string_view b);
bool endsWithNoCase(std::string_view text, std::string_view suffix);
bool containsNoCase(std::string_view text, std::string_view part);

// An outside program to start: the preferred path when an executable file is there, else the
// first executable file of that name in a folder of PATH (relative entries skipped, so the
// working folder never supplies one); empty when there is none.
std::string findProgram(std::string_view preferred, std::string_view name);

} // namespace port
