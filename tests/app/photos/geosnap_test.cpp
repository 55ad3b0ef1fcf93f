// Photo geotagging: the offset text and the window's calls against the recording control (the
// real engine's runs are in geosnap_engine_test.cpp).
#include <gtest/gtest.h>

#include "tests/app/photos/geosnap_fixture.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace {

using mapwright::frmGeosnap;
using mapwright::kInvalidTimeOffset;
using mapwright::ParseTimeOffset;
using mapwright::TimeOffsetText;

// Checks both directions of the offset text, hours:minutes:seconds with an optional sign, against
// a count of seconds: "5:30:00" is 5 * 3600 + 30 * 60 = 19800.
TEST(GeosnapOffset, TextAndSeconds)
{
    struct Case {
        const char* text;
        int32_t seconds;
    };
    // The sign covers the whole offset, so "-7:30:00" is -(25200 + 1800) = -27000, and it counts
    // even before zero hours. Two or four parts, 60 minutes or a minus sign inside the text are
    // refused, while hours that are no number count as 0. 999999 hours would be 3599996400
    // seconds, more than an int32_t holds.
    const std::vector<Case> cases{{"-7:00:00", -25200}, {"5:30:00", 19800}, {"7:00", kInvalidTimeOffset},
        {"7:00:00:00", kInvalidTimeOffset}, {"7:60:00", kInvalidTimeOffset}, {"7:-5:00", kInvalidTimeOffset},
        {"x:00:00", 0}, {"-0:30:00", -1800}, {"-7:30:00", -27000}, {"+7:00:00", 25200},
        {"999999:00:00", kInvalidTimeOffset}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeOffset(c.text), c.seconds) << c.text;
    // Minus half an hour has zero whole hours, so the sign must be written apart from the hour
    // number.
    EXPECT_EQ(TimeOffsetText(-1800), "-0:30:00");
    EXPECT_EQ(TimeOffsetText(19800), "5:30:00");
    EXPECT_EQ(TimeOffsetText(0), "0:00:00");
}

// Copies the recorded calls to one member in the order they were made, so the result stays as it
// is when later clicks record more.
std::vector<apptest::RecordedCall> geosnapCallsTo(const std::string& member)
{
    std::vector<apptest::RecordedCall> found;
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == member)
            found.push_back(call);
    return found;
}

class GeosnapWindow : public apptest::GeosnapWindowTest {
protected:
    // Returns void because the ASSERT macros need it.
    void openWithOneFile()
    {
        mapwright::frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        form->Show();
        mapwright::LayerRecord walk;
        walk.Path = "/tracks/walk.gpx";
        walk.Name = "walk.gpx";
        // TearDown empties Layers, so slot 0 may not exist yet. LayerCount is a separate variable
        // and has to be set to match.
        if (mapwright::Layers.empty())
            mapwright::Layers.resize(1);
        mapwright::Layers[0] = walk;
        mapwright::LayerCount = 1;
        // Reset after the main window's start and before ShowGeosnap, so that the calls counted by
        // a test are those of the Geosnap window, its getLayerPicProps on opening included.
        apptest::resetRecordingControl();
        mapwright::ShowGeosnap(false);
        ASSERT_TRUE(frmGeosnap->Visible());
    }
};

// Uses start() instead of openWithOneFile(), so no layer is set up and ShowGeosnap must ask its
// one box without loading the window.
TEST_F(GeosnapWindow, NoFileNoWindow)
{
    start()->Show();
    mapwright::ShowGeosnap(false);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Please load a GPS file before selecting Geosnap.");
    EXPECT_FALSE(forms::IsFormLoaded(frmGeosnap));
}

TEST_F(GeosnapWindow, ExifWritingAloneSendsModeOneAndARefusedRunEndsTheBusyState)
{
    // Without ExifTool, beginning a run with Exif writing ticked brings up the notice, so the call
    // looked for below needs the program installed.
    if (!mapwright::ExifToolInstalled())
        GTEST_SKIP() << mapwright::kExifToolProgram << " is not installed";
    openWithOneFile();
    EXPECT_EQ(frmGeosnap->pathlabel.Caption(), "Path: /tracks/walk.gpx");
    ASSERT_EQ(geosnapCallsTo("getLayerPicProps").size(), 1u);
    frmGeosnap->txtPicDir.Text("/photos");
    // Choosing a time zone fills in the offset text, which the run then passes on in seconds:
    // "-7:00:00" arrives as -25200 in args[3].
    frmGeosnap->cmbTimeZone.ListIndex(1);
    EXPECT_EQ(frmGeosnap->txtOffset.Text(), "-7:00:00");
    frmGeosnap->placeWaypointsCheck.Value(forms::vbUnchecked);
    EXPECT_FALSE(frmGeosnap->removeCheck.Enabled());
    frmGeosnap->writeEXIFCheck.Value(forms::vbChecked);
    // Scripted before the click, since the control's answer decides how the click ends: after -1
    // the busy flag must be down and the button usable again.
    apptest::scriptAnswer("setPicProps", -1);
    frmGeosnap->cmdPlacePics.Click();
    const auto runs = geosnapCallsTo("setPicProps");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args[3], "-25200");
    EXPECT_EQ(runs[0].args[4], "1");
    EXPECT_EQ(runs[0].args[7], "1");
    EXPECT_FALSE(mapwright::GeosnapBusy);
    EXPECT_TRUE(frmGeosnap->cmdPlacePics.Enabled());
}

TEST_F(GeosnapWindow, AnOffsetItCannotReadStartsNothing)
{
    openWithOneFile();
    frmGeosnap->txtPicDir.Text("/photos");
    frmGeosnap->placeWaypointsCheck.Value(forms::vbChecked);
    frmGeosnap->writeEXIFCheck.Value(forms::vbUnchecked);
    // Two parts are no offset, as in the table of the first test. The click must stop at the
    // message, before setPicProps.
    frmGeosnap->txtOffset.Text("7:00");
    frmGeosnap->cmdPlacePics.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Invalid time offset.  Format is hh:mm:ss, and can be negative or positive.");
    EXPECT_TRUE(geosnapCallsTo("setPicProps").empty());
    // The unreadable offset is still in its box, so OK must not close the window either.
    frmGeosnap->cmdOK.Click();
    EXPECT_TRUE(frmGeosnap->Visible()) << "the window stays open";
}

TEST_F(GeosnapWindow, TheControlsPropsFillTheBoxes)
{
    openWithOneFile();
    // SysAllocString allocates the strings and they stay this test's to free, which the
    // VariantClear loop does once the event has been raised.
    std::vector<com::Variant> args{com::Variant::fromBstr(com::SysAllocString("/photos/trip")),
        com::Variant::fromBstr(com::SysAllocString("")), com::Variant::fromI4(-1800)};
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(13, args));
    for (com::Variant& v : args)
        com::VariantClear(v);
    // Both folder boxes end up with the folder from the event, and the -1800 seconds come back as
    // offset text.
    EXPECT_EQ(frmGeosnap->txtPicDir.Text(), "/photos/trip");
    EXPECT_EQ(frmGeosnap->txtGeosnapDest.Text(), "/photos/trip");
    EXPECT_EQ(frmGeosnap->txtOffset.Text(), "-0:30:00");
}

// A thumbnail is at least one pixel each way: a size below that is refused as a size that is no
// number is, before anything is asked of the control, so that no page links thumbnails never made.
TEST_F(GeosnapWindow, ThumbnailSizesBelowOnePixelAreRefusedAsSizesThatAreNoNumber)
{
    struct Case {
        const char* width;
        const char* height;
        bool refused;
    };
    // The rows put the bad size in the width, in the height or in both. "0.5" is a number but
    // still less than one pixel.
    const std::vector<Case> cases{{"0", "-5", true}, {"0", "120", true}, {"160", "0", true}, {"-1", "120", true},
        {"0.5", "120", true}, {"wide", "120", true},
        // The last row: a page that is made leaves the window busy until it is done.
        {"1", "1", false}};
    openWithOneFile();
    // The photo folder and the page's folder are chosen in their folder dialogs, as the user
    // chooses them.
    const std::string lastPicDirectory = mapwright::LastPicDirectory;
    // The scripted folders are handed out in the order they are queued, so the photo folder's
    // button has to be clicked before the destination's.
    auto folders = std::make_shared<forms::ScriptedDialogs>();
    forms::SetDialogService(folders);
    folders->folders.push_back(std::string("/photos"));
    folders->folders.push_back(std::string("/web"));
    testinput::click(frmGeosnap->cmdSetPicDir.widget());
    testinput::click(frmGeosnap->cmdSetGeosnapDest.widget());
    forms::SetDialogService(nullptr);
    // LastPicDirectory outlives the window, so the value from before the picks is put back.
    mapwright::LastPicDirectory = lastPicDirectory;
    // The refusal's message also covers a bad destination, so both folders must be in place for
    // the sizes alone to decide each case.
    ASSERT_EQ(frmGeosnap->txtPicDir.Text(), "/photos");
    ASSERT_EQ(frmGeosnap->txtGeosnapDest.Text(), "/web");
    for (const Case& c : cases) {
        // Boxes and calls are cleared for each row, so the counts below belong to that row alone.
        boxes->clear();
        apptest::resetRecordingControl();
        apptest::typeOver(frmGeosnap->txtThumbWidth, c.width);
        apptest::typeOver(frmGeosnap->txtThumbHeight, c.height);
        testinput::click(frmGeosnap->cmdGeosnap.widget());
        const std::string size = std::string(c.width) + " x " + c.height;
        if (c.refused) {
            ASSERT_EQ(boxes->asked().size(), 1u) << size;
            EXPECT_EQ(
                boxes->asked()[0].prompt, "Width and Height must be numeric, Destination must be a valid directory")
                << size;
            EXPECT_TRUE(geosnapCallsTo("Geosnap").empty()) << size;
        } else {
            // The streamed text is evaluated only when the check fails, and then there is a first
            // box to read.
            EXPECT_TRUE(boxes->asked().empty()) << size << ": " << boxes->asked().at(0).prompt;
            const auto runs = geosnapCallsTo("Geosnap");
            ASSERT_EQ(runs.size(), 1u) << size;
            EXPECT_EQ(runs[0].args[2], c.width) << size;
            EXPECT_EQ(runs[0].args[3], c.height) << size;
        }
    }
}

} // namespace
