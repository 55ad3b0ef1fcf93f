// The fixed tables of the settings loader, the colour helpers and the windows restricted to
// vertical resizing.
#include "app/shell/builtin_tables.h"

#include <gtest/gtest.h>

#include "platform/forms/colors.h"
#include "platform/port/tile_servers.h"

#include "tests/platform/forms/forms_fixture.h"

#include "app/shell/color_helpers.h"
#include "app/shell/form_subclass.h"
#include "app/shell/list_columns.h"

namespace {

using namespace mapwright;

// Checks the built-in tables entry by entry, then the colour conversions and the height-only
// windows. The table test calls BuildSettingsTables before it reads the shared name tables. The
// other tests run on the forms fixture, and the window test follows one real window through being
// added, resized, removed and resized again.
TEST(BuiltInTables, NamesColumnsAndColoursHoldTheirEntries)
{
    BuildSettingsTables();
    struct NameRow {
        int id;
        const char* name;
    };
    for (const NameRow& row :
        std::vector<NameRow>{{0, "Topo 2M"}, {7, "Topo 512M"}, {12, "Urban 0.25M"}, {17, "LandSat .0625\u00B0"},
            {26, "Can Topo 16\u00B0"}, {31, "TIGER 256M"}, {36, "No Map"}, {37, "Combo"}, {38, "Elevation"}})
        EXPECT_EQ(TileSetNames[static_cast<size_t>(row.id)], row.name) << row.id;
    // The online list names every server the rows caption, in the rows' order.
    EXPECT_EQ(OnlineTileSetCount, port::CaptionedTileServerCount());
    EXPECT_EQ(OnlineTileSetNames[0], "Open Street Map");
    // A server row without a caption still takes up its index, as an empty name, so that index n
    // means the same server in both tables.
    for (int n = 0; n < OnlineTileSetCount; ++n) {
        const char* caption = port::kTileServerRows[n].caption;
        EXPECT_EQ(OnlineTileSetNames[static_cast<size_t>(n)], caption ? caption : "") << n;
    }
    // Each comparison adds 0 or 1, so a name counts once wherever "Hide" stands in it.
    int hidden = 0;
    for (const std::string& name : OnlineTileSetNames)
        hidden += name.find("Hide") != std::string::npos;
    EXPECT_EQ(hidden, 5) << "names the tile-set lists leave out";
    EXPECT_EQ(WmsStepNames, (std::array<std::string, 6>{"0.003", "0.015", "0.06", "0.25", "1", "4"}));

    EXPECT_EQ(ListColumnCaption(1), std::string("Name"));
    EXPECT_EQ(ListColumns[24].Caption, "Path");
    EXPECT_EQ(ListColumnDefaultWidth(1), 2820);
    EXPECT_EQ(ListColumnDefaultWidth(5), 1065);
    EXPECT_EQ(ListColumnDefaultWidth(24), 2000);
    ResetListColumns();
    // Columns are numbered from 1 and the last number is kListColumnCount itself, so the loop
    // includes its upper bound.
    for (int i = 1; i <= kListColumnCount; ++i)
        EXPECT_TRUE(ListColumns[i].show) << i;

    // Colours keep red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
    EXPECT_EQ(DefaultColorTable[0], 0x0000FF);
    EXPECT_EQ(DefaultColorTable[15], 0xFF0000) << "the direction arrows";
    EXPECT_EQ(DefaultColorTable[18], 0x46F222);
    EXPECT_EQ(DefaultColorTable[25], 0xFFFFFF);
    // The end of the range is exclusive, so this takes entries 5 to 9: blue, cyan, green, yellow,
    // red.
    EXPECT_EQ(std::vector<int32_t>(DefaultColorTable.begin() + 5, DefaultColorTable.begin() + 10),
        (std::vector<int32_t>{0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF}))
        << "the shading ramp, low to high";

    const auto& servers = BuiltInWmsServers();
    EXPECT_EQ(servers[0].DispName, "Color");
    EXPECT_EQ(servers[0].Download, 255);
    EXPECT_EQ(servers[1].DispName, "Land Ownership BLM");
    EXPECT_EQ(servers[1].Shortcut, 1);
    EXPECT_EQ(servers[5].DispName, "Oregon alt");
    EXPECT_EQ(servers[5].Shortcut, 2);
    EXPECT_EQ(servers[3].Active, 0);
}

class ColorHelpers : public forms_test::FormsTest { };

TEST_F(ColorHelpers, SplitRgbTakesRedFromTheLowByte)
{
    struct Row {
        int32_t color;
        int16_t red, green, blue;
    };
    // In the last row 0x0046F222 splits from the low end: 0x22 is 34 red, 0xF2 is 242 green and
    // 0x46 is 70 blue.
    for (const Row& row : std::vector<Row>{
             {0x00336699, 0x99, 0x66, 0x33}, {0x00FFFFFF, 255, 255, 255}, {0, 0, 0, 0}, {0x0046F222, 34, 242, 70}}) {
        ColorParts parts;
        SplitRGB(row.color, parts);
        EXPECT_EQ(parts.Red, row.red) << row.color;
        EXPECT_EQ(parts.Green, row.green) << row.color;
        EXPECT_EQ(parts.Blue, row.blue) << row.color;
    }
}

TEST_F(ColorHelpers, TranslateColorResolvesOnlySystemColours)
{
    EXPECT_EQ(TranslateColor(0xFF8040), 0xFF8040);
    // The set top bit marks a system colour and makes the signed value negative, so a result of
    // zero or more shows that the marker is gone.
    const int32_t window = TranslateColor(static_cast<int32_t>(0x80000005u));
    EXPECT_GE(window, 0);
    EXPECT_EQ(static_cast<uint32_t>(window), forms::FromQColor(forms::ToQColor(0x80000005u)));
}

class VerticalOnlyForm : public forms::Form {
public:
    VerticalOnlyForm() : Form("frmVerticalOnly") { }
};

TEST_F(ColorHelpers, AnAddedWindowGrowsOnlyInHeightUntilItIsRemoved)
{
    auto* form = forms::NewForm<VerticalOnlyForm>();
    form->Move(0, 0, 6000, 4500);
    form->Show();
    QWidget* window = form->window();
    // Measured after Show and before the form is added, because this is the width that must then
    // hold as both minimum and maximum.
    const int width = window->width();
    const int before = SubclassRecordCount();

    UnsubclassForm(*form);
    EXPECT_EQ(SubclassRecordCount(), before) << "never added: nothing changes";

    SubclassForm(*form);
    EXPECT_EQ(SubclassRecordCount(), before + 1);
    // Asks for 120 more in width and 80 more in height; with minimum and maximum width equal, Qt
    // clamps the width back to its old value.
    window->resize(width + 120, window->height() + 80);
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->maximumWidth(), width);

    UnsubclassForm(*form);
    EXPECT_EQ(SubclassRecordCount(), before);
    // The same extra 120 now takes effect, which shows that removal lifts the width limits as well
    // as dropping the record.
    window->resize(width + 120, window->height());
    EXPECT_EQ(window->width(), width + 120);
    forms::Unload(*form);
}

} // namespace
