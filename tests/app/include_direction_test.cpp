// The program's rooms depend one way: a room includes its own headers, rooms below it and the
// platform layers. The window rooms stand side by side above the main window and include none of
// each other; what one needs of another goes through the main window's hooks. The program
// reaches the engine only through the automation interface, so it includes no engine header.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "tests/support/room_includes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::findStrayIncludes;
using testing_support::joinedLines;
using testing_support::writeTreeFile;

// From the bottom up; the window rooms share the top rank.
constexpr std::array<std::string_view, 4> kBaseRooms{"text", "shell", "files", "main"};
// Order carries no meaning here, since each of these rooms gets the same rank. A new window room
// has to be listed, or its rank is -1 and it counts as no room at all.
constexpr std::array<std::string_view, 10> kWindowRooms{
    "options", "trackwin", "profile", "logbook", "analysis", "gps", "mapsources", "export", "photos", "windows"};
// One above the last base room: the four base rooms hold ranks 0 to 3, so this is 4 and moves up
// by itself when a base room is added.
constexpr int kWindowRoomRank = static_cast<int>(kBaseRooms.size());

// The rank is the position in kBaseRooms, so reordering that array changes which includes are
// allowed. For example "text" gives 0, "main" 3, "gps" 4, and an unlisted name such as "widgets"
// -1.
int programRoomRank(std::string_view room)
{
    auto base = std::find(kBaseRooms.begin(), kBaseRooms.end(), room);
    if (base != kBaseRooms.end())
        return static_cast<int>(base - kBaseRooms.begin());
    auto window = std::find(kWindowRooms.begin(), kWindowRooms.end(), room);
    return window == kWindowRooms.end() ? -1 : kWindowRoomRank;
}

// main.cpp is named because it lies directly in app, outside the rooms; another source there, like
// app/stray.cpp in the last test, is reported.
const testing_support::RoomTree kProgramTree{"app", programRoomRank, {"main.cpp"}};

// Returns one "path:line: reason" entry per matching line, with the path relative to root. A
// missing app folder makes the directory iterator throw, so a wrong root cannot pass as an empty
// result.
std::vector<std::string> findEngineIncludes(const fs::path& root)
{
    // Anchored at the line start, so an include behind "//" does not match, while "#  include
    // <terrakit/" does. Static, so the pattern is compiled once.
    static const std::regex engineInclude(R"(^\s*#\s*include\s*[<"]terrakit/)");
    std::vector<std::string> faults;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "app")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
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

TEST(ProgramIncludeDirection, EveryIncludeRunsDownwardAndNoWindowRoomIncludesAnother)
{
    std::vector<std::string> faults = findStrayIncludes(MW_SOURCE_DIR, kProgramTree);
    EXPECT_TRUE(faults.empty()) << joinedLines(faults);
    // Without this a renamed or missing room would go unnoticed, because a folder that is not
    // there yields no faults.
    for (std::string_view room : kWindowRooms)
        EXPECT_TRUE(fs::is_directory(fs::path(MW_SOURCE_DIR) / "app" / room)) << room << ": the rooms were read";
}

TEST(ProgramIncludeDirection, TheProgramIncludesNoEngineHeader)
{
    std::vector<std::string> faults = findEngineIncludes(MW_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << joinedLines(faults);
}

TEST(ProgramIncludeDirection, ACheckedTreeNamesUpwardIncludesAndWindowRoomsThatIncludeAnother)
{
    testing_support::TempDir tree;
    const fs::path root = tree.path();
    writeTreeFile(root / "app/main.cpp", "#include \"app/windows/frmAbout.h\"\n");
    writeTreeFile(root / "app/stray.cpp", "\n");
    writeTreeFile(root / "app/text/unit_text.cpp", "#include \"app/shell/settings_vars.h\"\n");
    // Ranks 2 to 1 and 2 to 0 both run downward, so neither is reported. The included headers are
    // never written to the tree: the include's path decides.
    writeTreeFile(
        root / "app/files/files_pane.cpp", "#include \"app/shell/app_records.h\"\n#include \"app/text/x.h\"\n");
    writeTreeFile(root / "app/main/frmMain.cpp", "#include \"app/files/files_pane.h\"\n");
    // Covers three cases in one file: a room below, its own room and a room beside it. Only the
    // third line may be reported.
    writeTreeFile(root / "app/gps/gps.cpp",
        "#include \"app/main/frmMain.h\"\n#include \"app/gps/gps.h\"\n#include \"app/photos/geo.h\"\n");
    writeTreeFile(root / "app/mapsources/notice.cpp", "#include \"app/options/frmOptions.h\"\n");
    writeTreeFile(root / "app/export/print.cpp", "#include \"app/widgets/w.h\"\n");

    // The comparison is exact, so it also fixes the order by path and shows that the permitted
    // includes, main.cpp's among them, stay out.
    EXPECT_EQ(joinedLines(findStrayIncludes(root, kProgramTree)),
        "app/export/print.cpp:1: includes 'widgets', which is not a room\n"
        "app/gps/gps.cpp:3: gps includes photos, a room beside it\n"
        "app/mapsources/notice.cpp:1: mapsources includes options, a room beside it\n"
        "app/stray.cpp:0: source outside every room\n"
        "app/text/unit_text.cpp:1: text includes shell, a room above it\n");
}

} // namespace
