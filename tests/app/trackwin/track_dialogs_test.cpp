// The waypoint, track property, go-to, active-contour, spline and advanced track tool dialogs
// against the recording control: the exact calls each sends, from its menu or the control's
// request.
#include <QImage>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/modal_answer.h"
#include "tests/support/user_input.h"

#include "app/files/layer_list.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/wp_dialog.h"

namespace {

using apptest::bstr;
using apptest::callsTo;
using apptest::raise;
using apptest::recordedCalls;
using apptest::reportFile;
using namespace mapwright;

// Event numbers the tests raise as if the control had sent them. A menu entry or button makes the
// application call the control, the recording control notes the call, and the test raises the
// matching event itself to deliver the reply. The dialog fills from the event's values, the test
// edits it and presses OK or Cancel, and the recorded calls are compared word for word. Because
// nothing replies by itself, a dialog that waits for an event stays unfilled until the test raises
// it.
constexpr int kRequestWPDialogEvent = 21;
constexpr int kReturnTrackPropEvent = 8;
constexpr int kReturnTracksEvent = 49;

// Gives the arguments of the nth recorded call to a member, counted from 0 since the last reset. A
// call that was not made gives an empty list, so a comparison of whole lists fails cleanly, but
// indexing the result, as in args(...)[0], needs the call to have happened.
std::vector<std::string> args(const std::string& member, size_t nth = 0)
{
    const std::vector<apptest::RecordedCall> calls = callsTo(member);
    return nth < calls.size() ? calls[nth].args : std::vector<std::string>{};
}

// Raises the event with its thirteen values in the order the dialog expects. An elevation of -1
// means none. An empty file opens the dialog for adding a waypoint, while a file name opens it for
// editing one in that file. The fixed comment, description, type and link texts let a test see
// which of them are sent on.
void requestWaypoint(double easting, double northing, double ele, int zone, const std::string& name = "",
    const std::string& file = "", const std::string& symbol = "Waypoint")
{
    raise(kRequestWPDialogEvent,
        {com::Variant::fromR8(easting), com::Variant::fromR8(northing), com::Variant::fromR8(ele),
            com::Variant::fromI2(static_cast<int16_t>(zone)), bstr(name), bstr("a comment"), bstr("a description"),
            bstr("a type"), bstr("http://example.org/"), bstr("link"), bstr(symbol), bstr("2010-07-04 10:00"),
            bstr(file)});
}

// Fixture for all the tests here. The dialogs find their target through process-wide variables
// that the menus' right click would normally set, so the tests set them directly.
class TrackDialogs : public apptest::LoadedFiles {
protected:
    // These variables outlive a test, so a file or track left in them would become the target of
    // the next test's menu action.
    void TearDown() override
    {
        apptest::LoadedFiles::TearDown();
        LastWaypointFile.clear();
        RightClickLayer.clear();
        RightClickTrack = 0;
        RightClickSegment = 0;
        SelectedLayerKey.clear();
    }
    // The recording is cleared after the file is reported, so the calls made by starting and
    // loading are not counted. The returned main form is where a test finds the menus.
    frmMainForm* startWithFile()
    {
        frmMainForm* form = start();
        reportFile(file);
        apptest::resetRecordingControl();
        return form;
    }
    // Sets the form in use and the saved one together, so a test begins with no temporary switch
    // pending. The go-to test relies on this when it expects type 2 to come back.
    void useCoordinateType(int16_t type)
    {
        CoordinateType = type;
        SavedCoordinateType = type;
    }
    // Text of the latest message box, or an empty string when none was shown, which makes it
    // usable in failure messages as well.
    std::string lastPrompt() const { return boxes->asked().empty() ? std::string() : boxes->asked().back().prompt; }

    // Serves as the layer's key in the calls. The tests only report this path to the application
    // and never write a file there.
    const std::string file = "/t/Ride.gpx";
};

// One row of typed text and the first four arguments it must produce. With units 0 the elevation
// is typed in feet, with 1 in metres.
struct TypedPositionCase {
    int16_t coordinateType;
    int16_t units;
    std::string pair;
    std::string zone;
    std::string elevation;
    std::vector<std::string> position; // easting, northing, ele, zone as the control receives them
};

TEST_F(TrackDialogs, ATypedPositionReachesTheControlInItsOwnOrderInEveryForm)
{
    // The two escaped bytes are the degree sign in UTF-8. The space after each sign also ends the
    // hex escape, which would otherwise swallow the digits that follow.
    const std::string dms = "42\xC2\xB0 30' 36\" N 112\xC2\xB0 15' 0\" W";
    // Latitude is typed first but longitude is sent first, while the pair of type 0 keeps its
    // order. For example 42 30 N gives 42 + 30/60 = 42.5, 112 15 W gives -112.25, and 36 seconds
    // add 0.01 to make 42.51. In feet, 328 / 3.28 = 100 metres. An empty elevation is sent as -1
    // and an empty zone as 0.
    const TypedPositionCase cases[] = {
        {0, 1, "423333.12 4522232.50", "12", "", {"423333.12", "4522232.5", "-1", "12"}},
        {0, 0, "500001 0", "31", "328", {"500001", "0", "100", "31"}},
        {1, 1, "42.5 -112.25", "", "100", {"-112.25", "42.5", "100", "0"}},
        {2, 1, "42 30 N 112 15 W", "", "", {"-112.25", "42.5", "-1", "0"}},
        {3, 1, dms, "", "12.5", {"-112.25", "42.51", "12.5", "0"}},
        {4, 0, "-33.5 151.25", "", "", {"151.25", "-33.5", "-1", "0"}},
    };
    startWithFile();
    for (const TypedPositionCase& c : cases) {
        SCOPED_TRACE(c.pair);
        useCoordinateType(c.coordinateType);
        Units = c.units;
        apptest::resetRecordingControl();
        // No file is named, so the dialog opens for adding. The position given here is overwritten
        // by the typed one below.
        requestWaypoint(0, 0, -1, 0);
        WPDialogForm& dialog = *WPDialog;
        ASSERT_TRUE(dialog.Visible());
        EXPECT_EQ(dialog.Label1.Caption(), "Add Waypoint");
        // Entry 0 is the one for a new file, so entry 1 is the loaded file and OK needs no save
        // dialog.
        dialog.LayerCombo.ListIndex(1);
        dialog.NameBox.Text("Typed");
        dialog.YBox.Text(c.pair);
        dialog.ZoneBox.Text(c.zone);
        dialog.EleBox.Text(c.elevation);
        dialog.OKButton.Click();
        std::vector<std::string> expected = c.position;
        // Only the name, the comment and the symbol travel with a new waypoint. The description,
        // type and two link values delivered by the event are sent empty.
        for (const char* text : {"Typed", "a comment", "", "", "", "", "Waypoint"})
            expected.push_back(text);
        expected.push_back(file);
        // The last argument names the waypoint to replace, and -1 means that none is replaced.
        expected.push_back("-1");
        EXPECT_EQ(args("addWayPoint"), expected);
        // The dialog unloads itself only after a successful OK. If it is still loaded, the prompt
        // printed here tells why it refused.
        EXPECT_FALSE(forms::IsFormLoaded(WPDialog)) << lastPrompt();
    }
    EXPECT_EQ(LastWaypointFile, file);
}

// Pressing OK without touching the position must not round it: all nine decimals come back as they
// were delivered.
TEST_F(TrackDialogs, TheUnchangedLatitudeLongitudeSendsTheDeliveredValues)
{
    startWithFile();
    useCoordinateType(1);
    requestWaypoint(-112.123456789, 42.987654321, 100, 0, "Summit", file);
    WPDialogForm& dialog = *WPDialog;
    // The raised event names no waypoint, and an edit without a target is refused, so the test
    // supplies the number that the edit menu would have stored.
    dialog.StaticRightClick_track = 4;
    dialog.OKButton.Click();
    const std::vector<std::string> sent = args("addWayPoint");
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent[0], "-112.123456789");
    EXPECT_EQ(sent[1], "42.987654321");
    EXPECT_EQ(sent[12], "4") << "an edit replaces the waypoint it names";
}

// The engine keeps a waypoint's elevation as a float and sends it widened to a double: the box
// shows the float's own text in the user's syntax, and OK sends back the float it was.
TEST_F(TrackDialogs, TheElevationShowsTheStoredFloatWithoutNoise)
{
    // The nearest float to 78.6 widens to about 78.59999847, which is the noise that must not
    // show. In feet the box holds 78.6 * 3.28 = 257.808, and OK must divide back to the same
    // float.
    const struct {
        const char* name;
        int16_t units;
        const char* locale;
        float elevation;
        const char* shown;
    } rows[] = {
        {"metres", 1, "C", 78.6f, "78.6"},
        {"metres, decimal comma", 1, "de_DE", 78.6f, "78,6"},
        {"feet", 0, "C", 78.6f, "257.808"},
        {"below the sea", 1, "C", -12.3f, "-12.3"},
        {"whole metres", 1, "C", 1411, "1411"},
    };
    startWithFile();
    useCoordinateType(0);
    for (const auto& row : rows) {
        // The default locale decides the decimal sign the box shows and reads, so it has to be set
        // before the event fills the dialog.
        QLocale::setDefault(QLocale(row.locale));
        Units = row.units;
        apptest::resetRecordingControl();
        requestWaypoint(423333.12, 4522232.5, static_cast<double>(row.elevation), 12, "Mill", file);
        WPDialogForm& dialog = *WPDialog;
        EXPECT_EQ(dialog.EleBox.Text(), row.shown) << row.name;
        dialog.StaticRightClick_track = 4;
        dialog.OKButton.Click();
        const std::vector<std::string> sent = args("addWayPoint");
        ASSERT_EQ(sent.size(), 13u) << row.name;
        // Compared as floats, because the text sent need not be the exact widened double as long
        // as it rounds to the stored float.
        EXPECT_EQ(static_cast<float>(std::stod(sent[2])), row.elevation) << row.name << ": " << sent[2];
        forms::Unload(dialog);
    }
    // The default locale and the units belong to the whole process, so they are put back for the
    // tests that follow.
    QLocale::setDefault(QLocale::c());
    Units = 0;
}

// Guards against a stale target: if the number kept from the earlier menu edit survived the second
// event, OK would overwrite waypoint 3 with the data of another one.
TEST_F(TrackDialogs, AnEditTheControlStartedOnItsOwnReplacesNoWaypoint)
{
    frmMainForm* form = startWithFile();
    useCoordinateType(0);
    // An earlier edit from the menu named waypoint 3; the information tool's event names none.
    RightClickLayer = file;
    RightClickTrack = 3;
    // The menu entry asks the control for the waypoint and stores its number in the dialog at
    // once, before any event arrives.
    form->menus()[MenuId::mnuEditWp].action()->trigger();
    EXPECT_EQ(args("requestWPDialog"), (std::vector<std::string>{file, "3"}));
    EXPECT_EQ(WPDialog->StaticRightClick_track, 3);
    // Comes without a menu action before it, so the stored 3 must be dropped for
    // kNoWaypointTarget.
    requestWaypoint(423333.12, 4522232.5, 10, 12, "Clicked", file);
    WPDialogForm& dialog = *WPDialog;
    EXPECT_EQ(dialog.Label1.Caption(), "Edit WayPoint");
    // An edited waypoint stays in its file, so the file list is locked.
    EXPECT_FALSE(dialog.LayerCombo.Enabled());
    EXPECT_EQ(dialog.StaticRightClick_track, kNoWaypointTarget);
    dialog.OKButton.Click();
    // With no target the dialog cannot tell which waypoint to replace. It explains this in a box,
    // sends nothing and stays open so that the typed text is not lost.
    EXPECT_TRUE(callsTo("addWayPoint").empty());
    EXPECT_NE(lastPrompt().find("cannot be changed here"), std::string::npos) << lastPrompt();
    EXPECT_TRUE(dialog.Visible());
}

// Checks the order of the steps behind OK: read the position, choose the file, refuse a loaded
// one, and only then create the layer and add the waypoint. Each failure leaves the dialog open
// with nothing made.
TEST_F(TrackDialogs, AnUnreadablePositionOrALoadedFileForANewFileCreatesNothingAndStaysOpen)
{
    startWithFile();
    useCoordinateType(0);
    requestWaypoint(0, 0, -1, 0);
    WPDialogForm& dialog = *WPDialog;
    EXPECT_EQ(dialog.LayerCombo.Text(), kNewFileEntry);
    dialog.NameBox.Text("Nowhere");
    // One number is not a pair, so reading the position fails. This must happen before the save
    // dialog is asked for, or the user would pick a file for nothing.
    dialog.YBox.Text("423333.12");
    dialog.OKButton.Click();
    EXPECT_EQ(lastPrompt(), "Didn't understand format, see help");
    EXPECT_TRUE(dialogs->fileRequests.empty()) << "no save dialog";
    EXPECT_TRUE(callsTo("newLayer").empty());
    EXPECT_TRUE(dialog.Visible());

    dialog.YBox.Text("423333.12 4522232.5");
    dialog.ZoneBox.Text("12");
    // A loaded file on disk chosen as the new one is refused before any question about replacing
    // it, and nothing is made.
    const std::string loaded = dir.file("loaded.gpx");
    // The file really exists, so a question about replacing it would be possible. Its content is
    // read again below to show that it was left alone.
    testing_support::writeFile(loaded, "<gpx/>");
    reportFile(loaded);
    boxes->clear();
    dialogs->files.push_back(forms::FileAnswer{{loaded}, 1});
    dialog.OKButton.Click();
    // Exactly one box means that the refusal came without a replace question beside it.
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(lastPrompt(), "Error: " + loaded + " is already loaded!");
    EXPECT_TRUE(callsTo("newLayer").empty());
    EXPECT_TRUE(callsTo("addWayPoint").empty());
    EXPECT_EQ(testing_support::readFile(loaded), "<gpx/>");
    EXPECT_TRUE(dialog.Visible());

    // The same open dialog works with a free name: the layer is created, and the waypoint goes
    // into it as argument 11, the file.
    dialogs->files.push_back(forms::FileAnswer{{dir.file("new.gpx")}, 1});
    dialog.OKButton.Click();
    EXPECT_EQ(args("newLayer"), std::vector<std::string>{dir.file("new.gpx")});
    ASSERT_EQ(callsTo("addWayPoint").size(), 1u);
    EXPECT_EQ(args("addWayPoint")[11], dir.file("new.gpx"));
    EXPECT_EQ(LastWaypointFile, dir.file("new.gpx"));
}

// A new waypoint file named in a folder that does not exist is refused where the name is chosen,
// and asked again: no file is made for that name (it would fail only at the next save), and the
// waypoint goes into the file named next.
TEST_F(TrackDialogs, ANewWaypointFileInAFolderThatDoesNotExistIsRefusedAndAskedAgain)
{
    startWithFile();
    useCoordinateType(0);
    // A name but no file, so this is still an addition, and the list stands on the entry for a new
    // file.
    requestWaypoint(423333.12, 4522232.5, -1, 12, "Spring");
    WPDialogForm& dialog = *WPDialog;
    ASSERT_EQ(dialog.LayerCombo.Text(), kNewFileEntry);
    const std::string missing = dir.file("unplugged");
    const std::string mended = dir.file("marks.gpx");
    // Two answers are queued because the first is refused and the save dialog then asks again.
    // They are used in this order.
    dialogs->files.push_back(forms::FileAnswer{{missing + "/marks.gpx"}, 1});
    dialogs->files.push_back(forms::FileAnswer{{mended}, 1});
    testinput::click(dialog.OKButton.widget());
    EXPECT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(lastPrompt(), "Cannot save \"marks.gpx\": the folder \"" + missing + "\" does not exist.");
    ASSERT_EQ(dialogs->fileRequests.size(), 2u) << "asked again";
    EXPECT_EQ(dialogs->fileRequests[1].title, "Choose file for new waypoint...");
    EXPECT_EQ(args("newLayer"), std::vector<std::string>{mended});
    EXPECT_EQ(callsTo("newLayer").size(), 1u);
    ASSERT_EQ(callsTo("addWayPoint").size(), 1u);
    EXPECT_EQ(args("addWayPoint")[11], mended);
    EXPECT_EQ(LastWaypointFile, mended);
    // The refusal must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Placing a waypoint from the go-to form switches the coordinate form for as long as the waypoint
// dialog is open, whereas Goto switches it just around the move. Both must end on the user's own
// type 2.
TEST_F(TrackDialogs, GotoPlacesAWaypointWithoutElevationAndEveryCloseRestoresTheForm)
{
    frmMainForm* form = startWithFile();
    useCoordinateType(2);
    form->menus()[MenuId::mnuGo].action()->trigger();
    frmGotoForm& go = *frmGoto;
    ASSERT_TRUE(go.Visible());
    // Type 2 is a latitude and longitude form, so the go-to form opens on that layout.
    EXPECT_TRUE(go.optLL.Value());
    go.optUTM.Value(true);
    // In the UTM layout txtY holds the easting and txtX the northing. They reach the waypoint box
    // and setMapPos in that order.
    go.txtY.Text("423333");
    go.txtX.Text("4522232");
    go.txtZone.Text("12");
    go.placecmd.Click();
    // The variable and the control must change together, otherwise the numbers would be read in
    // one form and drawn in another.
    EXPECT_EQ(CoordinateType, 0);
    EXPECT_EQ(args("setCoordType")[0], "0");
    WPDialogForm& dialog = *WPDialog;
    EXPECT_EQ(dialog.YBox.Text(), "423333 4522232");
    EXPECT_EQ(dialog.NameBox.Text(), "From Goto");
    EXPECT_EQ(dialog.EleBox.Text(), "") << "no elevation rather than 0";
    dialog.CancelButton.Click();
    EXPECT_EQ(CoordinateType, 2) << "Cancel puts the user's form back";
    ASSERT_EQ(callsTo("setCoordType").size(), 2u);
    EXPECT_EQ(args("setCoordType", 1)[0], "2");

    // The Goto button switches the control's form only for the move.
    apptest::resetRecordingControl();
    go.OKButton.Click();
    std::vector<std::string> members;
    for (const apptest::RecordedCall& call : recordedCalls())
        members.push_back(call.member + " " + call.args[0]);
    // The order matters: the control reads the position in the form set just before it, and the
    // user's form returns only after the move. Joining the member with its first argument shows
    // both in one list.
    EXPECT_EQ(members, (std::vector<std::string>{"setCoordType 0", "setMapPos 423333", "setCoordType 2"}));
    EXPECT_EQ(args("setMapPos"), (std::vector<std::string>{"423333", "4522232", "12", "GOTO"}));
}

TEST_F(TrackDialogs, TheStrengthOfTheInterpolation)
{
    // Above 0 the strength is 1 + position / 15, so 15 gives 2. Below 0 it is (101 + position) /
    // 100, so -50 gives 0.51 and -100 gives 0.01. Positions 0 and -1 both give 1.
    const std::pair<int, double> strengths[] = {
        {0, 1.0}, {-1, 1.0}, {-50, 0.51}, {-100, 0.01}, {1, 1 + 1 / 15.0}, {15, 2.0}, {100, 1 + 100 / 15.0}};
    for (const auto& [position, strength] : strengths)
        EXPECT_DOUBLE_EQ(SplineStrength(position), strength) << position;

    startWithFile();
    OpenSplineDialog(file, 2, 180);
    frmSplineForm& dialog = *frmSpline;
    // The strength slider worked with its keys from the middle: the label follows each step.
    const std::pair<Qt::Key, std::string> labels[] = {{Qt::Key_Right, "(1.067)"}, {Qt::Key_Left, "(1.000)"},
        {Qt::Key_Left, "(1.000)"}, {Qt::Key_Home, "(0.010)"}, {Qt::Key_End, "(7.667)"}};
    // Clicks near the left edge, where the option's mark and text are, since the middle of a wide
    // control may lie beside them.
    testinput::click(dialog.optSpline, {5, dialog.optSpline.widget()->height() / 2});
    ASSERT_TRUE(dialog.optSpline.Value());
    for (const auto& [key, label] : labels) {
        QTest::keyClick(dialog.mult.widget(), key);
        EXPECT_EQ(dialog.multlabel.Caption(), label) << dialog.mult.Value();
    }
}

// However the user moves a slider, what the dialog shows, previews and commits follows it: the
// simplify slider's box, the strength label and the interpolation preview.
TEST_F(TrackDialogs, EveryWayOfMovingASliderPreviewsAndOKCommitsWhatItShows)
{
    startWithFile();
    OpenSplineDialog(file, 2, 180);
    frmSplineForm& dialog = *frmSpline;
    ASSERT_TRUE(dialog.Visible());
    QWidget* simplify = dialog.numsimplify.widget();
    // Returns the command and the count of the last preview only, because one movement may pass
    // through several positions and preview each.
    auto lastCall = [] {
        const std::vector<apptest::RecordedCall> calls = callsTo("doSpline");
        return calls.empty() ? std::string() : calls.back().args[2] + ":" + calls.back().args[3];
    };
    const struct {
        const char* how;
        std::function<void()> move;
    } moves[] = {
        {"Home", [&] { QTest::keyClick(simplify, Qt::Key_Home); }},
        {"Right", [&] { QTest::keyClick(simplify, Qt::Key_Right); }},
        {"Page Up", [&] { QTest::keyClick(simplify, Qt::Key_PageUp); }},
        {"End", [&] { QTest::keyClick(simplify, Qt::Key_End); }},
        {"a click on the track near its start",
            [&] {
                testinput::click(simplify, {8, simplify->height() / 2});
            }},
        {"the wheel", [&] { testinput::wheel(simplify, -1, simplify->rect().center()); }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.how);
        const int before = dialog.numsimplify.Value();
        apptest::resetRecordingControl();
        move.move();
        const int now = dialog.numsimplify.Value();
        EXPECT_NE(now, before);
        EXPECT_EQ(dialog.simpbox.Text(), std::to_string(now));
        // Command 4 is the simplification, followed by the number of points to keep, so the
        // preview must agree with the slider and the box.
        EXPECT_EQ(lastCall(), "4:" + std::to_string(now));
    }
    // OK commits the number shown: a simplification to 2 points.
    QTest::keyClick(simplify, Qt::Key_Home);
    apptest::resetRecordingControl();
    testinput::click(dialog.cmdOK, dialog.cmdOK.widget()->rect().center());
    std::vector<std::string> sent;
    for (const apptest::RecordedCall& call : callsTo("doSpline"))
        sent.push_back(call.args[2] + ":" + call.args[3]);
    // OK sends the simplification once more with the shown 2 points, followed by commands 2 and 3.
    // The 10 is the interpolation's point count, which is passed even though simplifying is
    // chosen.
    EXPECT_EQ(sent, (std::vector<std::string>{"4:2", "2:10", "3:0"}));
}

TEST_F(TrackDialogs, TheInterpolationFollowsItsSlidersKeysAndWheel)
{
    startWithFile();
    OpenSplineDialog(file, 2, 180);
    frmSplineForm& dialog = *frmSpline;
    testinput::click(dialog.optSpline, {5, dialog.optSpline.widget()->height() / 2});
    ASSERT_TRUE(dialog.optSpline.Value());
    apptest::resetRecordingControl();
    // End takes the slider to its highest number of points, 30, which must arrive in the preview's
    // count argument.
    QTest::keyClick(dialog.numPoints.widget(), Qt::Key_End);
    ASSERT_FALSE(callsTo("doSpline").empty());
    EXPECT_EQ(callsTo("doSpline").back().args[3], "30");
    // The wheel turns the slider the user works: its thumb taken (and let go where it was) first.
    testinput::click(dialog.mult.slider(), testinput::thumbOf(dialog.mult.slider()));
    // Taking and releasing the thumb must leave the strength at 0, so that the change checked
    // below comes from the wheel alone.
    ASSERT_EQ(dialog.mult.Value(), 0);
    testinput::wheel(dialog.mult, 1, dialog.mult.widget()->rect().center());
    EXPECT_NE(dialog.mult.Value(), 0);
    EXPECT_EQ(dialog.multlabel.Caption(), "(" + forms::Format(SplineStrength(dialog.mult.Value()), "0.000") + ")");
    // A drag previews at each step and not once more when the thumb is let go.
    QSlider* strength = dialog.mult.slider();
    const QPoint held = testinput::thumbOf(strength);
    apptest::resetRecordingControl();
    // The button stays down over three moves of 20 pixels. The release happens at 60 pixels, where
    // the last move ended, so letting go changes no position and must send no further preview.
    testinput::press(strength, held);
    for (int step = 1; step <= 3; ++step)
        testinput::pointerTo(strength, held - QPoint(20 * step, 0));
    const size_t whileHeld = callsTo("doSpline").size();
    EXPECT_GE(whileHeld, 1u);
    testinput::release(strength, held - QPoint(60, 0));
    EXPECT_EQ(callsTo("doSpline").size(), whileHeld);
    EXPECT_EQ(dialog.multlabel.Caption(), "(" + forms::Format(SplineStrength(dialog.mult.Value()), "0.000") + ")");
}

// Follows the whole life of the dialog as a list of command, count and strength: the preview on
// opening, the correction of a bad number, the interpolation previews and the commit.
TEST_F(TrackDialogs, SplineCallSequences)
{
    frmMainForm* form = startWithFile();
    RightClickLayer = file;
    RightClickTrack = 2;
    RightClickSegment = 180;
    form->menus()[MenuId::mnuSpline].action()->trigger();
    frmSplineForm& dialog = *frmSpline;
    EXPECT_EQ(dialog.numPointsLbl.Caption(), "From 180");
    EXPECT_EQ(dialog.simpbox.Text(), "180");
    auto splineCalls = [] {
        std::vector<std::string> seen;
        for (const apptest::RecordedCall& call : callsTo("doSpline"))
            seen.push_back(call.args[2] + ":" + call.args[3] + ":" + call.args[4]);
        return seen;
    };
    // Opening the dialog also sends setShadeTracks with 0.
    EXPECT_EQ(args("setShadeTracks"), std::vector<std::string>{"0"});
    // The opener's slider position previews the simplification of the whole track.
    EXPECT_EQ(splineCalls(), (std::vector<std::string>{"4:180:1"}));
    EXPECT_EQ(args("doSpline")[0], file);
    EXPECT_EQ(args("doSpline")[1], "2");

    apptest::resetRecordingControl();
    dialog.simpbox.Text("0");
    // Typed text is taken over only by this call. The 0 is answered with a message and replaced by
    // the smallest allowed number, 2, which is then previewed.
    dialog.applySimplifyBox();
    EXPECT_EQ(lastPrompt(), "Number of points must be greater than 1.");
    EXPECT_EQ(splineCalls(), (std::vector<std::string>{"4:2:1"}));

    apptest::resetRecordingControl();
    dialog.Show();
    auto click = [](forms::Control& control) { testinput::click(control, {5, control.widget()->height() / 2}); };
    click(dialog.optSpline);
    QTest::keyClick(dialog.mult.widget(), Qt::Key_Home);
    click(dialog.Paramcheck);
    click(dialog.cmdOK);
    // Choosing the interpolation previews 10 points at strength 1, and Home lowers the strength to
    // 0.01. The check box then changes command 1 to 0 with the same numbers. OK sends commands 2
    // and 3, both with strength 1 even though the slider stands at 0.01.
    EXPECT_EQ(splineCalls(), (std::vector<std::string>{"1:10:1", "1:10:0.01", "0:10:0.01", "2:10:1", "3:0:1"}));
    EXPECT_FALSE(forms::IsFormLoaded(frmSpline));
}

// A refused split shows a message and sends nothing, and the dialog stays usable. A size equal to
// the track's 180 points is accepted.
TEST_F(TrackDialogs, ASplitOfNoPointsOrOfMoreThanTheTrackIsRefused)
{
    startWithFile();
    OpenSplineDialog(file, 0, 180);
    frmSplineForm& dialog = *frmSpline;
    dialog.optsplit.Value(true);
    apptest::resetRecordingControl();
    // One size for each refusal: below 1, above the 180 points of the track, and not a number.
    for (const char* size : {"0", "181", ""}) {
        dialog.splitbox.Text(size);
        dialog.cmdOK.Click();
        EXPECT_TRUE(dialog.cmdOK.Enabled()) << "OK may be pressed again";
    }
    ASSERT_EQ(boxes->asked().size(), 3u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Number of points to split must be at least 1!");
    EXPECT_EQ(boxes->asked()[1].prompt,
        "Number of points to split to must be less than the total number of points in the track!");
    EXPECT_EQ(boxes->asked()[2].prompt, "Number of points to split must be numeric!");
    EXPECT_TRUE(callsTo("doSpline").empty());
    dialog.splitbox.Text("180");
    dialog.cmdOK.Click();
    std::vector<std::string> commands;
    for (const apptest::RecordedCall& call : callsTo("doSpline"))
        commands.push_back(call.args[2] + ":" + call.args[3]);
    // The split is command 5 with its size, closed by the same command 3 that ends the other
    // commits.
    EXPECT_EQ(commands, (std::vector<std::string>{"5:180", "3:0"}));
}

TEST_F(TrackDialogs, TheOpenerStartsTheSimplifySliderByTheTracksSize)
{
    startWithFile();
    // A track of 180 points starts at its full size, one of 5000 at 500 and one of 30000 at 29999.
    // With 2 points nothing can be removed, so the slider is disabled.
    const std::tuple<int, int, bool> sizes[] = {
        {180, 180, true}, {5000, 500, true}, {30000, 29999, true}, {2, 2, false}};
    for (const auto& [points, position, enabled] : sizes) {
        OpenSplineDialog(file, 0, points);
        EXPECT_EQ(frmSpline->numsimplify.Value(), position) << points;
        EXPECT_EQ(frmSpline->numsimplify.Enabled(), enabled) << points;
        // Unloaded so that the next size meets a fresh form and not the slider range of the
        // previous track.
        forms::Unload(*frmSpline);
    }
}

// The editor must tell its own filling from a change by the user, as both alter the same controls.
// Only the latter may reach the map, and only then does Cancel have something to restore.
TEST_F(TrackDialogs, TheTrackEditorPreviewsOnlyWhatTheUserChangesAndCancelPutsOnlyThatBack)
{
    frmMainForm* form = startWithFile();
    RightClickLayer = file;
    RightClickTrack = 1;
    form->menus()[MenuId::mnuEditTrack].action()->trigger();
    EXPECT_EQ(args("requestEditTrack"), (std::vector<std::string>{file, "1"}));
    // Delivers the track's properties as the reply to the menu's request. The width 5.4 becomes 5
    // on the slider, pattern 3 is listed as Dot, and the colour 0x00FF00 is sent back as 65280.
    auto deliver = [] {
        raise(kReturnTrackPropEvent,
            {bstr("Morning"), bstr("c"), bstr("d"), bstr("s"), bstr("u"), bstr("un"), com::Variant::fromR4(5.4f),
                com::Variant::fromI2(120), com::Variant::fromI2(3), com::Variant::fromI4(0x00FF00)});
    };
    deliver();
    frmEditTrackForm& editor = *frmEditTrack;
    ASSERT_TRUE(editor.Visible());
    EXPECT_EQ(editor.Text1.Text(), "Morning");
    EXPECT_EQ(editor.widthSlider.Value(), 5);
    EXPECT_EQ(editor.alphabox.Text(), "120");
    EXPECT_EQ(editor.patternCombo.Text(), "Dot");
    deliver(); // a refill while it shows
    EXPECT_TRUE(callsTo("setTrackProps").empty()) << "filling sends nothing";
    editor.CancelButton.Click();
    EXPECT_TRUE(callsTo("setTrackProps").empty()) << "nothing to put back";

    form->menus()[MenuId::mnuEditTrack].action()->trigger();
    deliver();
    frmEditTrackForm& again = *frmEditTrack;
    // The new text sends nothing by itself. It travels with the preview that the width change
    // causes, hence one call in total.
    again.Text1.Text("Edited");
    again.widthSlider.Value(9);
    ASSERT_EQ(callsTo("setTrackProps").size(), 1u);
    EXPECT_EQ(args("setTrackProps"),
        (std::vector<std::string>{"Edited", "c", "d", "s", "u", "un", file, "1", "9", "120", "3", "65280"}));
    // Cancel sends the delivered values again as a second call. The width returns as the slider's
    // 5 and not as 5.4.
    again.CancelButton.Click();
    EXPECT_EQ(args("setTrackProps", 1),
        (std::vector<std::string>{"Morning", "c", "d", "s", "u", "un", file, "1", "5", "120", "3", "65280"}));
}

// Qt's own colour dialog opens at the track's colour (not at black); a chosen colour is previewed
// on the map and Cancel previews nothing.
TEST_F(TrackDialogs, TheTrackEditorsColourDialogOpensAtTheTracksColour)
{
    frmMainForm* form = startWithFile();
    RightClickLayer = file;
    RightClickTrack = 1;
    constexpr uint32_t kTrackColour = 0x00FF00;
    const QColor kBlue(0, 0, 200);
    const struct {
        const char* name;
        bool accept;
        size_t previews;
    } cases[] = {{"cancelled", false, 0}, {"chosen", true, 1}};
    // Takes away the fixture's scripted dialogs so that Qt's real colour dialog opens. They are
    // put back after the loop.
    forms::SetDialogService(nullptr);
    for (const auto& c : cases) {
        apptest::resetRecordingControl();
        form->menus()[MenuId::mnuEditTrack].action()->trigger();
        raise(kReturnTrackPropEvent,
            {bstr("Morning"), bstr("c"), bstr("d"), bstr("s"), bstr("u"), bstr("un"), com::Variant::fromR4(5.4f),
                com::Variant::fromI2(120), com::Variant::fromI2(3), com::Variant::fromI4(kTrackColour)});
        frmEditTrackForm& editor = *frmEditTrack;
        QColor opened;
        // Must be set up before the click, because the colour dialog is modal and the click does
        // not return until it is closed. It stores the colour the dialog opened with and then
        // chooses blue or cancels.
        const auto answer = apptest::answerColourDialog(opened, c.accept ? std::optional(kBlue) : std::nullopt);
        testinput::click(editor.picColor, editor.picColor.widget()->rect().center());
        EXPECT_TRUE(answer->answered()) << c.name;
        EXPECT_EQ(forms::FromQColor(opened), kTrackColour) << c.name;
        // Counted before the editor's Cancel, which after a chosen colour has a change to put back
        // and so sends another call.
        ASSERT_EQ(callsTo("setTrackProps").size(), c.previews) << c.name;
        if (c.previews > 0)
            EXPECT_EQ(args("setTrackProps").back(), std::to_string(forms::FromQColor(kBlue))) << c.name;
        editor.CancelButton.Click();
    }
    forms::SetDialogService(dialogs);
}

TEST_F(TrackDialogs, TheTrackMenusDeleteMeasureAndTheWaypointMenuDeletes)
{
    frmMainForm* form = startWithFile();
    RightClickLayer = file;
    apptest::scriptAnswer("computeArea", 10000);
    // Deleting uses the same request as editing, with the number sent as -(track + 1): 0 becomes
    // -1 and 3 becomes -4. The added 1 keeps track 0 apart from a request to edit it.
    for (int track : {0, 3}) {
        RightClickTrack = track;
        form->menus()[MenuId::mnuDeleteSeg].action()->trigger();
    }
    EXPECT_EQ(args("requestEditTrack", 0), (std::vector<std::string>{file, "-1"}));
    EXPECT_EQ(args("requestEditTrack", 1), (std::vector<std::string>{file, "-4"}));
    // RightClickTrack is still 3 from the last turn of the loop, so the area is asked for that
    // track.
    form->menus()[MenuId::mnuArea].action()->trigger();
    EXPECT_EQ(args("computeArea"), (std::vector<std::string>{file, "3"}));
    // A result of 0 from this search means that the prompt starts with the text. The number and
    // unit after it are not checked.
    EXPECT_EQ(lastPrompt().rfind("Area inside track: ", 0), 0u) << lastPrompt();
    form->menus()[MenuId::mnuDelWp].action()->trigger();
    EXPECT_EQ(callsTo("deletePressed").size(), 1u);
}

TEST_F(TrackDialogs, TheSnakesDialogSendsItsFourParametersForThePickedFile)
{
    frmMainForm* form = startWithFile();
    // This dialog works on the layer picked in the list and not on the one right-clicked on the
    // map.
    SelectedLayerKey = file;
    form->menus()[MenuId::tmpsnakes].action()->trigger();
    frmSnakesForm& dialog = *frmSnakes;
    dialog.OKButton.Click();
    EXPECT_EQ(args("doSnakes"), (std::vector<std::string>{file, "8", "3.5", "10", "2"}));
    EXPECT_TRUE(dialog.Visible()) << "it stays open for another run";
    dialog.Text2.Text("many");
    dialog.OKButton.Click();
    // The count stays at the one call of the first run.
    EXPECT_EQ(callsTo("doSnakes").size(), 1u) << "a box that holds no number sends nothing";
}

TEST_F(TrackDialogs, TheAdvancedToolsRunOneActionAndListTheTracksAgain)
{
    frmMainForm* form = startWithFile();
    form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
    frmAdvancedTrackForm& tools = *frmAdvancedTrack;
    ASSERT_TRUE(tools.Visible());
    // Opening the tools asks the control for the file's tracks. The list stays empty until the
    // event below delivers them, one track for each event.
    EXPECT_EQ(args("getLayerProps"), (std::vector<std::string>{file, "1"}));
    raise(kReturnTracksEvent,
        {bstr("Loop"), com::Variant::fromR8(1000), com::Variant::fromI4(250), com::Variant::fromI4(0), bstr(""),
            com::Variant::fromR8(0), com::Variant::fromR8(0), com::Variant::fromR8(0), bstr("2010-07-04"),
            com::Variant::fromI2(9), com::Variant::fromI2(0), com::Variant::fromI2(0)});
    ASSERT_EQ(tools.trackView.ListItems.Count(), 1);
    forms::ListItem& row = tools.trackView.ListItems(1);
    // The key is the letter a followed by the control's track number, which counts from 0. The
    // column shown to the user counts from 1, so track 9 appears as 10.
    EXPECT_EQ(row.Key(), "a9");
    EXPECT_EQ(row.SubItems(1), "250");
    EXPECT_EQ(row.SubItems(2), "Yes");
    EXPECT_EQ(row.SubItems(3), "No");
    EXPECT_EQ(row.SubItems(5), "10");

    apptest::resetRecordingControl();
    // Choosing an action also fills the value box with that action's default, here 100.
    tools.typecombo.ListIndex(3); // interpolate
    EXPECT_EQ(tools.distbox.Text(), "100");
    tools.distbox.Text("0");
    tools.cmdProceed_Click();
    EXPECT_EQ(lastPrompt(), "Minimum distance between points must be greater than 0.");
    tools.distbox.Text("25");
    tools.cmdProceed_Click();
    // Index 1 is the second cmdDebug call since the reset. It carries the typed distance of 25,
    // and the refused 0 appears in no listing request.
    EXPECT_EQ(args("cmdDebug", 1), (std::vector<std::string>{"2201", file, "", "25", "0"}));
    EXPECT_EQ(callsTo("getLayerProps").size(), 1u) << "the tracks are listed again";
    EXPECT_TRUE(tools.cmdProceed.Enabled());

    apptest::resetRecordingControl();
    forms::Unload(tools);
    // Closing the tools sends exactly these three calls in this order.
    EXPECT_EQ(apptest::calledMembers(), (std::vector<std::string>{"cmdDebug", "requestClimbingStats", "doSpline"}));
}

// Each action chosen with the keys shows its captions whole: the value box's caption and the
// check box's, which differ from action to action.
TEST_F(TrackDialogs, EveryActionOfTheAdvancedToolsShowsItsCaptionsWhole)
{
    frmMainForm* form = startWithFile();
    form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
    frmAdvancedTrackForm& tools = *frmAdvancedTrack;
    ASSERT_TRUE(tools.Visible());
    for (int entry = 0; entry < tools.typecombo.ListCount(); ++entry) {
        // The first action is already chosen when the dialog opens, so the key is pressed only
        // from the second one on. The assertion below stops the test if a key press skips an
        // entry.
        if (entry > 0)
            QTest::keyClick(tools.typecombo.widget(), Qt::Key_Down);
        ASSERT_EQ(tools.typecombo.ListIndex(), entry);
        SCOPED_TRACE(tools.typecombo.Text());
        const apptest::CaptionFaults found = apptest::cutTexts(tools.window());
        EXPECT_TRUE(found.faults.empty()) << found.listed();
        // Pictures are saved only when the variable is set, and the check itself does not depend
        // on them.
        if (const char* folder = std::getenv("MW_SCREENSHOT_DIR"))
            tools.window()->grab().save(QString(folder) + "/advanced-tools-" + QString::number(entry) + ".png");
    }
    forms::Unload(tools);
}

TEST_F(TrackDialogs, TheAdvancedToolsAskForAFileFirst)
{
    // Uses start() and not startWithFile(), so no file is loaded when the tools are asked for.
    frmMainForm* form = start();
    form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
    EXPECT_EQ(lastPrompt(), "Please load a file before selecting Advanced Track Tools.");
    EXPECT_EQ(boxes->asked().back().icon(), forms::vbCritical) << "an error box, as the other launchers show";
    EXPECT_FALSE(forms::IsFormLoaded(frmAdvancedTrack));
}

} // namespace

namespace {

// The pictures of the dialogs opened from the map's menus, kept for a look (under
// MW_SCREENSHOT_DIR when it is set).
TEST_F(TrackDialogs, TheDialogsFromTheMapsMenusArePainted)
{
    frmMainForm* form = startWithFile();
    RightClickLayer = file;
    RightClickTrack = 0;
    RightClickSegment = 180;
    // The contour dialog takes its file from here, while the spline dialog and the track editor
    // use the right-click variables above.
    SelectedLayerKey = file;
    form->menus()[MenuId::mnuSpline].action()->trigger();
    form->menus()[MenuId::tmpsnakes].action()->trigger();
    form->menus()[MenuId::mnuEditTrack].action()->trigger();
    // The menu entry only requests the properties. This event fills the editor, so it has to come
    // before the picture is taken.
    raise(kReturnTrackPropEvent,
        {bstr("Morning ride"), bstr("comment"), bstr("description"), bstr("GPS"), bstr("https://example.org/"),
            bstr("example"), com::Variant::fromR4(3), com::Variant::fromI2(200), com::Variant::fromI2(1),
            com::Variant::fromI4(0x0000FF)});
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    // Without the variable the pictures go to the test's own folder, so that saving is tested in
    // either case.
    const std::string folder = keep ? std::string(keep) : dir.path();
    for (forms::Form* dialog : std::initializer_list<forms::Form*>{&*frmSpline, &*frmSnakes, &*frmEditTrack}) {
        ASSERT_TRUE(dialog->Visible()) << dialog->Name();
        const QImage picture = dialog->window()->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/" + dialog->Name() + ".png")));
    }
}

} // namespace

namespace {

TEST_F(TrackDialogs, TheEasternHemisphereWarningFollowsTheTypedLongitude)
{
    startWithFile();
    useCoordinateType(1);
    frmGotoForm& go = *frmGoto;
    go.Show();
    // The warning appears for a longitude east of 0, given by a plain positive number or an E. A
    // minus sign or a W means west, with or without a space before the letter. The limits 0 and
    // 180 do not warn.
    const std::pair<const char*, bool> longitudes[] = {{"112.5", true}, {"-112.5", false}, {"0", false}, {"180", false},
        {"112 33.45 W", false}, {"12 30 E", true}, {"8.5W", false}, {"8.5E", true}, {"8 30W", false}};
    for (const auto& [text, warned] : longitudes) {
        go.txtX.Text(text);
        EXPECT_EQ(go.Label7.Visible(), warned) << text;
    }

    // At its default size the warning reads whole (kept as a picture under MW_SCREENSHOT_DIR).
    go.txtX.Text("8.5E");
    // Gives the event loop time to lay out and paint the warning before its text is measured.
    forms_test::pumpFor(50);
    const apptest::CaptionFaults cut = apptest::cutTexts(go.window());
    EXPECT_TRUE(cut.faults.empty()) << cut.listed();
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    EXPECT_TRUE(go.window()->grab().toImage().save(
        QString::fromStdString((keep ? std::string(keep) : dir.path()) + "/goto-eastern-warning.png")));
    // Brings the warning back in the longitude layout first. In the UTM layout txtX is no longer a
    // longitude, so -5 must not hide it as it would before the switch.
    go.txtX.Text("112.5");
    go.optUTM.Value(true);
    go.txtX.Text("-5");
    EXPECT_TRUE(go.Label7.Visible()) << "the UTM layout leaves a shown warning";
}

TEST_F(TrackDialogs, ThePointLastSeenSymbolFillsAnEmptyDialog)
{
    startWithFile();
    requestWaypoint(0, 0, -1, 0);
    WPDialogForm& dialog = *WPDialog;
    // The event delivered a comment, so the box is cleared to let the symbol supply its default
    // radius of 100. The name is already empty and receives PLS.
    dialog.CommentBox.Text("");
    dialog.symbolCombo.ListIndex(3);
    EXPECT_EQ(dialog.Label4.Caption(), "Ring Radius (feet)");
    EXPECT_EQ(dialog.NameBox.Text(), "PLS");
    EXPECT_EQ(dialog.CommentBox.Text(), "100");
    dialog.symbolCombo.ListIndex(4);
    EXPECT_EQ(dialog.Label4.Caption(), "Ring Radius (feet)") << "another symbol keeps the caption";
    EXPECT_EQ(dialog.symbolCombo.ListCount(), kWaypointSymbolCount);
}

TEST_F(TrackDialogs, TheAdvancedToolsSortTrackNumbersByValueAndTheNoiseSwitchRunsTheHighlight)
{
    frmMainForm* form = startWithFile();
    form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
    frmAdvancedTrackForm& tools = *frmAdvancedTrack;
    // Delivered out of order on purpose, and with track 9 shown as 10, so that sorting by text and
    // sorting by value give different results.
    for (int track : {9, 0, 8}) {
        raise(kReturnTracksEvent,
            {bstr("T" + std::to_string(track)), com::Variant::fromR8(1000), com::Variant::fromI4(10 + track),
                com::Variant::fromI4(0), bstr(""), com::Variant::fromR8(5), com::Variant::fromR8(0),
                com::Variant::fromR8(0), bstr(""), com::Variant::fromI2(static_cast<int16_t>(track)),
                com::Variant::fromI2(0), com::Variant::fromI2(0)});
    }
    // Reads the keys from top to bottom as the list now shows them. List items count from 1.
    auto order = [&] {
        std::vector<std::string> keys;
        for (int i = 1; i <= tools.trackView.ListItems.Count(); ++i)
            keys.push_back(tools.trackView.ListItems(i).Key());
        return keys;
    };
    // Columns count from 1 with the row's own text as the first, so column 6 is the one filled by
    // SubItems(5).
    forms::ColumnHeader& number = tools.trackView.ColumnHeaders.Item(6);
    ASSERT_EQ(number.Text(), "Track #");
    tools.trackView.ColumnClick(number);
    // The shown numbers are 1, 9 and 10. Sorted as text, 10 would come before 9 and a9 would stand
    // ahead of a8.
    EXPECT_EQ(order(), (std::vector<std::string>{"a0", "a8", "a9"})) << "10 after 9";
    tools.trackView.ColumnClick(number);
    EXPECT_EQ(order(), (std::vector<std::string>{"a9", "a8", "a0"})) << "the second click reverses";

    // The noise switch runs the highlight at once, with updating on, and lists nothing again.
    apptest::resetRecordingControl();
    tools.typecombo.ListIndex(1);
    // Ticking the box is enough to send the command, without the Proceed button. Choosing the
    // action before it sends no cmdDebug, as the first one recorded is already the highlight.
    tools.chkMaxDetail.Value(forms::vbChecked);
    EXPECT_EQ(args("cmdDebug"), (std::vector<std::string>{"923", file, "", "1", "0"}));
    EXPECT_TRUE(callsTo("getLayerProps").empty());
}

} // namespace
