#include "platform/port/paths.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace port {
namespace {

bool sameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

std::string_view fileNameOf(std::string_view path)
{
    size_t slash = path.find_last_of(kPathSeparator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folderOf(std::string_view path)
{
    size_t slash = path.find_last_of(kPathSeparator);
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view extensionOf(std::string_view path)
{
    std::string_view name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    while (!joined.empty() && joined.back() == kPathSeparator && !name.empty() && name.front() == kPathSeparator)
        name.remove_prefix(1);
    if (!joined.empty() && joined.back() != kPathSeparator && !name.empty() && name.front() != kPathSeparator)
        joined.push_back(kPathSeparator);
    joined.append(name);
    return joined;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), sameLetter) != text.end();
}

bool isSpotBoardTarget(std::string_view path)
{
    return endsWithNoCase(path, "spot-board.gpx") || endsWithNoCase(path, "spot-board");
}

bool isExportOnlyTarget(std::string_view path)
{
    for (std::string_view ext : {".svg", ".shp", ".csv", ".js"})
        if (endsWithNoCase(path, ext))
            return true;
    return isSpotBoardTarget(path);
}

} // namespace port
