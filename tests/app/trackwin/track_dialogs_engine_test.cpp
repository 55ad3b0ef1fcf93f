// The spline dialog and the waypoint dialog driving the real engine: a track simplified to N
// points has N, a split gives pieces of the chosen size with the remainder last, each piece goes
// by one number in the map's labels, its menu and what its Delete removes, and a waypoint typed in
// UTM lands where PROJ's cs2cs puts that position.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "platform/port/safe_file.h"
#include "platform/win/messages.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/screen_mapping.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/popup_menu.h"
#include "tests/app/support/proj_reference.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"
#include "tests/support/without_permission_override.h"

#include "app/files/tool_windows.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/status_line.h"
#include "app/text/text_style.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/wp_dialog.h"

namespace {

using namespace mapwright;

// The fixture loop has one track of 120 points.
constexpr int kLoopPoints = 120;

struct Place {
    double lat = 0, lon = 0;
};

// The first point of each track of a GPX file, as an XML reader finds them.
std::vector<Place> firstPointsOfTracks(const std::string& path)
{
    std::vector<Place> firsts;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&file);
    bool wanted = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"trk") {
            wanted = true;
        } else if (wanted && xml.name() == u"trkpt") {
            firsts.push_back({xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble()});
            wanted = false;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return firsts;
}

class TrackDialogsWithTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
    }
    void TearDown() override
    {
        LoadedFilesOnEngine::TearDown();
        LastWaypointFile.clear();
    }

    frmMainForm* startWithTrack()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        EXPECT_EQ(mapwright::CallControl("addTrack", {TextArg(track), I2Arg(0), I2Arg(0)}), 0);
        return form;
    }

    // The point count of every track of the file, in file order.
    std::vector<int> trackSizes(frmMainForm* form)
    {
        std::vector<int> sizes;
        form->events().replace(ControlEvent::returnTracks, [&](const EventArgs& a) { sizes.push_back(a.i4(2)); });
        mapwright::CallControl("getLayerProps", {TextArg(track), I2Arg(1)});
        return sizes;
    }

    std::string track = dir.file("loop.gpx");
};

TEST_F(TrackDialogsWithTheEngine, SimplifyingToNPointsLeavesNPoints)
{
    frmMainForm* form = startWithTrack();
    ASSERT_EQ(trackSizes(form), std::vector<int>{kLoopPoints});
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSplineForm& dialog = *frmSpline;
    dialog.simpbox.Text("37");
    dialog.cmdOK_Click();
    EXPECT_FALSE(forms::IsFormLoaded(frmSpline));
    EXPECT_EQ(trackSizes(form), std::vector<int>{37});
    EXPECT_TRUE(boxes->asked().empty());
}

TEST_F(TrackDialogsWithTheEngine, ASplitGivesPiecesOfTheChosenSizeWithTheRemainderLast)
{
    frmMainForm* form = startWithTrack();
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSplineForm& dialog = *frmSpline;
    dialog.optsplit.Value(true);
    dialog.splitbox.Text("50");
    dialog.cmdOK_Click();
    EXPECT_EQ(trackSizes(form), (std::vector<int>{50, 50, 20}));
}

TEST_F(TrackDialogsWithTheEngine, EachPieceOfASplitGoesByOneNumberInItsLabelItsMenuAndItsDelete)
{
    frmMainForm* form = startWithTrack();
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSpline->optsplit.Value(true);
    frmSpline->splitbox.Text("30");
    frmSpline->cmdOK_Click();
    QCoreApplication::processEvents();

    std::vector<Place> pieces;
    int x = 0, y = 0;
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        ASSERT_EQ(terrakit::layers.size(), 1u);
        const terrakit::Layer& layer = terrakit::layers[0];
        ASSERT_EQ(layer.tracks.size(), 4u);
        for (size_t i = 0; i < layer.tracks.size(); ++i) {
            EXPECT_EQ(terrakit::trackNameText(layer, i), "Track #" + std::to_string(i + 1) + " - loop.gpx");
            const terrakit::TrackPoint& first = layer.tracks[i].list.points.front();
            pieces.push_back({first.lat, first.lon});
        }
        // The middle point of the piece labelled "Track #2".
        const auto& points = layer.tracks[1].list.points;
        terrakit::worldToScreen(x, y, points[points.size() / 2]);
    }

    const std::vector<std::string> menu = apptest::menuShownFor(
        [&] {
            const win::LPARAM at = (static_cast<win::LPARAM>(y) << 16) | static_cast<win::LPARAM>(x & 0xFFFF);
            win::SendMessage(form->GPS.controlWindow(), win::WM_RBUTTONDOWN, 0, at);
            win::SendMessage(form->GPS.controlWindow(), win::WM_RBUTTONUP, 0, at);
        },
        "Delete Track");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], "Track #2 from \"loop.gpx\"");

    ASSERT_EQ(SaveFileSaying(track), 0);
    const std::vector<Place> saved = firstPointsOfTracks(track);
    ASSERT_EQ(saved.size(), 3u) << "one piece went";
    const size_t kept[] = {0, 2, 3};
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE("saved track " + std::to_string(i));
        EXPECT_NEAR(saved[i].lat, pieces[kept[i]].lat, 1e-6);
        EXPECT_NEAR(saved[i].lon, pieces[kept[i]].lon, 1e-6);
    }
}

TEST_F(TrackDialogsWithTheEngine, SplitPiecesCarryTheElevationsAndTimesOfTheirPoints)
{
    frmMainForm* form = startWithTrack();
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSpline->optsplit.Value(true);
    frmSpline->splitbox.Text("50");
    frmSpline->cmdOK_Click();

    struct Listed {
        double climb;
        std::string time;
    };
    std::vector<Listed> listed;
    form->events().replace(ControlEvent::returnTracks, [&](const EventArgs& a) {
        listed.push_back({a.number(5), a.text(8)});
    });
    mapwright::CallControl("getLayerProps", {TextArg(track), I2Arg(1)});
    ASSERT_EQ(listed.size(), 3u);
    for (const Listed& piece : listed) {
        EXPECT_GT(piece.climb, 0) << "the advanced track tools list the piece with elevation data";
        EXPECT_FALSE(piece.time.empty());
    }
    const std::string saved = dir.file("pieces.gpx");
    ASSERT_EQ(mapwright::CallControl("saveLayer", {TextArg(track), TextArg(saved)}), 0);
    EXPECT_EQ(apptest::readSavedGpx(saved).tracks,
        (std::vector<apptest::SavedTrack>{{50, 50, 50}, {50, 50, 50}, {20, 20, 20}}));
}

// Dialogs closed without a change leave the file as loaded: Exit has nothing to ask about.
TEST_F(TrackDialogsWithTheEngine, DialogsClosedWithoutAChangeLeaveTheFileUnmodified)
{
    frmMainForm* form = startWithTrack();
    const int record = FindLayerIndex(track);
    ASSERT_NE(record, -1);
    ASSERT_FALSE(Layers[static_cast<size_t>(record)].Modified);

    RequestTrackProperties(track, 0);
    ASSERT_TRUE(forms::IsFormLoaded(frmEditTrack));
    frmEditTrack->OKButton.Click();
    EXPECT_FALSE(Layers[static_cast<size_t>(record)].Modified) << "Track Properties > OK with nothing changed";

    // The opener's preview runs at once; Cancel throws it away.
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSpline->simpbox.Text("37");
    // Enter typed into the box of the dialog in front applies the box, and no OK with it.
    frmSpline->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmSpline->window()));
    testinput::click(frmSpline->simpbox.widget());
    QTest::keyClick(frmSpline->window()->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(forms::IsFormLoaded(frmSpline));
    frmSpline->cmdCancle.Click();
    EXPECT_FALSE(Layers[static_cast<size_t>(record)].Modified) << "a simplify preview, then Cancel";

    const std::string saved = dir.file("untouched.gpx");
    ASSERT_EQ(mapwright::CallControl("saveLayer", {TextArg(track), TextArg(saved)}), 0);
    EXPECT_EQ(apptest::readSavedGpx(saved).tracks,
        (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));

    // The dialog switched track shading off: the Toggles menu says so too.
    MainMenus& menus = form->menus();
    EXPECT_EQ(menus.ToolbarSelectShow.Buttons(kToggleShading).Value(), forms::tbrUnpressed);
    EXPECT_TRUE(menus(MenuId::mnuShade, 0).Checked()) << "\"Shading OFF\" is ticked";
    EXPECT_FALSE(menus(MenuId::mnuShade, 1).Checked());
}

TEST_F(TrackDialogsWithTheEngine, CancelLeavesTheTrackAsItWas)
{
    frmMainForm* form = startWithTrack();
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSplineForm& dialog = *frmSpline;
    dialog.optSpline.Value(true);
    dialog.cmdCancle.Click();
    EXPECT_EQ(trackSizes(form), std::vector<int>{kLoopPoints});
}

TEST_F(TrackDialogsWithTheEngine, ASliderMovedWhileAPreviewRunsIsPreviewedAfterItNotInsideIt)
{
    // A loop of about 2,500 points, so that simplifying it reports progress (every 500 points).
    QProcess gpsbabel;
    gpsbabel.start("gpsbabel",
        {"-i", "gpx", "-f", QString::fromStdString(track), "-x", "interpolate,distance=0.003k", "-o", "gpx", "-F",
            QString::fromStdString(track)});
    if (!gpsbabel.waitForFinished(60000) || gpsbabel.exitCode() != 0)
        GTEST_SKIP() << "gpsbabel is not installed";
    frmMainForm* form = startWithTrack();
    const std::vector<int> sizes = trackSizes(form);
    ASSERT_EQ(sizes.size(), 1u);
    const int points = sizes[0];
    ASSERT_GT(points, 2000);
    // Each progress report lets the window answer, as the main window's status handler does; the
    // user moves the slider during the first one.
    std::vector<int> totals;
    form->events().replace(ControlEvent::updateStatusBar, [&](const EventArgs& a) {
        int removed = 0, total = 0;
        if (std::sscanf(a.text(0).c_str(), "---Simplify: %d of %d removed.", &removed, &total) == 2) {
            totals.push_back(total);
            forms::DoEvents();
        }
    });
    QTimer::singleShot(0, [] { frmSpline->numsimplify.Value(1000); });
    OpenSplineDialog(track, 0, points);

    // The opener's preview to 500 points runs to its end before the one to 1000 starts.
    ASSERT_FALSE(totals.empty());
    const int toFiveHundred = points - 500, toOneThousand = points - 1000;
    std::vector<int> runs;
    for (int total : totals)
        if (runs.empty() || runs.back() != total)
            runs.push_back(total);
    EXPECT_EQ(runs, (std::vector<int>{toFiveHundred, toOneThousand}));
    EXPECT_EQ(frmSpline->simpbox.Text(), "1000");
    frmSpline->cmdCancle.Click();
    EXPECT_EQ(trackSizes(form), std::vector<int>{points});
}

// A long action of Advanced Track Tools that ends short leaves no line of its progress on the
// status bar: an elevation assignment without elevation data (downloading is off and no tile is
// stored), and a simplification whose window is closed while it runs, which removes nothing.
TEST_F(TrackDialogsWithTheEngine, AnActionOfTheAdvancedToolsThatEndsShortLeavesNoProgressLine)
{
    frmMainForm* form = startWithTrack();
    form->Show();
    struct Action {
        const char* what;
        int entry;         // of the action list, from 0
        const char* value; // typed into the value box, when the action takes one
        bool closeWhileRunning;
    };
    for (const Action& action : {Action{"elevations with none to be had", 5, nullptr, false},
             Action{"a simplification closed while it runs", 2, "10", true}}) {
        SCOPED_TRACE(action.what);
        form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
        ASSERT_TRUE(forms::IsFormLoaded(frmAdvancedTrack));
        frmAdvancedTrackForm& tools = *frmAdvancedTrack;
        for (int down = 0; down < action.entry; ++down)
            QTest::keyClick(tools.typecombo.widget(), Qt::Key_Down);
        ASSERT_EQ(tools.typecombo.ListIndex(), action.entry);
        if (action.value)
            apptest::typeOver(tools.distbox, action.value);
        // The window's close box, pressed as soon as the status bar shows the run's progress.
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (form->StatusBar1.SimpleText().rfind("---", 0) != 0 || !forms::IsFormLoaded(frmAdvancedTrack))
                return;
            closer.stop();
            frmAdvancedTrack->window()->close();
        });
        if (action.closeWhileRunning)
            closer.start();
        testinput::click(tools.cmdProceed.widget());
        forms_test::pumpFor(20);
        if (action.closeWhileRunning)
            EXPECT_FALSE(forms::IsFormLoaded(frmAdvancedTrack)) << "closed while it ran";
        else
            EXPECT_FALSE(boxes->asked().empty()) << "the missing elevations are told";
        // The run is over: no line says it goes on. (A pointer moving over the map would write
        // its elevation there; this one stays still.)
        EXPECT_NE(form->StatusBar1.SimpleText().rfind("---", 0), 0u) << form->StatusBar1.SimpleText();
        if (forms::IsFormLoaded(frmAdvancedTrack))
            forms::Unload(*frmAdvancedTrack);
    }
    EXPECT_EQ(trackSizes(form), std::vector<int>{kLoopPoints}) << "nothing was removed";
}

TEST_F(TrackDialogsWithTheEngine, AWaypointTypedInUtmLandsWhereProjPutsIt)
{
    startWithTrack();
    CoordinateType = 0;
    SavedCoordinateType = 0;
    SendCoordinateType();
    OpenWaypointDialog(WaypointRequest{});
    WPDialogForm& dialog = *WPDialog;
    dialog.LayerCombo.ListIndex(1);
    dialog.NameBox.Text("Typed");
    dialog.YBox.Text("476543.21 4429876.54");
    dialog.ZoneBox.Text("13");
    dialog.OKButton.Click();
    ASSERT_FALSE(forms::IsFormLoaded(WPDialog)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);

    const std::string saved = dir.file("saved.gpx");
    mapwright::CallControl("saveLayer", {TextArg(track), TextArg(saved)});
    const std::string gpx = testing_support::readFile(saved);
    const QRegularExpression wpt("<wpt lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\">\\s*(?:<ele>[^<]*</ele>\\s*)?"
                                 "(?:<time>[^<]*</time>\\s*)?<name>Typed</name>");
    const QRegularExpressionMatch m = wpt.match(QString::fromStdString(gpx));
    ASSERT_TRUE(m.hasMatch()) << gpx.substr(0, 2000);
    const auto [lon, lat] = apptest::projLongitudeLatitude(476543.21, 4429876.54, 13);
    ASSERT_NE(lon, 0) << "cs2cs answered";
    // The file keeps six decimals (half of 1e-6 degrees is about 5 cm here); the conversion itself
    // adds no more than a centimetre.
    constexpr double kSavedPrecision = 6e-7;
    EXPECT_NEAR(m.captured(1).toDouble(), lat, kSavedPrecision);
    EXPECT_NEAR(m.captured(2).toDouble(), lon, kSavedPrecision);
}

// A new empty file that cannot be written, from File > New or for a new waypoint, is said with the
// system's reason and nothing is listed for it: a read-only file the user agreed to replace (as
// root, this thread gives up its override of the permissions) keeps what it holds, a disk that
// fills leaves no file. The waypoint's dialog stays open with the waypoint, for another file.
TEST_F(TrackDialogsWithTheEngine, ANewFileThatCannotBeWrittenIsSaidWithItsReasonAndNotListed)
{
    frmMainForm* form = startWithTrack();
    CoordinateType = 0;
    SavedCoordinateType = 0;
    SendCoordinateType();
    const std::string kept = "the user's own file";
    const auto newFile = [&] { form->menus()[MenuId::mnuNew].action()->trigger(); };
    const auto newWaypointFile = [&] {
        OpenWaypointDialog(WaypointRequest{});
        WPDialogForm& dialog = *WPDialog;
        dialog.LayerCombo.ListIndex(0);
        ASSERT_EQ(dialog.LayerCombo.Text(), kNewFileEntry);
        dialog.NameBox.Text("Spring");
        dialog.YBox.Text("476543.21 4429876.54");
        dialog.ZoneBox.Text("13");
        QTest::mouseClick(dialog.OKButton.widget(), Qt::LeftButton);
    };
    const auto readOnly = [](const std::string& path) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    };
    const auto fullDisk = [](const std::string&) { port::SafeFileWriter::injectFailureAfterBytes(0); };
    struct Case {
        const char* what;
        std::string path;
        bool exists;
        std::function<void(const std::string&)> failure;
        std::function<void()> ask;
        bool dialogStays;
        std::string reason;
    };
    const Case cases[] = {
        {"File > New over a read-only file", dir.file("readonly-new.gpx"), true, readOnly, newFile, false,
            "the file is read-only: Permission denied"},
        {"File > New on a full disk", dir.file("full-new.gpx"), false, fullDisk, newFile, false,
            "No space left on device"},
        {"a new waypoint file over a read-only file", dir.file("readonly-marks.gpx"), true, readOnly, newWaypointFile,
            true, "the file is read-only: Permission denied"},
        {"a new waypoint file on a full disk", dir.file("full-marks.gpx"), false, fullDisk, newWaypointFile, true,
            "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists)
            testing_support::writeFile(c.path, kept);
        boxes->clear();
        dialogs->files.push_back(forms::FileAnswer{{c.path}, 1});
        c.failure(c.path);
        {
            testing_support::WithoutPermissionOverride unprivileged;
            c.ask();
        }
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        std::vector<std::string> asked;
        for (const auto& box : boxes->asked())
            asked.push_back(box.prompt);
        std::vector<std::string> expected;
        if (c.exists)
            expected.push_back(
                std::filesystem::path(c.path).filename().string() + " already exists.\r\nDo you want to replace it?");
        expected.push_back("Error writing to \"" + c.path + "\": " + c.reason);
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(FindLayerIndex(c.path), -1);
        EXPECT_EQ(form->activeTracks.ListItems.Count(), 1)
            << "listed: " << form->activeTracks.ListItems(form->activeTracks.ListItems.Count()).Key();
        if (c.exists)
            EXPECT_EQ(testing_support::readFile(c.path), kept);
        else
            EXPECT_FALSE(std::filesystem::exists(c.path));
        EXPECT_EQ(forms::IsFormLoaded(WPDialog), c.dialogStays);
        if (forms::IsFormLoaded(WPDialog)) {
            EXPECT_EQ(WPDialog->NameBox.Text(), "Spring");
            forms::Unload(*WPDialog);
        }
    }
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{}) << "copies left behind";
}

} // namespace
