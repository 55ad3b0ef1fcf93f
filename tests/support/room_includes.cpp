/*
 * Checks a source tree's layering by walking its files, matching quoted includes line by line with
 * a regular expression and comparing the ranks of the two rooms. findStrayIncludes gathers the
 * faults, and includeFault words each one or returns an empty string for an allowed include. The
 * text helpers build fixture trees and turn fault lists into comparable text.
 */
#include "tests/support/room_includes.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

bool isSource(const fs::path& path)
{
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp";
}

std::string includeFault(const std::string& room, int rank, const std::string& target, int targetRank)
{
    // Must come before the rank comparisons: a negative rank would otherwise pass as a room below.
    if (targetRank < 0)
        return "includes '" + target + "', which is not a room";
    if (targetRank > rank)
        return room + " includes " + target + ", a room above it";
    if (targetRank == rank && target != room)
        return room + " includes " + target + ", a room beside it";
    return {};
}

} // namespace

std::vector<std::string> findStrayIncludes(const fs::path& root, const RoomTree& tree)
{
    // The group captures the folder after the top one: with top "terrakit", #include
    // "terrakit/core/log.h" gives "core". An include without a room folder, such as
    // "terrakit/x.h", does not match.
    const std::regex roomInclude(R"(^\s*#\s*include\s*")" + tree.top + R"(/([^/"]+)/[^"]*")");
    std::vector<std::string> faults;
    const fs::path top = root / tree.top;
    if (!fs::exists(top))
        return faults;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_regular_file() || !isSource(entry.path()))
            continue;
        fs::path inTree = entry.path().lexically_relative(top);
        std::string where = entry.path().lexically_relative(root).generic_string();
        // One path component means the file lies directly in the top folder: "main.cpp" has one,
        // "core/log.cpp" two. Such a file must be a listed entry, and its includes are not
        // checked.
        if (std::distance(inTree.begin(), inTree.end()) < 2) {
            if (std::find(tree.entries.begin(), tree.entries.end(), inTree.generic_string()) == tree.entries.end())
                faults.push_back(where + ":0: source outside every room");
            continue;
        }
        std::string room = inTree.begin()->string();
        int rank = tree.rank(room);
        if (rank < 0) {
            faults.push_back(where + ":0: '" + room + "' is not a room");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, roomInclude))
                continue;
            std::string target = match[1].str();
            std::string fault = includeFault(room, rank, target, tree.rank(target));
            if (!fault.empty())
                faults.push_back(where + ":" + std::to_string(number) + ": " + fault);
        }
    }
    // Directory iteration has no fixed order. The sort is textual, so "a.h:10:" comes before
    // "a.h:9:".
    std::sort(faults.begin(), faults.end());
    return faults;
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void writeTreeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file on
    // return.
    std::ofstream(path) << text;
}

} // namespace testing_support
