// The view export window against the recording control (the calls it makes, its size boxes and
// options) and against the real engine: a PNG with its world and projection files that gdalinfo
// places on the loaded track, and a KMZ that unzip and GDAL read.
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/export/frmExport.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/windows/frmRelief.h"

namespace {

using apptest::recordedCalls;
using mapwright::frmExport;
using mapwright::frmExportForm;
using mapwright::frmMainForm;

// Returns the tool's output and errors as one text, whatever its exit status, so a failed check
// can print what the tool complained about. A caller that cares about the status passes
// `exitCode`; the wait is at most 120 seconds.
QString runExportTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    tool.waitForFinished(120000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAll());
}

class ViewExport : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    // The export window is reached through a global, so one left open would carry its boxes and
    // ticks into the next test. It is unloaded while the main window fixture still stands. The
    // check skips tests that never opened it or have unloaded it themselves.
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmExport))
            forms::Unload(*frmExport);
        WithScriptedDialogs::TearDown();
    }
    // Showing the window can cause calls too, so the record is cleared only after Show().
    frmMainForm* startShown()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        apptest::resetRecordingControl();
        return form;
    }
    // Queues the answer for one later save dialog, so it has to come before the press of Export
    // that opens it. The filter index counts from 1: in these tests 1 adds ".jpg" and 2 adds
    // ".png" to a picture's name.
    void chooseFile(const std::string& path, int filterIndex)
    {
        forms::FileAnswer answer;
        answer.files = {path};
        answer.filterIndex = filterIndex;
        dialogs->files.push_back(answer);
    }
    // A click on a check box's square, as a user ticks it.
    static void clickBox(forms::CheckBox& box)
    {
        testinput::click(box, QPoint(kBoxSquare, box.widget()->height() / 2));
    }
    // Pixels from the left edge of the check box to a point inside its square.
    static constexpr int kBoxSquare = 7;
};

TEST_F(ViewExport, OpensWithTheViewSizeAndKeepsTheProportionOfTypedSizes)
{
    startShown();
    mapwright::mnuExport_Click();
    ASSERT_TRUE(frmExport->Visible());
    EXPECT_EQ(frmExport->Caption(), "Export Current View");
    EXPECT_EQ(frmExport->origWidth, mapwright::ViewWidthPixels());
    EXPECT_GT(frmExport->origWidth, 0);
    EXPECT_EQ(frmExport->boxWidth.Text(), std::to_string(frmExport->origWidth));
    EXPECT_EQ(frmExport->boxHeight.Text(), std::to_string(frmExport->origheight));
    EXPECT_EQ(frmExport->chkLock.Value(), forms::vbChecked);

    // Replaces the real view's size with 4 to 3 so that the expected numbers are fixed: a width of
    // 1000 gives 1000 * 600 / 800 = 750, and a height of 301 gives 301 * 800 / 600 = 401.33.
    frmExport->origWidth = 800;
    frmExport->origheight = 600;
    frmExport->boxWidth.Text("1000");
    EXPECT_EQ(frmExport->boxHeight.Text(), "750");
    frmExport->boxHeight.Text("301");
    EXPECT_EQ(frmExport->boxWidth.Text(), "401") << "whole part of 401.33";
    // The preset 1024 x 768 is itself 4 to 3, so the sizes alone would not show whether the
    // proportion was released; the lock box is checked for that.
    frmExport->sizecombo.ListIndex(3);
    EXPECT_EQ(frmExport->chkLock.Value(), forms::vbUnchecked) << "a preset frees the proportion";
    EXPECT_EQ(frmExport->boxWidth.Text(), "1024");
    EXPECT_EQ(frmExport->boxHeight.Text(), "768");
}

TEST_F(ViewExport, TheViewsOwnSizeIsSentAsZeroAndTheChosenFiltersExtensionIsAdded)
{
    startShown();
    mapwright::mnuExport_Click();
    struct Case {
        std::string typedName;
        int filterIndex;
        std::string expected;
    };
    // A bare name gets the filter's extension. "view.v1" gets one as well, since ".v1" is not
    // taken for a picture's ending. "shot.bmp" keeps its own ending although the PNG filter is
    // chosen.
    const std::vector<Case> cases{{dir.file("view"), 2, dir.file("view.png")},
        {dir.file("view.v1"), 1, dir.file("view.v1.jpg")}, {dir.file("shot.bmp"), 2, dir.file("shot.bmp")}};
    for (const Case& c : cases) {
        // Cleared for each case, so exactly one export is expected each time.
        apptest::resetRecordingControl();
        chooseFile(c.typedName, c.filterIndex);
        frmExport->OKButton.Click();
        const auto exports = apptest::callsTo("exportView");
        ASSERT_EQ(exports.size(), 1u) << c.typedName;
        EXPECT_EQ(exports[0].args[0], c.expected);
        // Width and height both go out as 0 because the boxes were left at the view's own size.
        EXPECT_EQ(exports[0].args[1], "0");
        EXPECT_EQ(exports[0].args[2], "0");
        EXPECT_EQ(exports[0].args[5], "-1") << "use the current tile set";
        EXPECT_EQ(exports[0].args[8], "-1") << "no tiled KMZ";
    }
    ASSERT_FALSE(dialogs->fileRequests.empty());
    EXPECT_EQ(dialogs->fileRequests[0].title, "Save current map view to...");
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "Export");
    EXPECT_EQ(dialogs->fileRequests[0].filters.size(), 4u);
}

TEST_F(ViewExport, ChecksTheTypedValuesAndReportsAFailedExport)
{
    startShown();
    mapwright::mnuExport_Click();
    frmExport->draworderbox.Text("x");
    frmExport->OKButton.Click();
    // The first fault is put right before the second is made, so each press of Export meets one
    // bad value and brings up one box.
    frmExport->draworderbox.Text("50");
    frmExport->boxWidth.Text("wide");
    frmExport->OKButton.Click();
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Draw Order must be numeric!");
    EXPECT_EQ(boxes->asked()[1].prompt, "Height and Width must be numeric values.");
    EXPECT_TRUE(apptest::callsTo("exportView").empty());

    // With the proportion locked, typing the height would change the width just entered, and 640 x
    // 480 would not be what is sent.
    frmExport->chkLock.Value(forms::vbUnchecked);
    frmExport->boxWidth.Text("640");
    frmExport->boxHeight.Text("480");
    // The control's scripted -1 stands for a failed export, which the window has to turn into a
    // message naming the file.
    apptest::scriptAnswer("exportView", -1);
    chooseFile(dir.file("out.png"), 2);
    frmExport->OKButton.Click();
    const auto exports = apptest::callsTo("exportView");
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].args[1], "640");
    EXPECT_EQ(exports[0].args[2], "480");
    ASSERT_EQ(boxes->asked().size(), 3u);
    EXPECT_EQ(boxes->asked()[2].prompt, "Error writing to \"" + dir.file("out.png") + "\"");
    // The style is a set of bits, so the critical icon is tested with a mask instead of for
    // equality.
    EXPECT_TRUE(boxes->asked()[2].style & forms::vbCritical);

    // A cancelled save dialog ends the export silently.
    apptest::resetRecordingControl();
    // No file answer was queued for this press, and the one above was used up, which the scripted
    // dialog takes as a cancel.
    frmExport->OKButton.Click();
    EXPECT_TRUE(apptest::callsTo("exportView").empty());
    EXPECT_EQ(boxes->asked().size(), 3u);
}

// Sizes and draw orders typed key by key, then Export: a value outside what the control renders
// or the settings keep is refused, naming the limits, before the file is asked for; the limits
// themselves are exported. The draw order box is typed into with the KMZ export on, which
// enables it.
TEST_F(ViewExport, SizesAndDrawOrdersOutsideTheirLimitsAreRefusedBeforeTheFileIsAsked)
{
    startShown();
    const std::string sizeLimits = "Height and Width must be from 1 to 100000 pixels.";
    const std::string orderLimits = "Draw Order must be a number from -32768 to 32767!";
    struct Row {
        const char* width;
        const char* height;
        const char* drawOrder; // nullptr: the picture export, the box left as it is
        std::string message;
    };
    // The rows sit on and just beyond each limit: 100000 and 1 pass together, while 100001, 0 and
    // the fraction 0.4 do not. Draw orders pass at -32768 and 32767, the range of a 16-bit
    // integer, and fail at -32769 and 40000.
    const Row rows[] = {
        {"0", "480", nullptr, sizeLimits},
        {"-500", "480", nullptr, sizeLimits},
        {"640", "100001", nullptr, sizeLimits},
        {"0.4", "480", nullptr, sizeLimits},
        {"100000", "1", nullptr, ""},
        {"640", "480", "40000", orderLimits},
        {"640", "480", "-32769", orderLimits},
        {"640", "480", "32767", ""},
        {"640", "480", "-32768", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.width) + " x " + row.height + " order " + (row.drawOrder ? row.drawOrder : "-"));
        mapwright::mnuExport_Click();
        frmExportForm& w = *frmExport;
        // The window may still hold the ticks of the row before, so a box is clicked only when it
        // differs from what the row needs. The lock goes off first, or typing the height would
        // rewrite the width.
        if (w.chkLock.Value() == forms::vbChecked)
            clickBox(w.chkLock);
        // Clicks when the tick and the row disagree: a row with a draw order needs the KMZ export
        // on, one without needs it off.
        if ((w.chkKMZ.Value() == forms::vbChecked) != (row.drawOrder != nullptr))
            clickBox(w.chkKMZ);
        apptest::typeOver(w.boxWidth, row.width);
        apptest::typeOver(w.boxHeight, row.height);
        if (row.drawOrder)
            apptest::typeOver(w.draworderbox, row.drawOrder);
        // Everything recorded while the boxes were filled in is dropped here, so the checks below
        // see only what the click on Export did.
        apptest::resetRecordingControl();
        boxes->clear();
        dialogs->fileRequests.clear();
        chooseFile(dir.file(row.drawOrder ? "view.kmz" : "view.png"), 1);
        testinput::click(w.OKButton.widget());
        const auto exports = apptest::callsTo("exportView");
        if (!row.message.empty()) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, row.message);
            EXPECT_TRUE(dialogs->fileRequests.empty()) << "refused before the file is asked for";
            EXPECT_TRUE(exports.empty());
            // A refused row never asked for its file, so the queued answer is still there. Left in
            // place it would be taken by the next accepted row, under this row's name.
            dialogs->files.clear();
            continue;
        }
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        ASSERT_EQ(exports.size(), 1u);
        // Compared as numbers, so the way the control's arguments are written out as text does not
        // matter.
        EXPECT_EQ(std::stod(exports[0].args[1]), std::stod(row.width));
        EXPECT_EQ(std::stod(exports[0].args[2]), std::stod(row.height));
        if (row.drawOrder) {
            EXPECT_EQ(std::stod(exports[0].args[7]), std::stod(row.drawOrder));
        }
    }
}

// A size typed key by key into one box with "Constrain Proportions" on: the other box follows
// with the whole part of the size in the view's proportion while the typed text is a size the
// dialog takes, and keeps what it held for anything else (the partner of the last such text).
TEST_F(ViewExport, TheConstrainedPartnerFollowsOnlySizesTheDialogTakes)
{
    startShown();
    mapwright::mnuExport_Click();
    frmExportForm& w = *frmExport;
    ASSERT_EQ(w.chkLock.Value(), forms::vbChecked);
    const double across = w.origWidth, down = w.origheight;
    ASSERT_GT(across, 0);
    ASSERT_GT(down, 0);
    // The expected text of the other box: the typed size times the other side over its own side,
    // rounded down. For a view of 800 x 600, a width of 1000 gives "750".
    auto partner = [](double typed, double mine, double other) {
        return std::to_string(static_cast<long long>(std::floor(typed * other / mine)));
    };
    // Four hundred digits are more than a double can hold, whose largest value is about 1.8e308,
    // so the box also has to cope with text that overflows.
    const std::string nines(400, '9');
    struct Row {
        std::string typed;
        double lastTaken; // the typed text's last prefix that is a size the dialog takes
    };
    // Each key changes the text, so the partner stops at the last acceptable prefix. Of the nines
    // that is 99999, as six of them pass 100000. "1e999" keeps the partner of 1, since "1e" is no
    // number and "1e9" is too large. "100001" keeps that of 10000, its first five digits.
    const std::vector<Row> rows = {
        {"1000", 1000},
        {"1e308", 1000}, // "1e3" taken, "1e30" on not
        {nines, 99999},
        {"1e999", 1},
        {"100000", 100000},
        {"100001", 10000},
    };
    // The same rows run in both directions; `mine` is the view's side for the box typed into and
    // `other` the side for the one that follows.
    for (const bool widthTyped : {true, false}) {
        forms::TextBox& typedBox = widthTyped ? w.boxWidth : w.boxHeight;
        forms::TextBox& partnerBox = widthTyped ? w.boxHeight : w.boxWidth;
        const double mine = widthTyped ? across : down, other = widthTyped ? down : across;
        for (const Row& row : rows) {
            SCOPED_TRACE((widthTyped ? "width " : "height ") + row.typed.substr(0, 12));
            apptest::typeOver(typedBox, row.typed);
            EXPECT_EQ(partnerBox.Text(), partner(row.lastTaken, mine, other));
        }
    }
}

TEST_F(ViewExport, AGridChoiceAppliesToTheExportOnly)
{
    startShown();
    // A known starting value, so that the second grid call can be recognised as the one putting it
    // back.
    mapwright::GridSetting = 0;
    mapwright::mnuExport_Click();
    frmExport->gridcombo.ListIndex(3);
    chooseFile(dir.file("grid.png"), 2);
    frmExport->OKButton.Click();
    const auto grids = apptest::callsTo("setCoordType");
    // The export sets the chosen grid, 3, and afterwards the program's own, 0; the saved setting
    // is not touched.
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].args[4], "3");
    EXPECT_EQ(grids[1].args[4], "0");
    EXPECT_EQ(mapwright::GridSetting, 0);
}

// A click on the check box's box, as the user ticks it.
void tick(forms::CheckBox& box)
{
    // A click toggles, so the box has to be clear beforehand; the check below catches one that was
    // ticked or disabled. A failed ASSERT leaves only this helper, and the calling test goes on.
    testinput::click(box, {6, box.widget()->height() / 2});
    ASSERT_EQ(box.Value(), forms::vbChecked) << box.Name();
}

TEST_F(ViewExport, TheThreeDViewClearsAndDisablesTheWorldFileAndKmz)
{
    frmMainForm* form = startShown();
    mapwright::mnuExport_Click();
    tick(frmExport->chkWorld);
    tick(frmExport->chkKMZ);
    EXPECT_TRUE(frmExport->draworderbox.Enabled());
    // The control's event handler is called directly, standing in for the control reporting a
    // change to the 3D view.
    form->GPS_setViewMode(true);
    EXPECT_EQ(frmExport->chkWorld.Value(), forms::vbUnchecked);
    EXPECT_FALSE(frmExport->chkWorld.Enabled());
    EXPECT_EQ(frmExport->chkKMZ.Value(), forms::vbUnchecked);
    EXPECT_FALSE(frmExport->chkKMZ.Enabled());
    EXPECT_FALSE(frmExport->draworderbox.Enabled());
    form->GPS_setViewMode(false);
    EXPECT_TRUE(frmExport->chkWorld.Enabled());
    EXPECT_TRUE(frmExport->chkKMZ.Enabled());
    // Going back to the flat view makes the boxes usable again but does not bring back the ticks
    // they had.
    EXPECT_EQ(frmExport->chkWorld.Value(), forms::vbUnchecked);
}

TEST_F(ViewExport, TheTiledKmzCountFollowsTheZoom)
{
    frmMainForm* form = startShown();
    mapwright::mnuExport_Click();
    ASSERT_GE(frmExport->cmbExportTile.ListCount(), 2);
    for (int i = 0; i < frmExport->cmbExportTile.ListCount(); ++i) {
        // rfind with position 0 matches only at the start, so this rejects entries beginning with
        // "Topo"; the combined set is kept out of the list too.
        EXPECT_NE(frmExport->cmbExportTile.List(i).rfind("Topo", 0), 0u);
        EXPECT_NE(frmExport->cmbExportTile.List(i), "Combo");
    }
    tick(frmExport->chkKMZ);
    // Scripted before the tick, because ticking the tile set at once asks the control for the
    // number of maps, and the label shows the answer.
    apptest::scriptAnswer("exportView", 12);
    tick(frmExport->chkExportTileSet);
    EXPECT_EQ(frmExport->numTilesLabel.Caption(), "Number of 1000x1000 maps = 12");
    EXPECT_FALSE(frmExport->boxWidth.Enabled());
    apptest::scriptAnswer("exportView", 101);
    // A zoom event makes the open window count again, which the new scripted answer of 101 makes
    // visible.
    form->GPS_updateZoom(5000);
    EXPECT_EQ(frmExport->numTilesLabel.Caption(), "Number of 1000x1000 maps = 101");
    const auto counts = apptest::callsTo("exportView");
    ASSERT_FALSE(counts.empty());
    // A call that only counts is told apart by -99 as its sixth argument.
    EXPECT_EQ(counts.back().args[5], "-99");

    // Over 100 maps: one warning, and the export goes on with the tile set.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("exportView", 101);
    apptest::scriptTextAnswer("getCustomMapsDir", "");
    chooseFile(dir.file("tiles"), 1);
    frmExport->OKButton.Click();
    ASSERT_EQ(boxes->asked().size(), 2u) << "the warning, then the failed status";
    EXPECT_NE(boxes->asked()[0].prompt.find("over 100 tiles"), std::string::npos);
    const auto exports = apptest::callsTo("exportView");
    // The control is called twice after the press, and the second call is the one that carries the
    // file. Its scripted answer is still 101, which is no success status, hence the second box.
    // With the KMZ export on, filter 1 adds ".kmz" and not ".jpg".
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(exports[1].args[0], dir.file("tiles.kmz"));
    EXPECT_NE(exports[1].args[8], "-1");
}

// The real engine renders and writes what the window asks for.
class ViewExportWithEngine : public ViewExport {
protected:
    void SetUp() override
    {
        ViewExport::SetUp();
        // Registered once the settings path exists and before a test calls start(), which loads
        // the window that hosts the control.
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        ViewExport::TearDown();
        apptest::unregisterEngineControl();
    }
    // Used in place of startShown(): there is no recording to clear here, and the loaded loop
    // gives the view a known place for the position checks.
    frmMainForm* startWithTrack()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
        return apptest::showWithBoulderLoop(form);
    }
};

// The centre's longitude and latitude in degrees, from gdalinfo's "Center (-105.27, 40.015)" of
// a geographic picture or "Center (476894.0, 4429316.1) (105d16'12.00"W, 40d 1' 2.00"N)".
std::pair<double, double> centreOf(const QString& info)
{
    // Matches only when the line ends right after the first pair, as it does for a picture in
    // degrees. A projected picture has metres there and a second pair behind them, so it falls
    // through to the next pattern.
    QRegularExpression plain(R"re(Center\s+\(\s*(-?[\d.]+),\s*(-?[\d.]+)\)\s*\n)re");
    const QRegularExpressionMatch p = plain.match(info);
    if (p.hasMatch())
        return {p.captured(1).toDouble(), p.captured(2).toDouble()};
    // The raw string needs its own delimiter, because the pattern contains a bracket followed by a
    // quote, which would end a plain one. Longitude fills groups 1 to 4 and latitude groups 5 to
    // 8.
    QRegularExpression centre(
        R"re(Center\s+\([^)]*\)\s+\(\s*(\d+)d\s*(\d+)'\s*([\d.]+)"([EW]),\s*(\d+)d\s*(\d+)'\s*([\d.]+)"([NS])\))re");
    const QRegularExpressionMatch m = centre.match(info);
    if (!m.hasMatch())
        return {999, 999};
    // Takes the number of the degrees group; minutes, seconds and hemisphere are the three after
    // it. 105d16'12.00"W becomes 105 + 16 / 60 + 12 / 3600 = 105.27 and, being west, -105.27.
    auto degrees = [&](int at) {
        const double value =
            m.captured(at).toDouble() + m.captured(at + 1).toDouble() / 60 + m.captured(at + 2).toDouble() / 3600;
        const QString hemisphere = m.captured(at + 3);
        return hemisphere == "W" || hemisphere == "S" ? -value : value;
    };
    return {degrees(1), degrees(5)};
}

TEST_F(ViewExportWithEngine, APngWithWorldAndProjectionFilesSitsWhereTheMapWas)
{
    startWithTrack();
    mapwright::mnuExport_Click();
    frmExport->chkWorld.Value(forms::vbChecked);
    chooseFile(dir.file("view"), 2);
    frmExport->OKButton.Click();
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    const std::string png = dir.file("view.png");
    QImage picture(QString::fromStdString(png));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), frmExport->origWidth);
    EXPECT_EQ(picture.height(), frmExport->origheight);
    EXPECT_TRUE(std::filesystem::exists(dir.file("view.prj")));
    EXPECT_TRUE(frmExport->ProgressBar1.Enabled());
    const std::string projection = testing_support::readFile(dir.file("view.prj"));
    EXPECT_NE(projection.find("WGS"), std::string::npos) << projection;
    EXPECT_TRUE(frmExport->cmdExplore.Enabled());

    // Only the picture is named; gdalinfo finds the world file next to it by itself, so a wrong or
    // missing one shows in the centre.
    const QString info = runExportTool("gdalinfo", {QString::fromStdString(png)});
    const auto [lon, lat] = centreOf(info);
    // The view opened on the loaded loop (40.005 to 40.025 N, 105.285 to 105.255 W).
    EXPECT_NEAR(lat, 40.015, 0.02) << info.toStdString();
    EXPECT_NEAR(lon, -105.27, 0.03) << info.toStdString();
}

// A JPEG is written by either of its endings, with the world and projection files a GIS reads
// beside it, and the window says it finished only when the picture is on disk.
TEST_F(ViewExportWithEngine, AJpegByEitherEndingIsWrittenWithItsWorldAndProjectionFiles)
{
    struct Case {
        const char* chosen;
        const char* worldFile;
    };
    // The world file's ending is the first and last letter of the picture's plus "w", with their
    // case kept: "jpeg" gives "jgw" and "JPEG" gives "JGw".
    const std::vector<Case> cases{{"view.jpeg", "view.jgw"}, {"upper.JPEG", "upper.JGw"}, {"short.jpg", "short.jgw"}};
    startWithTrack();
    for (const Case& c : cases) {
        boxes->clear();
        mapwright::mnuExport_Click();
        // The click ticks the box only if it starts out clear, which is why the window is unloaded
        // at the end of each round.
        clickBox(frmExport->chkWorld);
        ASSERT_EQ(frmExport->chkWorld.Value(), forms::vbChecked) << c.chosen;
        const std::string picture = dir.file(c.chosen);
        chooseFile(picture, 1);
        testinput::click(frmExport->OKButton.widget());
        EXPECT_TRUE(boxes->asked().empty()) << c.chosen << ": " << boxes->asked().at(0).prompt;
        EXPECT_EQ(frmExport->exportStatus.Text(), "Exporting finished.") << c.chosen;
        const QImage written(QString::fromStdString(picture), "JPEG");
        ASSERT_FALSE(written.isNull()) << c.chosen << " is no JPEG";
        EXPECT_EQ(written.width(), frmExport->origWidth) << c.chosen;
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.worldFile))) << c.worldFile;
        // The projection file takes the picture's name without its ending and a lower-case ".prj",
        // also for "upper.JPEG".
        const std::string stem = std::filesystem::path(picture).stem().string();
        EXPECT_NE(testing_support::readFile(dir.file(stem + ".prj")).find("WGS"), std::string::npos) << c.chosen;
        const QString info = runExportTool("gdalinfo", {QString::fromStdString(picture)});
        const auto [lon, lat] = centreOf(info);
        EXPECT_NEAR(lat, 40.015, 0.02) << c.chosen << "\n" << info.toStdString();
        EXPECT_NEAR(lon, -105.27, 0.03) << c.chosen << "\n" << info.toStdString();
        forms::Unload(*frmExport);
    }
}

// An export the system refuses says why, as the system told it.
TEST_F(ViewExportWithEngine, AFailedExportNamesItsCause)
{
    startWithTrack();
    const std::string aFile = dir.file("notes.txt");
    testing_support::writeFile(aFile, "a file, not a folder\n");
    mapwright::mnuExport_Click();
    // The path goes through a regular file as if it were a folder, so the system refuses to create
    // the picture whoever runs the test, and the reason is predictable.
    chooseFile(aFile + "/view.png", 2);
    frmExport->OKButton.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error writing to \"" + aFile + "/view.png\": Not a directory");
    EXPECT_EQ(testing_support::readFile(aFile), "a file, not a folder\n");
}

// A tiled KMZ the system refuses says why too.
TEST_F(ViewExportWithEngine, ATiledKmzThatCannotBeWrittenNamesItsCause)
{
    startWithTrack();
    const std::string aFile = dir.file("notes.txt");
    testing_support::writeFile(aFile, "a file, not a folder\n");
    mapwright::mnuExport_Click();
    tick(frmExport->chkKMZ);
    tick(frmExport->chkExportTileSet);
    chooseFile(aFile + "/tiles.kmz", 1);
    testinput::click(frmExport->OKButton.widget());
    ASSERT_FALSE(boxes->asked().empty());
    // Other boxes may come before it, so the last one is the one compared.
    EXPECT_EQ(boxes->asked().back().prompt, "Error writing to \"" + aFile + "/tiles.kmz\": Not a directory");
    EXPECT_EQ(frmExport->exportStatus.Text(), "Export failed: the KMZ could not be written.");
    EXPECT_EQ(testing_support::readFile(aFile), "a file, not a folder\n");
}

TEST_F(ViewExportWithEngine, AKmzPassesUnzipAndOpensInGdal)
{
    startWithTrack();
    mapwright::mnuExport_Click();
    // The KMZ box is not ticked here; the KMZ is asked for through the save dialog alone, by its
    // fourth filter and the file's ending.
    chooseFile(dir.file("overlay.kmz"), 4);
    frmExport->OKButton.Click();
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    const QString kmz = QString::fromStdString(dir.file("overlay.kmz"));
    // Starts at -1 so that a status which was never filled in cannot pass for success.
    int unzipStatus = -1;
    // With -t unzip reads each member and checks it against its stored checksum without writing
    // anything.
    const QString listing = runExportTool("unzip", {"-t", kmz}, &unzipStatus);
    EXPECT_EQ(unzipStatus, 0) << listing.toStdString();
    EXPECT_TRUE(listing.contains("No errors detected")) << listing.toStdString();
    // The picture's member sits in the folder the overlay's link names, with a "/" separator.
    EXPECT_TRUE(listing.contains("files/MWmap.jpg")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("\\")) << listing.toStdString();
    int gdalStatus = -1;
    const QString info = runExportTool("gdalinfo", {kmz}, &gdalStatus);
    EXPECT_EQ(gdalStatus, 0) << info.toStdString();
    const auto [lon, lat] = centreOf(info);
    EXPECT_NEAR(lat, 40.015, 0.02) << info.toStdString();
    EXPECT_NEAR(lon, -105.27, 0.03) << info.toStdString();
}

// Downloading is on and every tile request meets a closed port: the tiled KMZ ends with a box that
// says the map server cannot be reached, not that downloading is off, and the window's status
// does not call the export that wrote nothing finished.
TEST_F(ViewExportWithEngine, ATiledKmzWhoseTilesCannotBeReachedSaysSoAndIsNotCalledFinished)
{
    // The engine's settings as registered (every request through a proxy on a closed port), with
    // downloading on.
    testing_support::writeFile(
        iniPath, "[Map State]\r\nDownloading=1\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    // Starts only after the settings are written, because the program takes them over at its
    // start; the next line makes sure that it did.
    startWithTrack();
    ASSERT_TRUE(mapwright::Downloading);
    mapwright::mnuExport_Click();
    tick(frmExport->chkKMZ);
    tick(frmExport->chkExportTileSet);
    const std::string path = dir.file("tiles.kmz");
    chooseFile(path, 1);
    testinput::click(frmExport->OKButton.widget());
    ASSERT_FALSE(boxes->asked().empty());
    const std::string said = boxes->asked().back().prompt;
    EXPECT_EQ(said.find("map downloading is disabled"), std::string::npos) << said;
    EXPECT_NE(said.find("the map server cannot be reached"), std::string::npos) << said;
    EXPECT_EQ(frmExport->exportStatus.Text(), "Export failed: map tiles are missing.");
    // No KMZ may be left behind that looks like a result.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace

namespace {

// What a window's settings change in the map: the same view exported before and after.
class SettingsInThePicture : public ViewExportWithEngine {
protected:
    // Exports the view at its own size, asked for with zeros, and reads the PNG back. A failed
    // export is reported but does not stop here; the caller has to check for a null image.
    QImage exportedView(const std::string& name)
    {
        const std::string path = dir.file(name + ".png");
        const double status = mapwright::CallControl("exportView",
            {mapwright::TextArg(path), mapwright::I4Arg(0), mapwright::I4Arg(0), mapwright::I4Arg(0),
                mapwright::I4Arg(0), mapwright::I2Arg(-1), mapwright::I4Arg(0), mapwright::I4Arg(0),
                mapwright::I4Arg(-1), mapwright::I4Arg(0)});
        EXPECT_EQ(status, 0);
        const char* keep = std::getenv("MW_SCREENSHOT_DIR");
        if (keep)
            std::filesystem::copy_file(
                path, std::string(keep) + "/" + name + ".png", std::filesystem::copy_options::overwrite_existing);
        return QImage(QString::fromStdString(path));
    }
    // Counts over the area both pictures share, so pictures of different sizes, or a null one,
    // would give a low count instead of an error. Callers check the sizes first.
    static int differingPixels(const QImage& a, const QImage& b)
    {
        int differing = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        return differing;
    }
};

TEST_F(SettingsInThePicture, TheReliefWindowsDarknessReachesTheMap)
{
    startWithTrack();
    mapwright::frmRelief->Show();
    // Relief is on before the first export, so the darkness is the only setting that differs
    // between the two pictures.
    mapwright::frmRelief->cmdReliefOn.Click();
    const QImage before = exportedView("relief_light");
    mapwright::frmRelief->alphaSlider.Value(60);
    const QImage after = exportedView("relief_dark");
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    // More than a quarter of the pixels has to change, for example over 120000 of 800 x 600, so a
    // few altered spots are not enough.
    EXPECT_GT(differingPixels(before, after), before.width() * before.height() / 4);
    // The fixture's TearDown unloads only the export window, so this one is closed here.
    forms::Unload(*mapwright::frmRelief);
}

} // namespace
