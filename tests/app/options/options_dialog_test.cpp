// The Options dialog against the recording control on the offscreen platform: what loading a
// settings file shows on every page, the control calls OK makes and their order, a refused apply
// that stores nothing, the live handlers, and the font sample's pixels.
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/support/tab_click.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/files/tile_set_check_list.h"
#include "app/main/frmMain.h"
#include "app/options/frmOptions.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace {

using apptest::calledMembers;
using apptest::firstCall;
using mapwright::frmMainForm;
using mapwright::frmOptions;
using mapwright::frmOptionsForm;
using testing_support::readFile;
using testing_support::writeFile;

// Settings a user could have: metric, a hidden speed limit and hidden arrows, a Garmin USB
// receiver, the deprecated tile sets offered, a proxy.
constexpr char kFixtureIni[] = R"([Settings]
GPSPort=3
GPSType=3
GPSBaud=4
CoordinateType=2
SystemMemoryUsage=60
UseDXT1=0
Icon=2
ShadeBy=3
SpeedLimit=-80.4672
MinSpeed=0.36
Units=1
Show Scale=0
Grid Setting=2
LL Grid Setting=3
Grid Width=2.5
Grid Alpha=128
Arrow Size=0.6
Arrow Interval=-170
Arrow Alpha=128
ZoomSteps=4
ZoomLimit=0.36
ZoomAmount=0.5
BreakTrackSegs=1
ReverseMouseWheel=1
UseMyTopo16=-1
UseMSRMaps=-1
ActiveTileSetsA=66977792
ActiveTileSetsA2=1023
[Fonts]
Waypoint Display Field=2
Waypoint FontName=DejaVu Sans
Waypoint FontSize=14
Waypoint FontBold=0
Waypoint FontShadow=0
Waypoint FontBackground=-1
Waypoint IconSize=2
[Network]
UseProxy=-1
Proxy=proxy.test
Proxy Port=3128
ProxyName=walker
NumThreads=6
Timeout=12
[3d]
DEM Cache Size=40
)";

class OptionsDialog : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    // The main window started on the fixture's settings, then the dialog loaded (not shown).
    frmOptionsForm& openOnFixture()
    {
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        writeFile(iniPath, kFixtureIni);
        main = start();
        EXPECT_TRUE(main->IsLoaded());
        mapwright::ProxyPass = "s3cret-pass";
        apptest::resetRecordingControl();
        return *frmOptions;
    }

    void expectRefusalStoresNothing(const std::function<void(frmOptionsForm&)>& spoil, const char* message);

    frmMainForm* main = nullptr;
};

struct WidgetState {
    const char* name;
    std::function<std::string(frmOptionsForm&)> shown;
    std::string expected;
};

// The tab of the page with the arrows' sliders, counted from 0.
constexpr int kArrowsTab = 3;
// The tab of Configure File List, counted from 0.
constexpr int kFileListTab = 4;

std::string n(int value) { return std::to_string(value); }
std::string onOff(bool value) { return value ? "on" : "off"; }
// The online sets the program names (a server without a caption is offered by no list).
int namedOnlineSets()
{
    const auto& names = mapwright::OnlineTileSetNames;
    return static_cast<int>(std::count_if(names.begin(), names.begin() + mapwright::OnlineTileSetCount,
        [](const std::string& name) { return !name.empty(); }));
}

TEST_F(OptionsDialog, LoadingShowsEverySettingOnItsPage)
{
    frmOptionsForm& o = openOnFixture();
    const std::vector<WidgetState> table = {
        // General
        {"sldMemory", [](auto& f) { return n(f.sldMemory.Value()); }, "50"},
        {"sldMemory range", [](auto& f) { return n(f.sldMemory.Min()) + "-" + n(f.sldMemory.Max()); }, "1-50"},
        {"txtMemory", [](auto& f) { return f.txtMemory.Text(); }, "60%"},
        {"lblMemory", [](auto& f) { return f.lblMemory.Caption(); }, "Percent of Free Physical Memory to use : "},
        {"dxt1check", [](auto& f) { return n(f.dxt1check.Value()); }, "0"},
        {"Text1", [](auto& f) { return f.Text1.Text(); }, "Always Unlimited   "},
        {"IconCombo", [](auto& f) { return f.IconCombo.Text(); }, "Cyclist"},
        {"trksegCheck", [](auto& f) { return n(f.trksegCheck.Value()); }, "1"},
        {"zoomInText", [](auto& f) { return f.zoomInText.Text(); }, "Pg Up"},
        {"zoomOutText", [](auto& f) { return f.zoomOutText.Text(); }, "Pg Dn"},
        {"sldDEMCache", [](auto& f) { return n(f.sldDEMCache.Value()); }, "40"},
        {"lblDEMCacheSize", [](auto& f) { return f.lblDEMCacheSize.Caption(); }, "DEM cache limit : (Currently 40 MB)"},
        // Units
        {"units", [](auto& f) { return f.units.Text(); }, "Metric"},
        {"coordcombo", [](auto& f) { return f.coordcombo.Text(); }, "Latitude / Longitude Deg, Min"},
        {"datumcombo", [](auto& f) { return f.datumcombo.Text(); }, "WGS 84"},
        {"chkShowScale", [](auto& f) { return n(f.chkShowScale.Value()); }, "0"},
        {"gridcombo (reset by the lat/lon grid)", [](auto& f) { return n(f.gridcombo.ListIndex()); }, "0"},
        {"llgridcombo", [](auto& f) { return f.llgridcombo.Text(); }, "0.5\u00b0 spacing"},
        {"gridWidthSlider", [](auto& f) { return n(f.gridWidthSlider.Value()); }, "5"},
        {"gridwidthtext", [](auto& f) { return f.gridwidthtext.Text(); }, "2.5"},
        {"gridalphaslider", [](auto& f) { return n(f.gridalphaslider.Value()); }, "5"},
        {"gridalphatext", [](auto& f) { return f.gridalphatext.Text(); }, "128"},
        {"pacecheck", [](auto& f) { return n(f.pacecheck.Value()); }, "0"},
        {"speedlimitcheck", [](auto& f) { return n(f.speedlimitcheck.Value()); }, "0"},
        {"speedLimitSlider", [](auto& f) { return n(f.speedLimitSlider.Value()); }, "80"},
        {"speedLimitText", [](auto& f) { return f.speedLimitText.Text(); }, mapwright::FormatSpeed(80467.2, false)},
        {"minSpeedSlider", [](auto& f) { return n(f.minSpeedSlider.Value()); }, "4"},
        {"minSpeedText", [](auto& f) { return f.minSpeedText.Text(); }, mapwright::FormatSpeed(400, false)},
        // Fonts
        {"font", [](auto& f) { return f.ComDlg.FontName() + " " + n(static_cast<int>(f.ComDlg.FontSize())); },
            "DejaVu Sans 14"},
        {"bold, italic", [](auto& f) { return onOff(f.ComDlg.FontBold()) + onOff(f.ComDlg.FontItalic()); }, "offoff"},
        {"chkShadow", [](auto& f) { return n(f.chkShadow.Value()); }, "0"},
        {"chkBackground", [](auto& f) { return n(f.chkBackground.Value()); }, "1"},
        {"picWPFontColor", [](auto& f) { return n(static_cast<int>(f.picWPFontColor.BackColor())); }, "16777215"},
        {"WPTextCombo", [](auto& f) { return f.WPTextCombo.Text(); }, "Description"},
        {"wpSizeSlider", [](auto& f) { return n(f.wpSizeSlider.Value()); }, "4"},
        // Colours and arrows
        {"picColor(10) is Colors(15)",
            [](auto& f) { return n(static_cast<int>(f.picColor(10).BackColor()) == mapwright::Colors[15]); }, "1"},
        {"picColor(7) is Colors(7)",
            [](auto& f) { return n(static_cast<int>(f.picColor(7).BackColor()) == mapwright::Colors[7]); }, "1"},
        {"ShadeCombo", [](auto& f) { return n(f.ShadeCombo.ListIndex()); }, "-1"},
        {"ShadeOnCombo", [](auto& f) { return f.ShadeOnCombo.Text(); }, "Heart Rate"},
        {"arrowAlphaSlider", [](auto& f) { return n(f.arrowAlphaSlider.Value()); }, "5"},
        {"arrowAlphaText", [](auto& f) { return f.arrowAlphaText.Text(); }, "128"},
        {"arrowSizeSlider", [](auto& f) { return n(f.arrowSizeSlider.Value()); }, "6"},
        {"arrowSizeText", [](auto& f) { return f.arrowSizeText.Text(); }, "0.6"},
        {"arrowIntervalText", [](auto& f) { return f.arrowIntervalText.Text(); }, "170"},
        {"arrowIntervalSlider", [](auto& f) { return n(f.arrowIntervalSlider.Value()); }, "170"},
        // File list
        {"listCols rows", [](auto& f) { return n(f.listCols.ListItems.Count()); }, "24"},
        {"listCols row 1",
            [](auto& f) { return f.listCols.ListItems(1).Text() + onOff(f.listCols.ListItems(1).Checked()); },
            "Nameon"},
        {"columnsChanged", [](auto& f) { return onOff(f.columnsChanged); }, "off"},
        // GPS
        {"GPSCombo", [](auto& f) { return f.GPSCombo.Text(); }, "Garmin USB"},
        {"PortCombo", [](auto& f) { return f.PortCombo.Text() + onOff(f.PortCombo.Enabled()); }, "USBoff"},
        {"BaudCombo", [](auto& f) { return f.BaudCombo.Text() + onOff(f.BaudCombo.Enabled()); }, "9600off"},
        // Internet
        {"chkProxy", [](auto& f) { return n(f.chkProxy.Value()); }, "1"},
        {"txtProxy", [](auto& f) { return f.txtProxy.Text() + onOff(f.txtProxy.Enabled()); }, "proxy.teston"},
        {"txtProxyPort", [](auto& f) { return f.txtProxyPort.Text(); }, "3128"},
        {"txtProxyName", [](auto& f) { return f.txtProxyName.Text(); }, "walker"},
        {"txtProxyPass shown",
            [](auto& f) { return qobject_cast<QLineEdit*>(f.txtProxyPass.widget())->displayText().toStdString(); },
            "***********"},
        {"sldNumThreads", [](auto& f) { return f.lblNumThreads.Caption(); }, "Number of Connections: 6"},
        {"sldTimeout", [](auto& f) { return f.lblTimeout.Caption(); }, "Restart inactive connections after 12 seconds"},
        // Tile sets
        {"tilesetLV", [](auto& f) { return onOff(f.tilesetLV.Visible()) + n(f.tilesetLV.ListItems.Count()); }, "on32"},
        {"tilesetLV set 17", [](auto& f) { return onOff(f.tilesetLV.ListItems(18).Checked()); }, "on"},
        {"tilesetLV set 16", [](auto& f) { return onOff(f.tilesetLV.ListItems(17).Checked()); }, "off"},
        {"Label27", [](auto& f) { return f.Label27.Caption(); }, "Show/Download Tilesets:"},
        {"sldZoomLimit", [](auto& f) { return n(f.sldZoomLimit.Value()); }, "18"},
        {"zoomStepSlider", [](auto& f) { return n(f.zoomStepSlider.Value()); }, "4"},
        {"sldZoomAmount", [](auto& f) { return n(f.sldZoomAmount.Value()); }, "5"},
        {"myTopo16_check", [](auto& f) { return n(f.myTopo16_check.Value()); }, "1"},
        {"revMouseWheelcheck", [](auto& f) { return n(f.revMouseWheelcheck.Value()); }, "1"},
        {"cmbExpire", [](auto& f) { return n(f.cmbExpire.ListCount()) + onOff(f.cmd_invalidateOSM.Enabled()); },
            n(namedOnlineSets()) + "off"},
        {"service key shown",
            [](auto& f) { return qobject_cast<QLineEdit*>(f.mapquestkeybox.widget())->displayText().toStdString(); },
            std::string(32, '*')},
        // Pages
        {"page 1", [](auto& f) { return n(static_cast<int>(f.PicOptions(0).Left())); }, "210"},
        {"page 8 out of sight", [](auto& f) { return onOff(f.PicOptions(7).Left() < -19000); }, "on"},
        {"caption", [](auto& f) { return f.Caption(); }, "Options"},
    };
    for (const WidgetState& row : table)
        EXPECT_EQ(row.shown(o), row.expected) << row.name;
    EXPECT_EQ(o.mapquestkeybox.Text(), mapwright::MapQuestKey);
    EXPECT_EQ(o.txtProxyPass.Text(), "s3cret-pass");
    EXPECT_TRUE(apptest::recordedCalls().empty()) << "loading sends nothing";
    EXPECT_TRUE(boxes->asked().empty());
}

TEST_F(OptionsDialog, OkSendsTheSettingsInOrderAndSavesThem)
{
    frmOptionsForm& o = openOnFixture();
    o.coordcombo.ListIndex(0);
    o.chkShowScale.Value(forms::vbChecked);
    o.cmdOK.Click();
    std::vector<std::string> expected = {"setMyTopo16", "setBreakTrackSegs", "setMouseWheel", "setIcon", "setShadeType",
        "setKey", "setKey", "setNumZoomSteps", "setZoomLimit"};
    expected.insert(expected.end(), 26, "setDefaultColor");
    for (const char* member :
        {"setActiveTileSets", "setActiveTileSets", "setWaypointTextDisp", "setupFont", "setupFont",
            "setWaypointFontProps", "setCoordType", "setGridProps", "setArrowProps", "setInternetSettings",
            // The map drawn with what was applied.
            "forcepaint"})
        expected.push_back(member);
    EXPECT_EQ(calledMembers(), expected);
    EXPECT_FALSE(forms::IsFormLoaded(frmOptions));
    EXPECT_TRUE(boxes->asked().empty()) << "nothing needs a restart";
    EXPECT_EQ(firstCall("setCoordType")->args, (std::vector<std::string>{"0", "1", "1", "-1", "0", "3"}));
    EXPECT_EQ(firstCall("setArrowProps")->args[2], "-170") << "hidden arrows stay hidden";
    EXPECT_EQ(firstCall("setShadeType")->args[1], "-80.4672") << "the limit stays off, as stored";
    EXPECT_EQ(firstCall("setActiveTileSets")->args, (std::vector<std::string>{"66977792", "1023"}));
    const std::string ini = readFile(iniPath);
    EXPECT_NE(ini.find("CoordinateType=0"), std::string::npos);
    EXPECT_EQ(ini.find("s3cret-pass"), std::string::npos) << "the password never lands in the settings file";
}

// Whatever the user changed before the refusal stays unstored, and the save at exit writes the
// file as it was.
void OptionsDialog::expectRefusalStoresNothing(const std::function<void(frmOptionsForm&)>& spoil, const char* message)
{
    frmOptionsForm& o = openOnFixture();
    ASSERT_TRUE(mapwright::SaveSettings());
    const std::string before = readFile(iniPath);
    o.chkShowScale.Value(forms::vbChecked);
    o.coordcombo.ListIndex(4);
    o.txtMapData.Text(dir.file("elsewhere"));
    spoil(o);
    o.cmdOK.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, message);
    EXPECT_TRUE(forms::IsFormLoaded(frmOptions)) << "the dialog stays open";
    EXPECT_TRUE(apptest::recordedCalls().empty());
    EXPECT_FALSE(mapwright::ShowScale);
    EXPECT_EQ(mapwright::GPSType, 3);
    EXPECT_EQ(mapwright::CoordinateType, 2);
    o.cmdCancel.Click();
    ASSERT_TRUE(mapwright::SaveSettings()) << "the save at exit";
    EXPECT_EQ(readFile(iniPath), before);
}

TEST_F(OptionsDialog, APortTextThatIsNoNumberStoresNothing)
{
    expectRefusalStoresNothing(
        [](frmOptionsForm& o) {
            o.GPSCombo.ListIndex(0);
            o.PortCombo.Text("COM3");
        },
        "GPS Port must be a number 1 to 32");
}

// The GPS port and the proxy port typed key by key over the stored 3 and 3128, then OK: what the
// settings file holds afterwards, read with an INI reader, or the message that keeps the dialog
// open. An untouched OK keeps both; no port outside its range is ever stored (a proxy port
// that is a number outside 1 to 65535 becomes the usual 1080, as a negative one always did, and
// text keeps the stored one).
TEST_F(OptionsDialog, TypedPortsAreStoredWithinTheirRangesOrRefused)
{
    openOnFixture();
    struct Row {
        const char* gpsPort; // nullptr: left as loaded
        const char* proxyPort;
        const char* message;
        int storedGpsPort, storedProxyPort;
    };
    const Row rows[] = {
        {nullptr, nullptr, nullptr, 3, 3128},
        {"32", "8080", nullptr, 32, 8080},
        {"99", "8080", "GPS Port must be a number 1 to 32", 3, 3128},
        {"0", nullptr, "GPS Port must be a number 1 to 32", 3, 3128},
        {"5", "65535", nullptr, 5, 65535},
        {"5", "99999", nullptr, 5, 1080},
        {"5", "0", nullptr, 5, 1080},
        {"5", "-5", nullptr, 5, 1080},
        {"5", "abc", nullptr, 5, 3128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.gpsPort ? row.gpsPort : "-") + " / " + (row.proxyPort ? row.proxyPort : "-"));
        if (forms::IsFormLoaded(frmOptions))
            forms::Unload(*frmOptions);
        mapwright::GPSType = 0;
        mapwright::GPSPort = 3;
        mapwright::ProxyPort = 3128;
        frmOptionsForm& o = *frmOptions;
        o.Show(forms::vbModeless);
        o.tbsOptions.SelectedItem(o.tbsOptions.Tabs(6));
        ASSERT_EQ(o.PortCombo.Text(), "3");
        ASSERT_EQ(o.txtProxyPort.Text(), "3128");
        if (row.gpsPort)
            apptest::typeOver(o.PortCombo, row.gpsPort);
        o.tbsOptions.SelectedItem(o.tbsOptions.Tabs(7));
        if (row.proxyPort)
            apptest::typeOver(o.txtProxyPort, row.proxyPort);
        boxes->clear();
        testinput::click(o.cmdOK.widget());
        if (row.message) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, row.message);
            EXPECT_TRUE(forms::IsFormLoaded(frmOptions)) << "the dialog stays open";
            testinput::click(o.cmdCancel.widget());
            ASSERT_TRUE(mapwright::SaveSettings()) << "the save at exit";
        } else {
            EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        }
        ASSERT_FALSE(forms::IsFormLoaded(frmOptions));
        QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
        EXPECT_EQ(saved.value("Settings/GPSPort").toInt(), row.storedGpsPort);
        EXPECT_EQ(saved.value("Network/Proxy Port").toInt(), row.storedProxyPort);
    }
}

// The memory slider runs from 1 to 50 percent. A stored share above it (the settings file may
// hold up to 90) stands at the slider's end, is shown in the box as it is and kept by an
// untouched OK; a key on the slider stores the slider's own position.
TEST_F(OptionsDialog, TheMemorySliderRunsToHalfAndKeepsALargerStoredShare)
{
    openOnFixture();
    struct Row {
        int16_t stored;
        std::vector<Qt::Key> keys; // pressed on the slider
        int position;              // the slider's, before OK
        std::string shown;         // the box's, before OK
        int saved;
    };
    const Row rows[] = {
        {60, {}, 50, "60%", 60},
        {90, {}, 50, "90%", 90},
        {90, {Qt::Key_Left}, 49, "49%", 49},
        {20, {Qt::Key_End}, 50, "50%", 50},
        {20, {Qt::Key_Home}, 1, "1%", 1},
        {15, {}, 15, "15%", 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.stored) + " and " + std::to_string(row.keys.size()) + " keys");
        if (forms::IsFormLoaded(frmOptions))
            forms::Unload(*frmOptions);
        mapwright::SystemMemoryUsage = row.stored;
        frmOptionsForm& o = *frmOptions;
        o.Show(forms::vbModeless);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
        EXPECT_EQ(o.sldMemory.Max(), 50);
        for (const Qt::Key key : row.keys)
            QTest::keyClick(o.sldMemory.widget(), key);
        EXPECT_EQ(o.sldMemory.Value(), row.position);
        EXPECT_EQ(o.txtMemory.Text(), row.shown);
        boxes->clear();
        testinput::click(o.cmdOK.widget());
        ASSERT_FALSE(forms::IsFormLoaded(frmOptions));
        EXPECT_EQ(mapwright::SystemMemoryUsage, row.saved);
        QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
        EXPECT_EQ(saved.value("Settings/SystemMemoryUsage").toInt(), row.saved);
    }
}

TEST_F(OptionsDialog, NoTileSetAmongTheFirst26StoresNothing)
{
    expectRefusalStoresNothing(
        [](frmOptionsForm& o) {
            for (int row = 1; row <= 26; ++row)
                o.tilesetLV.ListItems(row).Checked(false);
        },
        "At least one tileset must be active!  Re-enable one of the tilesets.");
}

// The width box shows the width of the column selected, whether the row was clicked, reached with
// the arrow keys or right-clicked.
TEST_F(OptionsDialog, TheWidthFollowsAColumnReachedWithTheArrowKeysOrARightClick)
{
    frmOptionsForm& o = openOnFixture();
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    o.tbsOptions.SelectedItem(o.tbsOptions.Tabs(5));
    ASSERT_TRUE(o.listCols.widget()->isVisible());
    constexpr int kRows = 5;
    std::vector<std::string> clicked;
    for (int row = 1; row <= kRows; ++row) {
        apptest::clickRow(o.listCols, row);
        clicked.push_back(o.txtColWidth.Text());
    }
    ASSERT_NE(std::adjacent_find(clicked.begin(), clicked.end(), std::not_equal_to<>()), clicked.end())
        << "the rows show widths of their own";
    apptest::clickRow(o.listCols, 1);
    for (int row = 2; row <= kRows; ++row) {
        QTest::keyClick(o.listCols.view(), Qt::Key_Down);
        EXPECT_EQ(o.txtColWidth.Text(), clicked[static_cast<size_t>(row - 1)]) << "row " << row;
    }
    apptest::clickRow(o.listCols, 1);
    for (int row = kRows; row >= 2; --row) {
        apptest::rightClickRow(o.listCols, row);
        EXPECT_EQ(o.txtColWidth.Text(), clicked[static_cast<size_t>(row - 1)]) << "row " << row << " right-clicked";
        EXPECT_EQ(o.listCols.SelectedIndexes(), std::vector<int>{row});
    }
}

// Space unticks the column chosen in Configure File List as a click on its box does, and OK keeps
// that: a column can be hidden from the keyboard.
TEST_F(OptionsDialog, SpaceUnticksTheChosenColumnAndOKKeepsIt)
{
    frmOptionsForm& o = openOnFixture();
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    apptest::clickTab(o.tbsOptions, kFileListTab);
    ASSERT_EQ(o.tbsOptions.SelectedItem()->Index(), kFileListTab + 1);
    constexpr int kRow = 2;
    ASSERT_EQ(o.listCols.ListItems(kRow).Text(), mapwright::ListColumnCaption(kRow));
    ASSERT_TRUE(o.listCols.ListItems(kRow).Checked());
    apptest::clickRow(o.listCols, kRow);
    QTest::keyClick(o.listCols.view(), Qt::Key_Space);
    EXPECT_FALSE(o.listCols.ListItems(kRow).Checked());
    testinput::click(o.cmdOK.widget());
    ASSERT_FALSE(forms::IsFormLoaded(frmOptions)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("ListViewNew/show" + QString::number(kRow)).toInt(), 0);
    EXPECT_NE(saved.value("ListViewNew/show1").toInt(), 0) << "the other columns stay shown";
}

// Stray notches of the wheel that pass over a slider the user is not working, or over the tabs,
// change nothing: the arrows' opacity, which the map takes at once, stays, and so does the page.
TEST_F(OptionsDialog, TheWheelPassingOverASliderOrTheTabsChangesNothing)
{
    frmOptionsForm& o = openOnFixture();
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    apptest::clickTab(o.tbsOptions, kArrowsTab);
    ASSERT_TRUE(o.arrowAlphaSlider.widget()->isVisible());
    testinput::click(o.arrowIntervalText.widget());
    ASSERT_FALSE(o.arrowAlphaSlider.widget()->hasFocus());
    const int opacity = o.arrowAlphaSlider.Value();
    apptest::resetRecordingControl();
    for (int notch = 0; notch < 2; ++notch) {
        testinput::wheel(o.arrowAlphaSlider, -1, testinput::centreOf(o.arrowAlphaSlider.widget()));
        testinput::wheel(o.tbsOptions, -1, testinput::centreOf(o.tbsOptions.widget()));
    }
    EXPECT_EQ(o.arrowAlphaSlider.Value(), opacity);
    EXPECT_EQ(o.tbsOptions.SelectedItem()->Index(), kArrowsTab + 1);
    EXPECT_EQ(firstCall("setArrowProps"), nullptr);
}

// What is stored and sent is the interval the user finished typing (Enter, or leaving the box by
// Tab or a click elsewhere), never a step on the way to it; a finished one outside the slider is
// refused with a message and leaves the slider and the settings as they were.
TEST_F(OptionsDialog, ArrowIntervalIsCheckedWhenEditingEnds)
{
    frmOptionsForm& o = openOnFixture();
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    apptest::clickTab(o.tbsOptions, kArrowsTab);
    ASSERT_TRUE(o.arrowIntervalText.widget()->isVisible());
    testinput::click(o.arrowIntervalText.widget());
    apptest::resetRecordingControl();

    apptest::typeOver(o.arrowIntervalText, "150");
    EXPECT_TRUE(boxes->asked().empty()) << "no message while typing";
    EXPECT_EQ(o.arrowIntervalSlider.Value(), 170) << "nothing is taken while the user types";
    EXPECT_EQ(mapwright::ArrowInterval, -170);
    EXPECT_TRUE(calledMembers().empty());
    QTest::keyClick(o.arrowIntervalText.widget(), Qt::Key_Return);
    EXPECT_EQ(o.arrowIntervalSlider.Value(), 150);
    EXPECT_EQ(mapwright::ArrowInterval, -150);
    EXPECT_EQ(calledMembers(), (std::vector<std::string>{"setArrowProps", "forcepaint"}));
    EXPECT_TRUE(boxes->asked().empty());

    const struct {
        const char* typed;
        std::function<void()> finish;
        std::vector<std::string> said;
        std::vector<std::string> sent;
    } rows[] = {
        {"500", [&] { QTest::keyClick(o.arrowIntervalText.widget(), Qt::Key_Tab); }, {"Invalid arrow interval value"},
            {}},
        // The click moves the size slider, whose update sends the interval last taken.
        {"1", [&] { testinput::click(o.arrowSizeSlider.widget()); }, {"Invalid arrow interval value"},
            {"setArrowProps", "forcepaint"}},
        {"abc", [&] { QTest::keyClick(o.arrowIntervalText.widget(), Qt::Key_Return); }, {}, {}},
        // Enter with Shift held is another key: what is typed is not taken yet.
        {"160", [&] { QTest::keyClick(o.arrowIntervalText.widget(), Qt::Key_Return, Qt::ShiftModifier); }, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        testinput::click(o.arrowIntervalText.widget());
        ASSERT_TRUE(o.arrowIntervalText.widget()->hasFocus());
        apptest::resetRecordingControl();
        boxes->clear();
        apptest::typeOver(o.arrowIntervalText, row.typed);
        row.finish();
        std::vector<std::string> said;
        for (const auto& asked : boxes->asked())
            said.push_back(asked.prompt);
        EXPECT_EQ(said, row.said);
        EXPECT_EQ(o.arrowIntervalSlider.Value(), 150);
        EXPECT_EQ(mapwright::ArrowInterval, -150);
        EXPECT_EQ(calledMembers(), row.sent);
    }
}

// OK never stores an interval the dialog refuses: a number outside the slider, finished by the
// click on OK or by Enter before it, is said and keeps the dialog open; a box without a number
// keeps the interval last taken; a number typed and not yet finished is taken by OK. What the
// settings file holds afterwards is read with an INI reader.
TEST_F(OptionsDialog, OkStoresNoArrowIntervalTheDialogRefused)
{
    openOnFixture();
    const auto savedInterval = [this] {
        return QSettings(QString::fromStdString(iniPath), QSettings::IniFormat)
            .value("Settings/Arrow Interval")
            .toString()
            .toStdString();
    };
    const struct {
        const char* typed;
        bool enterFirst;
        bool refused;
        const char* stored;
    } rows[] = {
        {"1", false, true, "-170"},
        {"500", true, true, "-170"},
        {"abc", false, false, "-170"},
        {"150", false, false, "-150"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        frmOptionsForm& o = *frmOptions;
        o.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
        apptest::clickTab(o.tbsOptions, kArrowsTab);
        testinput::click(o.arrowIntervalText.widget());
        apptest::typeOver(o.arrowIntervalText, row.typed);
        if (row.enterFirst)
            QTest::keyClick(o.arrowIntervalText.widget(), Qt::Key_Return);
        boxes->clear();
        testinput::click(o.cmdOK.widget());
        std::set<std::string> said;
        for (const auto& asked : boxes->asked())
            said.insert(asked.prompt);
        EXPECT_EQ(said, row.refused ? std::set<std::string>{"Invalid arrow interval value"} : std::set<std::string>{});
        EXPECT_EQ(std::to_string(mapwright::ArrowInterval), row.stored);
        ASSERT_EQ(forms::IsFormLoaded(frmOptions), row.refused) << "a refused interval keeps the dialog open";
        if (row.refused)
            testinput::click(o.cmdCancel.widget());
        else
            EXPECT_EQ(savedInterval(), row.stored);
    }
    forms::Unload(*main);
    EXPECT_EQ(savedInterval(), "-150");
}

// The arrows' opacity and size at their sliders' first positions: their boxes show them as the
// boxes of every other position do.
TEST_F(OptionsDialog, ASettingAtItsSlidersFirstPositionIsShownInItsBox)
{
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n[Settings]\r\nArrow Alpha=51\r\nArrow Size=0.3\r\n");
    main = start();
    ASSERT_TRUE(main->IsLoaded());
    frmOptionsForm& o = *frmOptions;
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    apptest::clickTab(o.tbsOptions, kArrowsTab);
    ASSERT_EQ(o.arrowAlphaSlider.Value(), o.arrowAlphaSlider.Min());
    ASSERT_EQ(o.arrowSizeSlider.Value(), o.arrowSizeSlider.Min());
    const auto shown = [](forms::TextBox& box) {
        return qobject_cast<QLineEdit*>(box.widget())->displayText().toStdString();
    };
    EXPECT_EQ(shown(o.arrowAlphaText), "51");
    EXPECT_EQ(shown(o.arrowSizeText), "0.3");
}

// Every slider that shows its setting beside it shows it as loaded: at the slider's first
// position, which moves no slider, and beyond the slider's end, as OK keeps it; then, moved to its
// other end by the keyboard, the setting of that position. The arrows' sliders show it as their
// tip too.
TEST_F(OptionsDialog, EverySlidersValueTextShowsTheSettingLoadedAndMoved)
{
    const struct {
        const char* name;
        int tab;
        std::function<forms::Slider&(frmOptionsForm&)> slider;
        std::function<std::string(frmOptionsForm&)> shown;
        std::string loaded;
        Qt::Key toOtherEnd;
        std::string moved;
        bool alsoTip = false;
    } rows[] = {
        {"memory", 0, [](auto& f) -> forms::Slider& { return f.sldMemory; }, [](auto& f) { return f.txtMemory.Text(); },
            "1%", Qt::Key_End, "50%"},
        {"elevation cache", 0, [](auto& f) -> forms::Slider& { return f.sldDEMCache; },
            [](auto& f) { return f.lblDEMCacheSize.Caption(); }, "DEM cache limit : (Currently 5 MB)", Qt::Key_End,
            "DEM cache limit : (Currently 200 MB)"},
        {"grid width", 1, [](auto& f) -> forms::Slider& { return f.gridWidthSlider; },
            [](auto& f) { return f.gridwidthtext.Text(); }, "0", Qt::Key_End, "5"},
        {"grid opacity", 1, [](auto& f) -> forms::Slider& { return f.gridalphaslider; },
            [](auto& f) { return f.gridalphatext.Text(); }, "0", Qt::Key_End, "255"},
        {"arrow opacity", kArrowsTab, [](auto& f) -> forms::Slider& { return f.arrowAlphaSlider; },
            [](auto& f) { return f.arrowAlphaText.Text(); }, "51", Qt::Key_End, "255", true},
        {"arrow size", kArrowsTab, [](auto& f) -> forms::Slider& { return f.arrowSizeSlider; },
            [](auto& f) { return f.arrowSizeText.Text(); }, "0.3", Qt::Key_End, "2", true},
        {"connections beyond the slider", 6, [](auto& f) -> forms::Slider& { return f.sldNumThreads; },
            [](auto& f) { return f.lblNumThreads.Caption(); }, "Number of Connections: 40", Qt::Key_Home,
            "Number of Connections: 1"},
        {"timeout", 6, [](auto& f) -> forms::Slider& { return f.sldTimeout; },
            [](auto& f) { return f.lblTimeout.Caption(); }, "Restart inactive connections after 5 seconds", Qt::Key_End,
            "Restart inactive connections after 30 seconds"},
    };
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    writeFile(iniPath,
        "[Map State]\r\nDownloading=0\r\n[Settings]\r\nSystemMemoryUsage=1\r\nGrid Width=0\r\nGrid Alpha=0\r\n"
        "Arrow Alpha=51\r\nArrow Size=0.3\r\n[Network]\r\nNumThreads=40\r\nTimeout=5\r\n[3d]\r\n"
        "DEM Cache Size=5\r\n");
    main = start();
    ASSERT_TRUE(main->IsLoaded());
    frmOptionsForm& o = *frmOptions;
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        forms::Slider& slider = row.slider(o);
        EXPECT_EQ(row.shown(o), row.loaded);
        if (row.alsoTip) {
            EXPECT_EQ(slider.ToolTipText(), row.loaded);
        }
        apptest::clickTab(o.tbsOptions, row.tab);
        ASSERT_TRUE(slider.widget()->isVisible());
        testinput::click(slider.widget());
        ASSERT_TRUE(slider.widget()->hasFocus());
        QTest::keyClick(slider.widget(), row.toOtherEnd);
        ASSERT_EQ(slider.Value(), row.toOtherEnd == Qt::Key_End ? slider.Max() : slider.Min());
        EXPECT_EQ(row.shown(o), row.moved);
        if (row.alsoTip) {
            EXPECT_EQ(slider.ToolTipText(), row.moved);
        }
    }
}

// The rows of the column list and of the tile-set list name fixed things: neither takes a new
// name. "Name" (which cannot be hidden) stays "Name", so its tick stays, and after OK the settings
// file still shows the name column.
TEST_F(OptionsDialog, AListRowTakesNoNewName)
{
    frmOptionsForm& o = openOnFixture();
    o.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(o.window()));
    constexpr int kFileListTab = 4;
    constexpr int kTileSetsTab = 7;
    apptest::clickTab(o.tbsOptions, kTileSetsTab);
    const std::string firstSet = o.tilesetLV.ListItems(1).Text();
    apptest::tryRenamingRow(o.tilesetLV, 1, "zz");
    EXPECT_EQ(o.tilesetLV.ListItems(1).Text(), firstSet);

    apptest::clickTab(o.tbsOptions, kFileListTab);
    ASSERT_EQ(o.listCols.ListItems(1).Text(), "Name");
    apptest::tryRenamingRow(o.listCols, 1, "NameRenamed");
    EXPECT_EQ(o.listCols.ListItems(1).Text(), "Name");
    apptest::clickCheckBox(o.listCols, 1);
    EXPECT_TRUE(o.listCols.ListItems(1).Checked()) << "the name column cannot be hidden";
    testinput::click(o.cmdOK.widget());
    ASSERT_FALSE(forms::IsFormLoaded(frmOptions));
    const QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_NE(saved.value("ListViewNew/show1").toString().toStdString(), "0");
    EXPECT_EQ(main->activeTracks.ColumnHeaders(1).Text(), "Name");
}

TEST_F(OptionsDialog, ExpiryWaitsForAChosenSet)
{
    frmOptionsForm& o = openOnFixture();
    EXPECT_FALSE(o.cmd_invalidateOSM.Enabled());
    o.cmbExpire.ListIndex(2);
    EXPECT_TRUE(o.cmd_invalidateOSM.Enabled());
    boxes->answer(forms::vbYes);
    o.cmd_invalidateOSM.Click();
    ASSERT_NE(firstCall("cmdDebug"), nullptr);
    EXPECT_EQ(firstCall("cmdDebug")->args, (std::vector<std::string>{"4013", "", "", "2", "0"}));
}

TEST_F(OptionsDialog, ServiceKeyShowsOnlyWhenAsked)
{
    frmOptionsForm& o = openOnFixture();
    auto shown = [&] { return qobject_cast<QLineEdit*>(o.mapquestkeybox.widget())->displayText().toStdString(); };
    o.chkShowMapquestKey.Value(forms::vbChecked);
    EXPECT_EQ(shown(), mapwright::MapQuestKey);
    o.chkShowMapquestKey.Value(forms::vbUnchecked);
    EXPECT_EQ(shown(), std::string(mapwright::MapQuestKey.size(), '*'));
}

TEST_F(OptionsDialog, ChangedUnitsRebuildTheFileList)
{
    frmOptionsForm& o = openOnFixture();
    main->GPS_updateLayer("/tmp/one.gpx", 5000, 10, 255, "0:10:00", 10, 10, 3000, "01/02/2024", 1, 0, 0);
    ASSERT_EQ(main->activeTracks.ListItems.Count(), 1);
    o.units.ListIndex(0);
    o.cmdMoveDown.Click(); // row 1 stays: no move, but the list is rebuilt all the same
    o.cmdOK.Click();
    EXPECT_EQ(mapwright::Units, 0);
    ASSERT_EQ(main->activeTracks.ListItems.Count(), 1);
    const forms::ListItem& row = main->activeTracks.ListItems(1);
    EXPECT_EQ(row.Key(), "/tmp/one.gpx");
    const int lengthColumn = mapwright::ListColumns[mapwright::colLength].realpos;
    ASSERT_GT(lengthColumn, 1);
    EXPECT_EQ(row.SubItems(lengthColumn - 1), mapwright::FormatDistance(5000));
}

// The stored minimum moving speed is kilometres per hour; the slider moves in tenths of the unit
// shown. OK without touching the slider keeps the stored speed in either unit system (moving time
// would otherwise change with the unit setting); a moved slider stores its own speed.
TEST_F(OptionsDialog, TheMinimumSpeedStaysAsStoredUnlessTheSliderMoves)
{
    const struct {
        const char* name;
        bool metric;
        int step;
        const char* stored;
    } rows[] = {
        {"statute, untouched", false, 0, "0.36"},
        {"metric, untouched", true, 0, "0.36"},
        {"metric, one tenth up", true, 1, "0.5"},
        {"statute, one tenth down", false, -1, "0.1609344"},
    };
    forms::Unload(openOnFixture());
    for (const auto& row : rows) {
        mapwright::MinSpeed = 0.36;
        mapwright::Units = row.metric ? 1 : 0;
        apptest::resetRecordingControl();
        frmOptionsForm& dialog = *frmOptions;
        const int shown = dialog.minSpeedSlider.Value();
        if (row.step != 0)
            dialog.minSpeedSlider.Value(shown + row.step);
        dialog.cmdOK.Click();
        const apptest::RecordedCall* shade = firstCall("setShadeType");
        ASSERT_NE(shade, nullptr) << row.name;
        EXPECT_EQ(shade->args[2].substr(0, 6), std::string(row.stored).substr(0, 6)) << row.name;
        const std::string ini = readFile(iniPath);
        EXPECT_NE(ini.find(std::string("\nMinSpeed=") + row.stored), std::string::npos) << row.name << "\n" << ini;
    }
}

// A slider shows its setting rounded to one of its positions (or within its range); OK must not
// store the rounded value of a slider the user left alone. Each row is a setting no position
// stands for exactly; the file is read back with an INI reader, in both unit systems.
TEST_F(OptionsDialog, OkKeepsEveryUntouchedSettingAsStored)
{
    const struct {
        const char* key;
        const char* stored;
    } rows[] = {
        {"Settings/SpeedLimit", "80.4672"},
        {"Settings/MinSpeed", "0.37"},
        {"Settings/Grid Width", "1.3"},
        {"Settings/Grid Alpha", "100"},
        {"Settings/Arrow Size", "0.55"},
        {"Settings/Arrow Alpha", "100"},
        {"Settings/ZoomLimit", "0.37"},
        {"Settings/ZoomAmount", "0.55"},
        {"Settings/ZoomSteps", "12"},
        {"Fonts/Waypoint IconSize", "1.7"},
        {"Network/NumThreads", "40"},
    };
    std::string ini;
    for (const char* section : {"Settings", "Fonts", "Network"}) {
        ini += std::string("[") + section + "]\r\n";
        for (const auto& row : rows)
            if (std::string(row.key).starts_with(std::string(section) + "/"))
                ini += std::string(row.key).substr(std::strlen(section) + 1) + "=" + row.stored + "\r\n";
    }
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n" + ini);
    main = start();
    ASSERT_TRUE(main->IsLoaded());
    for (const int16_t units : {0, 1, 2}) {
        SCOPED_TRACE(units);
        mapwright::Units = units;
        frmOptionsForm& dialog = *frmOptions;
        dialog.cmdOK.Click();
        ASSERT_FALSE(forms::IsFormLoaded(frmOptions)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
        for (const auto& row : rows)
            EXPECT_EQ(saved.value(row.key).toString().toStdString(), row.stored) << row.key;
    }
    EXPECT_EQ(firstCall("setShadeType")->args[1], "80.4672") << "the limit the file is capped at";
}

// The speed texts follow the unit system and the pace chosen on the page at once, before OK; the
// sliders keep their speeds.
TEST_F(OptionsDialog, TheSpeedTextsFollowTheChosenUnitsAtOnce)
{
    frmOptionsForm& o = openOnFixture();
    ASSERT_EQ(o.units.Text(), "Metric");
    EXPECT_EQ(o.speedLimitText.Text(), "80.5 kph");
    EXPECT_EQ(o.minSpeedText.Text(), "0.4 kph");
    o.units.ListIndex(0);
    EXPECT_EQ(o.speedLimitText.Text(), "50.0 mph");
    EXPECT_EQ(o.minSpeedText.Text(), "0.2 mph");
    o.units.ListIndex(2);
    EXPECT_EQ(o.speedLimitText.Text(), "43.4 nts");
    o.units.ListIndex(1);
    o.pacecheck.Value(forms::vbChecked);
    EXPECT_EQ(o.speedLimitText.Text(), mapwright::FormatSpeedIn(80467.2, true, 1));
    EXPECT_NE(o.speedLimitText.Text().find(" min/km"), std::string::npos);
    EXPECT_EQ(mapwright::Units, 1) << "nothing is applied before OK";
}

QColor pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST_F(OptionsDialog, FontSampleDrawsShadowBackgroundAndText)
{
    frmOptionsForm& o = openOnFixture();
    o.ComDlg.FontName("DejaVu Sans");
    o.ComDlg.FontSize(14);
    o.ComDlg.FontBold(true);
    o.picWPFontColor.BackColor(0x0000FF);       // red text
    o.picWPFontShadowColor.BackColor(0x00FF00); // green shadow
    o.chkShadow.Value(forms::vbChecked);
    o.chkBackground.Value(forms::vbChecked);
    o.picSample_Paint();
    const QImage image = o.picSample.Image();
    const std::string png = dir.file("sample.png");
    image.save(QString::fromStdString(png));
    if (const char* keep = getenv("MW_KEEP_SAMPLE_PNG"))
        image.save(QString::fromUtf8(keep));
    const int right = 15 + 4 + static_cast<int>(o.picSample.TextWidth("Sample"));
    const int bottom = 15 + 2 + static_cast<int>(o.picSample.TextHeight("Sample"));
    EXPECT_EQ(pixel(image, 11, 11), QColor(Qt::black)) << "the outline's corner";
    EXPECT_EQ(pixel(image, 12, 12), QColor(Qt::white)) << "the white fill";
    EXPECT_EQ(pixel(image, right + 3, bottom + 3), QColor(0x80, 0x80, 0x80)) << "outside the box";
    int red = 0;
    int green = 0;
    for (int y = 11; y < bottom; ++y)
        for (int x = 11; x < right; ++x) {
            const QColor c = pixel(image, x, y);
            red += c == QColor(255, 0, 0);
            green += c == QColor(0, 255, 0);
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20) << "the shadow outlines the text";

    o.chkBackground.Value(forms::vbUnchecked);
    o.chkShadow.Value(forms::vbUnchecked);
    const QImage plain = o.picSample.Image();
    EXPECT_EQ(pixel(plain, 12, 12), QColor(0x80, 0x80, 0x80));
    int plainGreen = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            plainGreen += pixel(plain, x, y) == QColor(0, 255, 0);
    EXPECT_EQ(plainGreen, 0);
}

TEST(OptionsKeyNames, KeyStrNamesTheCodes)
{
    const std::vector<std::pair<int, std::string>> cases = {{33, "Pg Up"}, {116, "F5"}, {101, "!"}, {65, "A"},
        {48, "0"}, {220, "\\"}, {107, "+ [Num Pad]"}, {9, "Tab"}, {123, "F12"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(frmOptionsForm::KeyStr(code), name) << code;
}

} // namespace
