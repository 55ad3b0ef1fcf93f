// The lower pane's height rules of the main window's layout.
#include "app/main/main_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(MainLayout, TheLowerPaneSnapsToWholeRowsAndHasAFloor)
{
    const struct {
        const char* name;
        int32_t pixels;
        bool collapsed;
        int32_t expectedPixels;
    } rows[] = {
        {"200 px snaps down to 189 px", 200, false, 189},
        {"a row height is kept", 189, false, 189},
        {"29 px takes the 200 px floor, snapped", 29, false, 189},
        {"30 px is no floor", 30, false, 24},
        {"collapsed is 21 px, never snapped", 200, true, 21},
        {"a tall pane", 400, false, 399},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mapwright::lowerPaneHeight(row.pixels * 15, row.collapsed, 15), row.expectedPixels * 15) << row.name;
}

} // namespace
