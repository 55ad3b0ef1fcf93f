// The engine's rooms depend one way: a room includes its own headers, rooms below it and the
// platform layers, never a room above it.
#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/room_includes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::findStrayIncludes;
using testing_support::joinedLines;
using testing_support::writeTreeFile;

// From the bottom up.
constexpr std::array<std::string_view, 9> kRooms{
    "core", "model", "formats", "devices", "tiles", "terrain", "analysis", "view", "control"};

// A room's rank is its index in kRooms, so a larger rank lies higher: "core" gives 0, "model" 1
// and "view" 7. A name outside the list gives -1, which keeps an unknown directory apart from the
// lowest room.
int roomRank(std::string_view room)
{
    auto found = std::find(kRooms.begin(), kRooms.end(), room);
    return found == kRooms.end() ? -1 : static_cast<int>(found - kRooms.begin());
}

const testing_support::RoomTree kEngineTree{"terrakit", roomRank, {}};

TEST(IncludeDirection, EveryEngineIncludeRunsDownward)
{
    std::vector<std::string> faults = findStrayIncludes(MW_SOURCE_DIR, kEngineTree);
    EXPECT_TRUE(faults.empty()) << joinedLines(faults);
}

TEST(IncludeDirection, ACheckedTreeNamesEachFaultByFileAndLine)
{
    testing_support::TempDir tree;
    const fs::path root = tree.path();
    writeTreeFile(root / "terrakit/core/locks.h", "#pragma once\n");
    writeTreeFile(root / "terrakit/model/store.cpp",
        "#include \"terrakit/model/store.h\"\n"
        "#include \"terrakit/core/locks.h\"\n"
        "#include \"platform/win/sync.h\"\n"
        "#include \"terrakit/view/master.h\"\n");
    writeTreeFile(root / "terrakit/view/master.cpp", "#include \"terrakit/control/TerrakitCtl.h\"\n");
    // Control stands above view, so this include runs down and the expected list has no entry for
    // it.
    writeTreeFile(root / "terrakit/control/TerrakitCtl.cpp", "#include \"terrakit/view/master.h\"\n");
    writeTreeFile(root / "terrakit/formats/reader.cpp", "  #  include \"terrakit/gadgets/x.h\"\n");
    writeTreeFile(root / "terrakit/stray.cpp", "\n");

    EXPECT_EQ(joinedLines(findStrayIncludes(root, kEngineTree)),
        "terrakit/formats/reader.cpp:1: includes 'gadgets', which is not a room\n"
        "terrakit/model/store.cpp:4: model includes view, a room above it\n"
        "terrakit/stray.cpp:0: source outside every room\n"
        "terrakit/view/master.cpp:1: view includes control, a room above it\n");
}

} // namespace
