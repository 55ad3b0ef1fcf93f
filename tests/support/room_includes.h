#pragma once
// Reads the includes of a tree of rooms ("terrakit" or "app") and names each one that does not run
// downward: a room includes its own files, rooms below it and the platform layers, never a room
// above it nor one beside it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The rooms of one tree and their ranks from the bottom up: rooms of one rank stand side by side
// and include none of each other.
struct RoomTree {
    std::string top;
    int (*rank)(std::string_view room);
    // Sources directly in the tree's folder that stand above every room (the program's entry).
    std::vector<std::string> entries;
};

// One line per fault, "<file>:<line>: <what is wrong>", paths relative to `root`, sorted.
std::vector<std::string> findStrayIncludes(const std::filesystem::path& root, const RoomTree& tree);

// The lines joined, one per line, for a failure message or a comparison.
std::string joinedLines(const std::vector<std::string>& lines);

// Writes a source of a fixture tree, making its folders.
void writeTreeFile(const std::filesystem::path& path, const std::string& text);

} // namespace testing_support
