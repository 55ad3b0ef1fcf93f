// What a user types into the boxes of the waypoint, go-to, track property and spline dialogs, key by
// key into the real controls, and what the engine then keeps: the saved GPX read back through an
// XML reader (the map's centre for the go-to dialog), or the message that refused the value and
// left everything as it was.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/proj_reference.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"

#include "app/files/layer_list.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/wp_dialog.h"

namespace typed_boxes_test {

using namespace mapwright;

// The unit systems of the setting Units that the elevation box counts in (feet, metres).
enum : int16_t { statute = 0, metric = 1 };
// The fixture loop has one track of 120 points, near Boulder.
constexpr int kLoopPoints = 120;
// The file keeps six decimals: half of 1e-6 degrees.
constexpr double kSavedPrecision = 6e-7;
// Where PROJ puts the UTM position 476543.21 4429876.54 in zone 13 that the rows type:
//     echo 476543.21 4429876.54 | cs2cs -f %.9f +proj=utm +zone=13 +datum=WGS84 +to +proj=longlat +datum=WGS84
constexpr double kTypedLongitude = -105.274874437, kTypedLatitude = 40.018768646;

// The text typed key by key into a box, as a user types over it: its window active, the focus in
// the box, its text selected and deleted, then the keys.
void typeInto(forms::TextBox& box, const std::string& text)
{
    QWidget* window = box.widget()->window();
    // Key events reach the box reliably only in an active window, and focusWidget() names the box
    // only then. Both checks are EXPECTs, so a window that fails to activate is reported and the
    // typing still goes on.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << box.Name() << ": its window never became active";
    box.SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), box.widget()) << box.Name() << " has not the keys";
    // The old text goes by selection and Delete, the way a user clears it, so a box that refuses
    // typing can refuse this too. With an empty text no keys follow and the box is simply left
    // empty, as the waypoint rows without an elevation need.
    box.SelStart(0);
    box.SelLength(static_cast<int>(box.Text().size()));
    QTest::keyClick(box.widget(), Qt::Key_Delete);
    QTest::keyClicks(box.widget(), QString::fromStdString(text));
}

// The text put into a box by its own Paste (what its context menu and a middle click do).
void pasteInto(forms::TextBox& box, const std::string& text)
{
    // Emptied first, so that the paste is the whole text and not an insertion into the old one. A
    // paste sends no key presses, so whatever a box does to single keys is bypassed here.
    box.Text("");
    QApplication::clipboard()->setText(QString::fromStdString(text));
    // The ASSERT leaves this helper alone; the calling test goes on and would then fail on the
    // box's text.
    auto* line = qobject_cast<QLineEdit*>(box.widget());
    ASSERT_NE(line, nullptr);
    line->paste();
}

// Without a position QTest clicks the middle of the widget, as press and release, so the control's
// own click handling runs.
void click(forms::Control& control) { QTest::mouseClick(control.widget(), Qt::LeftButton); }

// An option chosen by a click on its round button, which lies at its left end.
void choose(forms::OptionButton& option)
{
    // Seven pixels from the left edge at half the height. A click in the widget's middle could
    // land on blank space beyond a short caption.
    constexpr int kIndicatorMiddle = 7;
    QTest::mouseClick(option.widget(), Qt::LeftButton, {}, QPoint(kIndicatorMiddle, option.widget()->height() / 2));
    // Checked at once, so that a missed click shows here and not later as a wrong message from the
    // other option's box.
    EXPECT_TRUE(option.Value()) << option.Name() << " chosen";
}

// The elevation is optional so that a waypoint without one differs from a waypoint at 0.
struct SavedWaypoint {
    double lat = 0, lon = 0;
    std::optional<double> ele;
};

// The waypoints of a GPX file by name, as an XML reader finds them.
std::map<std::string, SavedWaypoint> savedWaypoints(const std::string& path)
{
    std::map<std::string, SavedWaypoint> found;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    // Collects the waypoint being read and is copied into the map when its name comes. Elevation
    // must therefore precede the name, as GPX orders them. A waypoint without a name is not
    // recorded, and of two with one name the later stays.
    SavedWaypoint at;
    bool inWaypoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Cleared at the end tag, so that names and elevations of routes, tracks and their points
        // are not taken for a waypoint's.
        if (xml.isEndElement() && xml.name() == u"wpt")
            inWaypoint = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"wpt") {
            inWaypoint = true;
            // Replaces the whole record; the nullopt keeps the previous waypoint's elevation from
            // carrying over to one that has none.
            at = {xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble(), std::nullopt};
        } else if (inWaypoint && xml.name() == u"ele") {
            at.ele = xml.readElementText().toDouble();
        } else if (inWaypoint && xml.name() == u"name") {
            found[xml.readElementText().toStdString()] = at;
        }
    }
    // atEnd() is also true after a parse error, so the loop ends quietly on a broken file; this
    // check tells a complete read from a cut one.
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return found;
}

// The texts and the style of a GPX file's first track, as an XML reader finds them.
std::map<std::string, std::string> firstTrackElements(const std::string& path)
{
    std::map<std::string, std::string> found;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    bool inTrack = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Reading stops at the end of the first track or at its first segment, whichever comes
        // first, so the elevations and times of its points never enter the map.
        if (xml.isEndElement() && xml.name() == u"trk")
            break;
        if (!xml.isStartElement())
            continue;
        // The three excluded names are containers: readElementText() raises an error on child
        // elements, so they are passed over and their children, such as opacity and width, are
        // read on later turns. The map is flat, so a name found twice keeps its last text.
        if (xml.name() == u"trk")
            inTrack = true;
        else if (xml.name() == u"trkseg")
            break;
        else if (inTrack && xml.name() != u"extensions" && xml.name() != u"line" && xml.name() != u"TrackExtension")
            found[xml.name().toString().toStdString()] = xml.readElementText().toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return found;
}

// Drives the real forms against the engine. A test shows the main form, loads a copy of the loop,
// types into a dialog, and judges by the recorded message boxes and by what a save writes. The
// recorder `boxes` is cleared just before the action under test, so that what it holds comes from
// that action.
class TypedBoxesOnTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void TearDown() override
    {
        LoadedFilesOnEngine::TearDown();
        // These are program variables that outlive a test; the spline tests set RightClickSegment
        // to 120, which must not reach the next test.
        LastWaypointFile.clear();
        RightClickSegment = 0;
    }

    frmMainForm* startShown()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        // Stopped before the form is shown, so that no timed redraw comes between a test's steps.
        form->TimerReDraw.Enabled(false);
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        return form;
    }
    // A fresh copy of the loop, loaded.
    std::string loadLoop(const std::string& name)
    {
        // copy_file throws when the target exists, so a name may be used once per test; the spline
        // rows number their copies for this reason.
        const std::string path = dir.file(name + ".gpx");
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", path);
        EXPECT_EQ(mapwright::CallControl("addTrack", {TextArg(path), I2Arg(0), I2Arg(0)}), 0);
        return path;
    }
    // The loaded file saved under a new name in the test's folder, by which the engine knows it from
    // then on.
    std::string saveAs(const std::string& path, const std::string& name)
    {
        // Callers that go on with the file must use the returned path, as the track editor test
        // does when it carries it from row to row.
        const std::string saved = dir.file(name);
        EXPECT_EQ(mapwright::CallControl("saveLayer", {TextArg(path), TextArg(saved)}), 0);
        return saved;
    }
    // -1 stands for no message, so a comparison with vbCritical fails cleanly instead of indexing
    // an empty list.
    int firstIcon() const { return boxes->asked().empty() ? -1 : boxes->asked()[0].icon(); }
    // The messages in the order they came. Comparing the result with a list of one also proves
    // that no second message followed.
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> all;
        for (const forms::MsgBoxRequest& asked : boxes->asked())
            all.push_back(asked.prompt);
        return all;
    }
    void useCoordinateType(int16_t type)
    {
        // SendCoordinateType takes no argument, so the variables have to hold the new type before
        // it is called.
        CoordinateType = type;
        SavedCoordinateType = type;
        SendCoordinateType();
    }
};

TEST_F(TypedBoxesOnTheEngine, TheWaypointDialogKeepsPositionsOnTheGlobeAndRefusesOthersNamingTheBox)
{
    // An empty refusal marks a row that must be accepted; only then do lat, lon and ele count. The
    // name is also the waypoint's name and the key it is looked up by, so it must be unique. In
    // "minutes, letters joined", 47 30S is 47 + 30/60 = 47.5 degrees, negative for south.
    const struct {
        const char* name;
        int16_t coordinateType;
        std::string pair, zone, elevation;
        std::string refusal;
        double lat = 0, lon = 0;
        std::optional<double> ele = std::nullopt;
        int16_t units = metric;
    } rows[] = {
        {"decimal", 1, "47.5 8.5", "", "", "", 47.5, 8.5},
        {"letters apart", 1, "47.5 S 8.5 W", "", "", "", -47.5, -8.5},
        {"letters joined", 1, "47.5S 8.5W", "", "", "", -47.5, -8.5},
        {"one letter joined", 1, "47.5S 8.5 W", "", "", "", -47.5, -8.5},
        {"minutes, letters joined", 2, "47 30S 8 30W", "", "", "", -47.5, -8.5},
        {"latitude 95", 1, "95 8.5", "", "", "Latitude must be a number -90 to 90."},
        {"latitude -95", 4, "-95 8.5", "", "", "Latitude must be a number -90 to 90."},
        {"longitude 181", 1, "47.5 181", "", "", "Longitude must be a number -180 to 180."},
        {"longitude 200 W", 1, "47.5N 200W", "", "", "Longitude must be a number -180 to 180."},
        {"zone 13", 0, "476543.21 4429876.54", "13", "", "", kTypedLatitude, kTypedLongitude},
        {"zone 0", 0, "476543.21 4429876.54", "0", "", "UTM Zone must be a whole number 1 to 60."},
        {"zone 61", 0, "476543.21 4429876.54", "61", "", "UTM Zone must be a whole number 1 to 60."},
        // The box takes two characters: "-3" of "-32".
        {"zone -32", 0, "476543.21 4429876.54", "-32", "", "UTM Zone must be a whole number 1 to 60."},
        {"easting 1e300", 0, "1e300 4429876.54", "13", "", "Easting must be a number 0 to 1000000."},
        {"easting -5", 0, "-5 4429876.54", "13", "", "Easting must be a number 0 to 1000000."},
        {"northing past the pole", 0, "476543.21 9999999", "13", "", "Northing must be a number -9500000 to 9500000."},
        {"elevation 1650.5 m", 1, "47.5 8.5", "", "1650.5", "", 47.5, 8.5, 1650.5},
        {"elevation at the sea's floor", 1, "47.5 8.5", "", "-500", "", 47.5, 8.5, -500},
        {"elevation 1e300", 1, "47.5 8.5", "", "1e300", "Elevation must be a number -500 to 100000."},
        {"elevation 100001", 1, "47.5 8.5", "", "100001", "Elevation must be a number -500 to 100000."},
        {"elevation inf", 1, "47.5 8.5", "", "inf", "Elevation must be a number -500 to 100000."},
        {"elevation in words", 1, "47.5 8.5", "", "high", "Elevation must be a number -500 to 100000."},
        {"elevation -1640 ft", 1, "47.5 8.5", "", "-1640", "", 47.5, 8.5, -500, statute},
        {"elevation 328001 ft", 1, "47.5 8.5", "", "328001", "Elevation must be a number -1640 to 328000.", 0, 0,
            std::nullopt, statute},
    };
    startShown();
    // One loaded file serves the whole table: accepted rows add their waypoints to it, and a
    // single save at the end shows them together.
    const std::string track = loadLoop("loop");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Coordinate type and units are in place before the dialog opens, so that it opens in the
        // row's own formats and limits.
        useCoordinateType(row.coordinateType);
        Units = row.units;
        OpenWaypointDialog(WaypointRequest{});
        WPDialogForm& dialog = *WPDialog;
        // Entry 1 has to be the loaded loop, since the waypoints are later looked for in that
        // file's save.
        dialog.LayerCombo.ListIndex(1);
        typeInto(dialog.NameBox, row.name);
        typeInto(dialog.YBox, row.pair);
        // The zone belongs to type 0 alone; the other rows leave it empty and do not touch the
        // box, where typeInto would demand the focus.
        if (row.coordinateType == 0)
            typeInto(dialog.ZoneBox, row.zone);
        typeInto(dialog.EleBox, row.elevation);
        boxes->clear();
        click(dialog.OKButton);
        if (row.refusal.empty()) {
            // The streamed text is evaluated only when the check fails, thus when there is a
            // message, so prompts()[0] is never read from an empty list.
            EXPECT_TRUE(boxes->asked().empty()) << prompts()[0];
            EXPECT_FALSE(forms::IsFormLoaded(WPDialog));
        } else {
            EXPECT_EQ(prompts(), std::vector<std::string>{row.refusal});
            EXPECT_EQ(firstIcon(), forms::vbCritical);
            EXPECT_TRUE(forms::IsFormLoaded(WPDialog)) << "the dialog stays open for another try";
            // A refused dialog is closed by hand so that the next row opens its own. The test asks
            // first, because the EXPECT above does not stop it and `dialog` must not be used once
            // unloaded.
            if (forms::IsFormLoaded(WPDialog))
                forms::Unload(dialog);
        }
    }

    // Saved after the last row, so the file also shows whether a refused value was stored in spite
    // of its message.
    const std::map<std::string, SavedWaypoint> saved = savedWaypoints(saveAs(track, "saved.gpx"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = saved.find(row.name);
        if (!row.refusal.empty()) {
            EXPECT_EQ(found, saved.end()) << "stored at " << found->second.lat << ", " << found->second.lon;
            continue;
        }
        // An ASSERT, since the lines below dereference the iterator.
        ASSERT_NE(found, saved.end());
        // The rounding to six decimals shows in the UTM row: 40.018768646 is saved as 40.018769,
        // which is 3.5e-7 away and within the tolerance.
        EXPECT_NEAR(found->second.lat, row.lat, kSavedPrecision);
        EXPECT_NEAR(found->second.lon, row.lon, kSavedPrecision);
        // Compared exactly, so an empty box must leave no elevation at all. Expected values are
        // metres in either unit system: -1640 ft must come back as -500, which is 1640 / 3.28, the
        // same ratio as between the upper limits 328000 and 100000.
        EXPECT_EQ(found->second.ele, row.ele);
    }
}

TEST_F(TypedBoxesOnTheEngine, GotoCentresTheMapOnPositionsOnTheGlobeAndRefusesOthersNamingTheBox)
{
    // `first` and `second` follow the order in which a user says them: latitude and longitude, or
    // easting and northing.
    const struct {
        const char* name;
        bool utm;
        std::string first, second, zone;
        std::string refusal;
        double lat = 0, lon = 0;
    } rows[] = {
        {"decimal", false, "47.5", "8.5", "", "", 47.5, 8.5},
        {"letters apart", false, "47.5 S", "8.5 W", "", "", -47.5, -8.5},
        {"letters joined", false, "47.5S", "8.5W", "", "", -47.5, -8.5},
        {"lower-case letters joined", false, "47.5s", "8.5w", "", "", -47.5, -8.5},
        {"latitude 95", false, "95", "8.5", "", "Latitude must be a number -90 to 90."},
        {"latitude 95 S", false, "95S", "8.5", "", "Latitude must be a number -90 to 90."},
        {"longitude -180.5", false, "47.5", "-180.5", "", "Longitude must be a number -180 to 180."},
        {"zone 13", true, "476543.21", "4429876.54", "13", "", kTypedLatitude, kTypedLongitude},
        {"zone 0", true, "476543.21", "4429876.54", "0", "Zone must be a whole number 1 to 60."},
        {"zone 61", true, "476543.21", "4429876.54", "61", "Zone must be a whole number 1 to 60."},
        {"zone -32", true, "476543.21", "4429876.54", "-32", "Zone must be a whole number 1 to 60."},
        {"zone 12.5", true, "476543.21", "4429876.54", "12.5", "Zone must be a whole number 1 to 60."},
        {"easting 1e300", true, "1e300", "4429876.54", "13", "Easting must be a number 0 to 1000000."},
        {"northing -1e300", true, "476543.21", "-1e300", "13", "Northing must be a number -9500000 to 9500000."},
        {"zone not a number", true, "476543.21", "4429876.54", "twelve", "Didn't understand format, see help"},
    };
    frmMainForm* form = startShown();
    loadLoop("loop");
    useCoordinateType(1);
    form->menus()[MenuId::mnuGo].action()->trigger();
    // Unlike the waypoint dialog, this one is opened once and used for the whole table, so each
    // row types over the texts of the row before.
    frmGotoForm& go = *frmGoto;
    ASSERT_TRUE(go.Visible());
    // The map's centre, in longitude and latitude as PROJ reads the control's UTM position.
    auto centre = [] {
        // The engine writes the position into these three through the references; PROJ then turns
        // it into degrees independently of the program's own conversion.
        double x = 0, y = 0;
        int16_t zone = 0;
        mapwright::CallControl("getUTMPos", {RefArg(&x), RefArg(&y), RefArg(&zone)});
        return apptest::projLongitudeLatitude(x, y, zone);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        choose(row.utm ? go.optUTM : go.optLL);
        // txtY takes the first value in both modes, so with UTM chosen it is the easting that goes
        // there and the northing that goes into txtX.
        typeInto(go.txtY, row.first);
        typeInto(go.txtX, row.second);
        if (row.utm)
            typeInto(go.txtZone, row.zone);
        // Taken after the typing and before Enter: it is the centre left by the last accepted row,
        // which a refusal must keep.
        const auto before = centre();
        boxes->clear();
        // Enter goes to the box typed last, the zone for UTM and txtX otherwise, so the position
        // is submitted from the keyboard without a button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const auto [lon, lat] = centre();
        // A longitude of 0 means that the PROJ tool gave no answer; no row expects it as a real
        // result.
        ASSERT_NE(lon, 0) << "cs2cs answered";
        if (row.refusal.empty()) {
            EXPECT_TRUE(boxes->asked().empty()) << prompts()[0];
            EXPECT_NEAR(lat, row.lat, 1e-6);
            EXPECT_NEAR(lon, row.lon, 1e-6);
        } else {
            EXPECT_EQ(prompts(), std::vector<std::string>{row.refusal});
            EXPECT_EQ(firstIcon(), forms::vbCritical);
            // Exact equality is right here: an unmoved map gives PROJ the same input and so the
            // same output.
            EXPECT_EQ(lat, before.second) << "the map stays where it was";
            EXPECT_EQ(lon, before.first);
        }
    }
}

TEST_F(TypedBoxesOnTheEngine, TheTrackEditorKeepsTextsAsTypedAndItsNumberBoxesTakeNoTyping)
{
    // The box is a pointer to member, because the editor is opened anew for each row and the table
    // exists before any of them.
    const struct {
        const char* name;
        forms::TextBox frmEditTrackForm::*box;
        std::string typed;
        const char* element; // in the saved track; nothing for a box that shows a slider
    } rows[] = {
        {"name, a negative number", &frmEditTrackForm::Text1, "-5", "name"},
        {"name, 1e300", &frmEditTrackForm::Text1, "1e300", "name"},
        {"comment, inf", &frmEditTrackForm::Text2, "inf", "cmt"},
        {"description, huge", &frmEditTrackForm::Text3, "99999999999999999999", "desc"},
        {"source, zero", &frmEditTrackForm::Text4, "0", "src"},
        {"width typed", &frmEditTrackForm::widthbox, "9", nullptr},
        {"opacity typed", &frmEditTrackForm::alphabox, "50", nullptr},
        {"opacity typed, 1e300", &frmEditTrackForm::alphabox, "1e300", nullptr},
    };
    startShown();
    // Saved once before the first edit, so that the later files are compared with the engine's own
    // writing of the style and not with the fixture's.
    std::string track = saveAs(loadLoop("loop"), "delivered.gpx");
    const std::map<std::string, std::string> delivered = firstTrackElements(track);
    // Without an opacity in the file, at() throws; an empty one would make the later comparisons
    // prove nothing.
    ASSERT_FALSE(delivered.at("opacity").empty());
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RequestTrackProperties(track, 0);
        ASSERT_TRUE(forms::IsFormLoaded(frmEditTrack));
        frmEditTrackForm& editor = *frmEditTrack;
        forms::TextBox& box = editor.*row.box;
        // Read before typing, since for the slider boxes this is the text that both the Delete and
        // the keys must leave alone.
        const std::string shown = box.Text();
        typeInto(box, row.typed);
        if (!row.element) {
            EXPECT_EQ(box.Text(), shown) << "the box shows its slider and takes no typing";
        }
        boxes->clear();
        click(editor.OKButton);
        EXPECT_TRUE(boxes->asked().empty());
        EXPECT_FALSE(forms::IsFormLoaded(frmEditTrack));
        // The engine now knows the file by this new name, so the next row has to open the editor
        // with it.
        track = saveAs(track, "saved-" + std::to_string(++n) + ".gpx");
        const std::map<std::string, std::string> saved = firstTrackElements(track);
        if (row.element) {
            // Compared as text: "1e300" and twenty nines must come back character for character,
            // not as a number written anew.
            EXPECT_EQ(saved.at(row.element), row.typed);
        }
        // Holds for the text rows too: pressing OK must not alter the style when only a name or
        // comment was edited.
        EXPECT_EQ(saved.at("opacity"), delivered.at("opacity"));
        EXPECT_EQ(saved.at("width"), delivered.at("width"));
    }
}

TEST_F(TypedBoxesOnTheEngine, TheSplineDialogCommitsOnlyTheNumberOfPointsItShows)
{
    const std::string lessThanTheTrack =
        "Number of points to split to must be less than the total number of points in the track!";
    const std::string simplifyAboveTheTrack =
        "Number of points must be less than the total number of points in the track.";
    // `shown` differs from `typed` where the box drops keys: "-5" becomes 5, "1e300" becomes 1300
    // and "inf" becomes nothing. The value shown is the one judged, so 1300 is refused against 120
    // points. Splitting 120 by 50 leaves 50, 50 and a rest of 20; by 5 it gives 24 tracks of 5.
    const struct {
        const char* name;
        bool split;
        std::string typed;
        bool pasted;
        std::string shown; // the box's text once typed
        std::string refusal;
        std::vector<int> tracks; // the saved tracks' point counts
    } rows[] = {
        {"simplify to 37", false, "37", false, "37", "", {37}},
        {"simplify to -5", false, "-5", false, "5", "", {5}},
        {"simplify to the whole track", false, "120", false, "120", "", {kLoopPoints}},
        {"simplify to 0", false, "0", false, "0", "Number of points must be greater than 1.", {kLoopPoints}},
        {"simplify to 1", false, "1", false, "1", "Number of points must be greater than 1.", {kLoopPoints}},
        {"simplify to 1e300", false, "1e300", false, "1300", simplifyAboveTheTrack, {kLoopPoints}},
        {"simplify to a huge number", false, "99999999999999999999", false, "99999999999999999999",
            simplifyAboveTheTrack, {kLoopPoints}},
        {"simplify to inf", false, "inf", false, "", "Number of points must be numeric!", {kLoopPoints}},
        {"simplify to 2.5, pasted", false, "2.5", true, "2.5", "Number of points must be a whole number!",
            {kLoopPoints}},
        {"simplify to 0.5, typed", false, "0.5", false, "0.5", "Number of points must be a whole number!",
            {kLoopPoints}},
        {"simplify to 37.5, typed", false, "37.5", false, "37.5", "Number of points must be a whole number!",
            {kLoopPoints}},
        {"split by 50", true, "50", false, "50", "", {50, 50, 20}},
        {"split by -5", true, "-5", false, "5", "", std::vector<int>(kLoopPoints / 5, 5)},
        {"split by the whole track", true, "120", false, "120", "", {kLoopPoints}},
        {"split by 0", true, "0", false, "0", "Number of points to split must be at least 1!", {kLoopPoints}},
        {"split by 121", true, "121", false, "121", lessThanTheTrack, {kLoopPoints}},
        {"split by 1e300", true, "1e300", false, "1300", lessThanTheTrack, {kLoopPoints}},
        {"split by inf", true, "inf", false, "", "Number of points to split must be numeric!", {kLoopPoints}},
        {"split by 0.5, typed", true, "0.5", false, "0.5", "Number of points to split must be a whole number!",
            {kLoopPoints}},
        {"split by 2.5, pasted", true, "2.5", true, "2.5", "Number of points to split must be a whole number!",
            {kLoopPoints}},
    };
    startShown();
    RightClickSegment = kLoopPoints;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh copy, because an accepted row changes the track and the next one
        // counts on 120 points again.
        const std::string track = loadLoop("loop-" + std::to_string(++n));
        OpenSplineDialog(track, 0, kLoopPoints);
        frmSplineForm& dialog = *frmSpline;
        // Simplify rows make no choice and so rely on the dialog opening with that option set.
        if (row.split)
            choose(dialog.optsplit);
        forms::TextBox& box = row.split ? dialog.splitbox : dialog.simpbox;
        if (row.pasted)
            pasteInto(box, row.typed);
        else
            typeInto(box, row.typed);
        // Checked before OK, so that a key wrongly kept or dropped is told apart from a wrong
        // verdict on the number.
        EXPECT_EQ(box.Text(), row.shown);
        boxes->clear();
        click(dialog.cmdOK);
        if (row.refusal.empty()) {
            EXPECT_TRUE(boxes->asked().empty()) << prompts()[0];
            EXPECT_FALSE(forms::IsFormLoaded(frmSpline));
        } else {
            EXPECT_EQ(prompts(), std::vector<std::string>{row.refusal});
            EXPECT_TRUE(forms::IsFormLoaded(frmSpline)) << "nothing is committed";
            // Cancel closes the dialog before the next row opens it, and the save below then shows
            // that refusing and cancelling left the 120 points whole.
            if (forms::IsFormLoaded(frmSpline)) {
                EXPECT_TRUE(dialog.cmdOK.Enabled()) << "OK may be pressed again";
                click(dialog.cmdCancle);
            }
        }
        // Read back for refused rows as well; the order of the tracks counts, since the rest of a
        // split must come last.
        std::vector<int> sizes;
        for (const apptest::SavedTrack& saved : apptest::readSavedGpx(saveAs(track, "saved.gpx")).tracks)
            sizes.push_back(saved.points);
        EXPECT_EQ(sizes, row.tracks);
    }
}

// Enter in the simplify box previews the number typed: a fraction is refused there too, the box
// and the slider keep what they held, rather than the box reading another number into it.
TEST_F(TypedBoxesOnTheEngine, EnterOnAFractionInTheSimplifyBoxRefusesIt)
{
    startShown();
    RightClickSegment = kLoopPoints;
    OpenSplineDialog(loadLoop("loop"), 0, kLoopPoints);
    frmSplineForm& dialog = *frmSpline;
    // The slider's value before typing; neither the keys nor the refused Enter may move it.
    const int before = dialog.numsimplify.Value();
    typeInto(dialog.simpbox, "2.5");
    boxes->clear();
    QTest::keyClick(dialog.simpbox.widget(), Qt::Key_Return);
    EXPECT_EQ(prompts(), std::vector<std::string>{"Number of points must be a whole number!"});
    // The dot must survive: a box that dropped it would hold 25, a valid count for this track, and
    // preview that instead.
    EXPECT_EQ(dialog.simpbox.Text(), "2.5");
    EXPECT_EQ(dialog.numsimplify.Value(), before);
    // Closes the dialog that the refusal left open.
    click(dialog.cmdCancle);
}

} // namespace typed_boxes_test
