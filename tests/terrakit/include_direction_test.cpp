// The engine's rooms depend one way: a room includes its own headers, rooms below it and the
// platform layers, never a room above it. The program reaches the engine only through the
// automation interface, so it includes no engine header at all.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// From the bottom up.
constexpr std::array<std::string_view, 9> kRooms{
    "core", "model", "formats", "devices", "tiles", "terrain", "analysis", "view", "control"};

int roomRank(std::string_view room)
{
    auto found = std::find(kRooms.begin(), kRooms.end(), room);
    return found == kRooms.end() ? -1 : static_cast<int>(found - kRooms.begin());
}

bool isSource(const fs::path& path)
{
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp";
}

// One line per fault: "<file>:<line>: <what is wrong>", paths relative to the tree's root.
std::vector<std::string> findUpwardIncludes(const fs::path& root)
{
    static const std::regex engineInclude(R"(^\s*#\s*include\s*"terrakit/([^/"]+)/[^"]*")");
    std::vector<std::string> faults;
    const fs::path engine = root / "terrakit";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(engine)) {
        if (!entry.is_regular_file() || !isSource(entry.path()))
            continue;
        fs::path relative = entry.path().lexically_relative(root);
        fs::path inEngine = entry.path().lexically_relative(engine);
        std::string where = relative.generic_string();
        if (std::distance(inEngine.begin(), inEngine.end()) < 2) {
            faults.push_back(where + ":0: source outside every room");
            continue;
        }
        std::string room = inEngine.begin()->string();
        int rank = roomRank(room);
        if (rank < 0) {
            faults.push_back(where + ":0: '" + room + "' is not a room");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, engineInclude))
                continue;
            std::string target = match[1].str();
            int targetRank = roomRank(target);
            if (targetRank < 0)
                faults.push_back(
                    where + ":" + std::to_string(number) + ": includes '" + target + "', which is not a room");
            else if (targetRank > rank)
                faults.push_back(
                    where + ":" + std::to_string(number) + ": " + room + " includes " + target + ", a room above it");
        }
    }
    std::sort(faults.begin(), faults.end());
    return faults;
}

std::vector<std::string> findEngineIncludesInProgram(const fs::path& root)
{
    static const std::regex engineInclude(R"(^\s*#\s*include\s*[<"]terrakit/)");
    std::vector<std::string> faults;
    if (!fs::exists(root / "app"))
        return faults;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "app")) {
        if (!entry.is_regular_file() || !isSource(entry.path()))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, engineInclude))
                faults.push_back(entry.path().lexically_relative(root).generic_string() + ":" + std::to_string(number) +
                    ": the program includes an engine header");
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(IncludeDirection, EveryEngineIncludeRunsDownward)
{
    std::vector<std::string> faults = findUpwardIncludes(MW_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(IncludeDirection, TheProgramIncludesNoEngineHeader)
{
    std::vector<std::string> faults = findEngineIncludesInProgram(MW_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(IncludeDirection, ACheckedTreeNamesEachFaultByFileAndLine)
{
    testing_support::TempDir tree;
    const fs::path root = tree.path();
    writeFile(root / "terrakit/core/locks.h", "#pragma once\n");
    writeFile(root / "terrakit/model/store.cpp",
        "#include \"terrakit/model/store.h\"\n"
        "#include \"terrakit/core/locks.h\"\n"
        "#include \"platform/win/sync.h\"\n"
        "#include \"terrakit/view/master.h\"\n");
    writeFile(root / "terrakit/view/master.cpp", "#include \"terrakit/control/TerrakitCtl.h\"\n");
    writeFile(root / "terrakit/control/TerrakitCtl.cpp", "#include \"terrakit/view/master.h\"\n");
    writeFile(root / "terrakit/formats/reader.cpp", "  #  include \"terrakit/gadgets/x.h\"\n");
    writeFile(root / "terrakit/stray.cpp", "\n");

    EXPECT_EQ(joined(findUpwardIncludes(root)),
        "terrakit/formats/reader.cpp:1: includes 'gadgets', which is not a room\n"
        "terrakit/model/store.cpp:4: model includes view, a room above it\n"
        "terrakit/stray.cpp:0: source outside every room\n"
        "terrakit/view/master.cpp:1: view includes control, a room above it\n");
}

} // namespace
