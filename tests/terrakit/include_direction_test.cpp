// The engine's rooms, and the program's, depend one way: a room includes its own headers, rooms
// below it and the platform layers, never a room above it. The program's window rooms stand side
// by side above its main window; they may use one another, but no two of them both ways. The
// program reaches the engine only through the automation interface, so it includes no engine
// header at all.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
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

// The program's rooms from the bottom up; the window rooms share the top rank.
constexpr std::array<std::string_view, 4> kProgramBaseRooms{"text", "shell", "files", "main"};
constexpr std::array<std::string_view, 10> kProgramWindowRooms{
    "options", "trackwin", "profile", "logbook", "analysis", "gps", "mapsources", "export", "photos", "windows"};
constexpr int kWindowRoomRank = static_cast<int>(kProgramBaseRooms.size());

int programRoomRank(std::string_view room)
{
    auto base = std::find(kProgramBaseRooms.begin(), kProgramBaseRooms.end(), room);
    if (base != kProgramBaseRooms.end())
        return static_cast<int>(base - kProgramBaseRooms.begin());
    auto window = std::find(kProgramWindowRooms.begin(), kProgramWindowRooms.end(), room);
    return window == kProgramWindowRooms.end() ? -1 : kWindowRoomRank;
}

bool isSource(const fs::path& path)
{
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp";
}

// The rooms of one tree ("terrakit" or "app") and their ranks.
struct RoomTree {
    std::string top;
    int (*rank)(std::string_view room);
    // Sources directly in the tree's folder that stand above every room (the program's entry).
    std::set<std::string> entries;
};

// One line per fault: "<file>:<line>: <what is wrong>", paths relative to the tree's root. Every
// include of one room by another is added to `uses`.
std::vector<std::string> findUpwardIncludes(
    const fs::path& root, const RoomTree& tree, std::map<std::string, std::set<std::string>>* uses = nullptr)
{
    const std::regex roomInclude(R"(^\s*#\s*include\s*")" + tree.top + R"(/([^/"]+)/[^"]*")");
    std::vector<std::string> faults;
    const fs::path top = root / tree.top;
    if (!fs::exists(top))
        return faults;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_regular_file() || !isSource(entry.path()))
            continue;
        fs::path relative = entry.path().lexically_relative(root);
        fs::path inTree = entry.path().lexically_relative(top);
        std::string where = relative.generic_string();
        if (std::distance(inTree.begin(), inTree.end()) < 2) {
            if (!tree.entries.contains(inTree.generic_string()))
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
            int targetRank = tree.rank(target);
            if (uses && targetRank >= 0 && target != room)
                (*uses)[room].insert(target);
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

const RoomTree kEngineTree{"terrakit", roomRank, {}};
const RoomTree kProgramTree{"app", programRoomRank, {"main.cpp"}};

bool reaches(const std::map<std::string, std::set<std::string>>& uses, const std::string& from, const std::string& to,
    std::set<std::string>& seen)
{
    if (from == to)
        return true;
    if (!seen.insert(from).second)
        return false;
    auto found = uses.find(from);
    if (found == uses.end())
        return false;
    for (const std::string& next : found->second)
        if (reaches(uses, next, to, seen))
            return true;
    return false;
}

// One line per room that a room it includes reaches back to, directly or through others.
std::vector<std::string> findRoomCycles(const std::map<std::string, std::set<std::string>>& uses)
{
    std::vector<std::string> faults;
    for (const auto& [room, targets] : uses)
        for (const std::string& target : targets) {
            std::set<std::string> seen;
            if (reaches(uses, target, room, seen))
                faults.push_back(room + " includes " + target + ", which reaches back to it");
        }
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
    std::vector<std::string> faults = findUpwardIncludes(MW_SOURCE_DIR, kEngineTree);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(IncludeDirection, EveryProgramIncludeRunsDownwardAndNoTwoRoomsUseEachOther)
{
    std::map<std::string, std::set<std::string>> uses;
    std::vector<std::string> faults = findUpwardIncludes(MW_SOURCE_DIR, kProgramTree, &uses);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    std::vector<std::string> cycles = findRoomCycles(uses);
    EXPECT_TRUE(cycles.empty()) << joined(cycles);
    EXPECT_FALSE(uses.empty()) << "the program's rooms were read";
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

    EXPECT_EQ(joined(findUpwardIncludes(root, kEngineTree)),
        "terrakit/formats/reader.cpp:1: includes 'gadgets', which is not a room\n"
        "terrakit/model/store.cpp:4: model includes view, a room above it\n"
        "terrakit/stray.cpp:0: source outside every room\n"
        "terrakit/view/master.cpp:1: view includes control, a room above it\n");
}

TEST(IncludeDirection, ACheckedProgramNamesUpwardIncludesAndWindowRoomsThatUseEachOther)
{
    testing_support::TempDir tree;
    const fs::path root = tree.path();
    writeFile(root / "app/main.cpp", "#include \"app/windows/frmAbout.h\"\n");
    writeFile(root / "app/stray.cpp", "\n");
    writeFile(root / "app/text/unit_text.cpp", "#include \"app/shell/settings_vars.h\"\n");
    writeFile(root / "app/files/files_pane.cpp", "#include \"app/shell/app_records.h\"\n#include \"app/text/x.h\"\n");
    writeFile(root / "app/main/frmMain.cpp", "#include \"app/files/files_pane.h\"\n");
    writeFile(root / "app/gps/gps.cpp", "#include \"app/main/frmMain.h\"\n#include \"app/photos/geo.h\"\n");
    writeFile(root / "app/photos/geo.cpp", "#include \"app/trackwin/track.h\"\n");
    writeFile(root / "app/trackwin/track.cpp", "#include \"app/gps/gps.h\"\n");
    writeFile(root / "app/export/print.cpp", "#include \"app/widgets/w.h\"\n");

    std::map<std::string, std::set<std::string>> uses;
    EXPECT_EQ(joined(findUpwardIncludes(root, kProgramTree, &uses)),
        "app/export/print.cpp:1: includes 'widgets', which is not a room\n"
        "app/stray.cpp:0: source outside every room\n"
        "app/text/unit_text.cpp:1: text includes shell, a room above it\n");
    EXPECT_EQ(joined(findRoomCycles(uses)),
        "gps includes photos, which reaches back to it\n"
        "photos includes trackwin, which reaches back to it\n"
        "trackwin includes gps, which reaches back to it\n");
}

} // namespace
