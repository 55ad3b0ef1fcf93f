/*
 * Splits and joins paths as plain text, compares names without regard to letter case, and looks
 * for a program to run. The splitting functions answer views into the caller's text, valid only
 * while that text lives. Letter case is folded byte by byte in sameLetter. Only findProgram asks
 * the file system, testing the preferred path and then each candidate joinPath builds.
 */
#include "platform/port/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace port {
namespace {

bool sameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool executableFile(const std::string& path)
{
    struct stat info { };
    // A folder can pass the X_OK test too, hence the check for a regular file.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(path.c_str(), X_OK) == 0;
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
    // Looked for in the file name alone: "a.b/c" has no extension, while ".gpx" is all extension.
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    // Separators are dropped from the name only: "a/" and "//b" give "a/b". An empty folder leaves
    // the name as it is.
    while (!joined.empty() && joined.back() == kPathSeparator && !name.empty() && name.front() == kPathSeparator)
        name.remove_prefix(1);
    if (!joined.empty() && joined.back() != kPathSeparator && !name.empty() && name.front() != kPathSeparator)
        joined.push_back(kPathSeparator);
    joined.append(name);
    return joined;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, as std::equal would otherwise read past a shorter b.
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

std::string findProgram(std::string_view preferred, std::string_view name)
{
    if (executableFile(std::string(preferred)))
        return std::string(preferred);
    const char* searched = std::getenv("PATH");
    std::string_view folders = searched ? searched : "";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Moved on before the entry is judged, so that a skipped one is not met again forever.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty() || folder.front() != kPathSeparator)
            continue;
        if (std::string candidate = joinPath(folder, name); executableFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace port
