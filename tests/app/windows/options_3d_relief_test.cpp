// The 3-D options and the relief/elevation-colour windows against the recording control: what
// each change stores and sends.
#include <QImage>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/export/frmExport.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"
#include "app/windows/frm3d.h"
#include "app/windows/frmRelief.h"

namespace {

using apptest::recordedCalls;
using mapwright::frm3d;
using mapwright::frmRelief;

// Units is a global that several tests set to 0 (feet) or 1 (metres). It is saved once the base
// set-up is done and put back after both windows are unloaded, so no test hands its unit to the
// next.
class OptionWindows : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    void SetUp() override
    {
        WithScriptedDialogs::SetUp();
        savedUnits = mapwright::Units;
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frm3d))
            forms::Unload(*frm3d);
        if (forms::IsFormLoaded(frmRelief))
            forms::Unload(*frmRelief);
        mapwright::Units = savedUnits;
        WithScriptedDialogs::TearDown();
    }
    // Starts the program and forgets the calls made on the way, so a test counts only what its own
    // steps send. The load check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    mapwright::frmMainForm* startShown()
    {
        mapwright::frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        apptest::resetRecordingControl();
        return form;
    }
    int16_t savedUnits = 0;
};

TEST_F(OptionWindows, ThreeDOptionsRoundOnOpeningAndSendAllElevenValues)
{
    mapwright::frmMainForm* form = startShown();
    // Neither value is one the window keeps: opening it turns 2.1 into 2.0 and 1.7 into 1.5 in the
    // variables themselves, and sends the settings.
    mapwright::VerticalExaggeration = 2.1f;
    mapwright::TextureRatio = 1.7f;
    form->menus()[mapwright::MenuId::mnu3D].Click();
    ASSERT_TRUE(frm3d->Visible());
    EXPECT_EQ(frm3d->Caption(), "3d Options");
    EXPECT_FLOAT_EQ(mapwright::VerticalExaggeration, 2.0f);
    EXPECT_FLOAT_EQ(mapwright::TextureRatio, 1.5f);
    EXPECT_EQ(frm3d->lblVerticalexag.Caption(), "Vertical Exaggeration: 2.00");
    ASSERT_FALSE(apptest::callsTo("set3dSettings").empty());

    apptest::resetRecordingControl();
    // Position 1 of the slider stands for 0.25. The caption writes it without the leading zero,
    // while the command carries "0.25".
    frm3d->sldVerticalExag.Value(1);
    EXPECT_EQ(frm3d->lblVerticalexag.Caption(), "Vertical Exaggeration: .25");
    frm3d->chk3dTracks.Value(forms::vbChecked);
    frm3d->cmb3dSource.ListIndex(0);
    const auto sent = apptest::callsTo("set3dSettings");
    // The slider, the check box and the combo each send once, and the last call carries the state
    // left by all three: 0.25 in argument 4 and the source, 0, in argument 7.
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent.back().args.size(), 11u);
    EXPECT_EQ(sent.back().args[4], "0.25");
    EXPECT_TRUE(mapwright::ShowTracks3d);
    EXPECT_EQ(mapwright::ForceDownload, 0);
    EXPECT_EQ(sent.back().args[7], "0");

    frm3d->cmdOk.Click();
    EXPECT_FALSE(forms::IsFormLoaded(frm3d));
}

TEST_F(OptionWindows, ThreeDOptionsOpenWithValuesTheirSlidersCannotShow)
{
    startShown();
    // The values are set after the start and before the window opens. 500000 vertices show as the
    // slider's 300000, and an interpolation of 3 leaves its combo with no entry chosen (-1).
    mapwright::NumberOfVertices = 500000;
    mapwright::Interpolation3d = 3;
    // The source sent at the start is remembered before the variable is changed to 7. The combo
    // must show the remembered one, and the 7 must survive the opening.
    const int16_t sentAtStart = mapwright::ForceDownload;
    mapwright::ForceDownload = 7;
    frm3d->Show();
    EXPECT_EQ(frm3d->sldNumVertices.Value(), 300000);
    EXPECT_EQ(frm3d->cmbInterpolation.ListIndex(), -1);
    // The data source is the one the 3-D view uses, sent at the start.
    EXPECT_EQ(frm3d->cmb3dSource.ListIndex(), sentAtStart);
    EXPECT_EQ(mapwright::ForceDownload, 7) << "showing it stores nothing";
}

// The vertex slider keeps where the user leaves it, however it was moved, and sends it.
TEST_F(OptionWindows, TheVertexSliderKeepsEveryWayTheUserMovesIt)
{
    mapwright::frmMainForm* form = startShown();
    const struct {
        // The order of the moves matters, as each starts from the value the one before left and
        // has to change it. Right, for example, follows Home, where there is room to move up;
        // straight after End it would change nothing.
        const char* how;
        std::function<void(QSlider*)> move;
    } moves[] = {
        {"End", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }},
        {"Home", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Home); }},
        {"Right", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }},
        {"a click on the track near its end",
            [](QSlider* s) {
                // Six pixels in from the right edge and halfway down the slider.
                testinput::click(s, {s->width() - 6, s->height() / 2});
            }},
        // The wheel turns the slider the user works: its thumb taken (and let go where it was) first.
        {"the wheel",
            [](QSlider* s) {
                testinput::click(s, testinput::thumbOf(s));
                testinput::wheel(s, -1, s->rect().center());
            }},
        {"a drag of the thumb",
            [](QSlider* s) {
                // The drag goes 70 pixels to the left.
                testinput::dragBy(s, testinput::thumbOf(s), {-70, 0});
            }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.how);
        form->menus()[mapwright::MenuId::mnu3D].Click();
        ASSERT_TRUE(frm3d->Visible());
        QSlider* slider = frm3d->sldNumVertices.slider();
        // Taken after the window has opened, so that any adjustment made by opening does not pass
        // for the user's move.
        const int before = slider->value();
        apptest::resetRecordingControl();
        move.move(slider);
        const int chosen = slider->value();
        // A move that changed nothing would make the checks below pass without testing anything.
        ASSERT_NE(chosen, before);
        EXPECT_EQ(mapwright::NumberOfVertices, chosen);
        const auto sent = apptest::callsTo("set3dSettings");
        ASSERT_FALSE(sent.empty());
        // The argument is text and is compared as a number, so the way it is written does not
        // matter.
        EXPECT_EQ(std::stod(sent.back().args[0]), chosen);
        testinput::click(frm3d->cmdOk, frm3d->cmdOk.widget()->rect().center());
        ASSERT_FALSE(forms::IsFormLoaded(frm3d));
        // A new window has to take its position from the stored value, since the one the user
        // worked is gone.
        form->menus()[mapwright::MenuId::mnu3D].Click();
        EXPECT_EQ(frm3d->sldNumVertices.Value(), chosen);
        forms::Unload(*frm3d);
    }
}

// A metre counts as 3.28 feet here. 1000 ft / 3.28 is 304.9, stored as 304 m; shown again, 304 *
// 3.28 is 997.1, hence 997 ft. An applied range goes out as three setElevTiles calls, told apart
// by their first arguments.
TEST_F(OptionWindows, ReliefRangeInFeetIsStoredInWholeMetres)
{
    startShown();
    mapwright::Units = 0;
    frmRelief->Show();
    EXPECT_TRUE(apptest::callsTo("setElevTiles").empty()) << "nothing is sent while loading";
    frmRelief->minbox.Text("0");
    frmRelief->maxbox.Text("1000");
    frmRelief->cmdApply.Click();
    EXPECT_DOUBLE_EQ(mapwright::MaxGenEle, 304);
    const auto sent = apptest::callsTo("setElevTiles");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].args[0], "0");
    EXPECT_EQ(sent[1].args[0], "2");
    EXPECT_EQ(sent[2].args[0], "10");
    EXPECT_FALSE(frmRelief->errorlabel.Visible());
    // The box still holds the typed 1000; only a window opened anew shows what the stored metres
    // give.
    forms::Unload(*frmRelief);
    frmRelief->Show();
    EXPECT_EQ(frmRelief->maxbox.Text(), "997");
}

// Feet typed into the range boxes and applied are kept in whole metres toward minus infinity, and
// the window opened again shows those metres in whole feet the same way: a depth below sea level
// comes back no shallower than it was typed.
TEST_F(OptionWindows, TypedFeetBelowSeaLevelRoundDownLikeTheFeetShown)
{
    // For -100 ft, -100 / 3.28 is -30.5, stored as -31 m, and -31 * 3.28 is -101.7, shown as -102
    // ft. Rounding toward zero would give -30 m and then -98 ft, shallower than typed. -1 and -3
    // ft both fall to -1 m, which shows as -4 ft.
    const struct {
        const char* typed;
        double stored;
        const char* shownAgain;
    } rows[] = {
        {"-100", -31, "-102"},
        {"-1", -1, "-4"},
        {"-3", -1, "-4"},
        {"0", 0, "0"},
        {"1000", 304, "997"},
    };
    startShown();
    mapwright::Units = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        frmRelief->Show();
        apptest::typeOver(frmRelief->minbox, row.typed);
        // 2000 ft lies above every lowest value in the table, so no row is refused as reversed.
        apptest::typeOver(frmRelief->maxbox, "2000");
        testinput::click(frmRelief->cmdApply.widget());
        EXPECT_FALSE(frmRelief->errorlabel.Visible());
        EXPECT_DOUBLE_EQ(mapwright::MinGenEle, row.stored);
        forms::Unload(*frmRelief);
        frmRelief->Show();
        EXPECT_EQ(frmRelief->minbox.Text(), row.shownAgain);
        forms::Unload(*frmRelief);
    }
}

// The shade chosen from the combo applies the colours at once, with no click on Apply. The
// unreadable highest value shows the error label and holds back setElevTiles, but the colours are
// still stored and sent.
TEST_F(OptionWindows, AWordInTheRangeSendsTheColoursButNotTheRange)
{
    startShown();
    mapwright::Units = 1;
    frmRelief->Show();
    frmRelief->maxbox.Text("abc");
    frmRelief->ShadeCombo.ListIndex(1);
    EXPECT_TRUE(frmRelief->errorlabel.Visible());
    EXPECT_EQ(mapwright::Colors[16], 0xFF0000);
    EXPECT_EQ(mapwright::Colors[20], 0x0000FF);
    EXPECT_FALSE(apptest::callsTo("setDefaultColor").empty());
    EXPECT_TRUE(apptest::callsTo("setElevTiles").empty());
}

// The elevation range typed key by key and applied: ends beyond the Earth's elevations and a
// lowest above the highest are refused in the red label, naming the boxes, and neither stored
// nor sent (the label's text shown whole); equal ends are taken (every pixel then gets the lowest
// colour). The settings file, as an INI reader sees it, holds the last range taken.
TEST_F(OptionWindows, TheElevationRangeTakesOnlyTheEarthsElevationsLowestFirst)
{
    // The limits are inclusive, and the feet are the metres times 3.28: 11000 * 3.28 is 36080 and
    // 9000 * 3.28 is 29520. Typed exactly, those feet are taken and stored as -11000 and 9000; in
    // metres, -11001 and 9001 are each refused for being one too far.
    const std::string outsideInMetres = "Elevation min/max must be -11000 to 9000 m!";
    const std::string outsideInFeet = "Elevation min/max must be -36080 to 29520 ft!";
    const std::string reversed = "Elevation min must not be above max!";
    // The rows run in one open window and build on each other: a refused row expects the range the
    // last taken row stored. The stored ends are in metres whatever the row's unit. The last row
    // has to be a taken one, because the settings file is checked against its 500.
    const struct {
        const char* name;
        int16_t units;
        const char* lowest;
        const char* highest;
        std::string refusal; // empty: taken
        double storedLowest, storedHighest;
    } rows[] = {
        {"metres taken", 1, "-400", "8848", "", -400, 8848},
        {"1e300 as the lowest", 1, "1e300", "2000", outsideInMetres, -400, 8848},
        {"-1e300 as the highest", 1, "0", "-1e300", outsideInMetres, -400, 8848},
        {"-1e300 feet", 0, "-1e300", "1000", outsideInFeet, -400, 8848},
        {"below the deepest sea", 1, "-11001", "100", outsideInMetres, -400, 8848},
        {"above the highest summit", 1, "0", "9001", outsideInMetres, -400, 8848},
        {"reversed", 1, "7000", "100", reversed, -400, 8848},
        {"reversed in feet", 0, "1000", "-1000", reversed, -400, 8848},
        {"feet taken", 0, "-36080", "29520", "", -11000, 9000},
        {"equal ends", 1, "500", "500", "", 500, 500},
    };
    mapwright::frmMainForm* form = startShown();
    frmRelief->Show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The unit changes while the window stays open, so Apply has to read it at the click. A
        // lowest of 0 with a highest of -1e300 is both reversed and out of range, and the message
        // about the limits is the one expected.
        mapwright::Units = row.units;
        apptest::resetRecordingControl();
        apptest::typeOver(frmRelief->minbox, row.lowest);
        apptest::typeOver(frmRelief->maxbox, row.highest);
        testinput::click(frmRelief->cmdApply.widget());
        EXPECT_EQ(frmRelief->errorlabel.Visible(), !row.refusal.empty());
        if (!row.refusal.empty()) {
            EXPECT_EQ(frmRelief->errorlabel.Caption(), row.refusal);
            const apptest::CaptionFaults cut = apptest::cutTexts(frmRelief->window());
            EXPECT_TRUE(cut.faults.empty()) << cut.listed();
        }
        // Both sides are true for a refused row and false for a taken one, so a range sent in
        // spite of a refusal fails, and so does a taken range that is not sent.
        EXPECT_EQ(apptest::callsTo("setElevTiles").empty(), !row.refusal.empty()) << "the range sent";
        EXPECT_DOUBLE_EQ(mapwright::MinGenEle, row.storedLowest);
        EXPECT_DOUBLE_EQ(mapwright::MaxGenEle, row.storedHighest);
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"); keep && !row.refusal.empty())
            frmRelief->window()->grab().save(QString::fromStdString(std::string(keep) + "/relief-refused.png"));
    }
    forms::Unload(*frmRelief);
    // The main window is unloaded before the file is read, so the settings are those kept when the
    // program ends.
    forms::Unload(*form);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Settings/MinGenEle").toString(), "500");
    EXPECT_EQ(saved.value("Settings/MaxGenEle").toString(), "500");
}

TEST_F(OptionWindows, ReliefSlidersStoreAndSendWithTheOverlayAsItIs)
{
    startShown();
    mapwright::ShadeRelief = false;
    frmRelief->Show();
    // The reset changes several sliders, yet one setRelief call has to carry them all. The overlay
    // was turned off beforehand to show that the reset does not turn it on.
    frmRelief->cmdResetRelief.Click();
    const auto sent = apptest::callsTo("setRelief");
    ASSERT_EQ(sent.size(), 1u) << "one call for the whole reset";
    EXPECT_EQ(sent[0].args[0], "0") << "the overlay stays off";
    EXPECT_EQ(mapwright::ReliefAlpha2, 140);
    EXPECT_EQ(mapwright::ReliefDetail, 2);
    // The angle is in radians: 7 * pi / 4 is about 5.49779, or 315 degrees. The tolerance covers
    // the shortened pi and the rounding of the stored value.
    EXPECT_NEAR(mapwright::ReliefAngle, 7 * 3.14159265 / 4, 1e-5);
    EXPECT_EQ(mapwright::ReliefStatic, 1);

    frmRelief->cmdReliefOn.Click();
    EXPECT_TRUE(mapwright::ShadeRelief);
    // On is sent as "-1" and off as "0", so a comparison with "1" would fail.
    EXPECT_EQ(apptest::callsTo("setRelief").back().args[0], "-1");
}

TEST_F(OptionWindows, APickedSwatchColourGoesWithTheNextApplication)
{
    startShown();
    mapwright::Units = 1;
    frmRelief->Show();
    // The colour is queued before the click that opens the scripted colour dialog.
    dialogs->colors.push_back(0x123456);
    testinput::click(frmRelief->picColor(7), frmRelief->picColor(7).widget()->rect().center());
    EXPECT_EQ(frmRelief->picColor(7).BackColor(), 0x123456u);
    // Picking paints only the swatch. The colour reaches Colors[18] when the contour box is
    // checked and the window's settings are applied, and Colors[23] when setcustomcmd is clicked.
    EXPECT_NE(mapwright::Colors[18], 0x123456);
    frmRelief->chkContour.Value(forms::vbChecked);
    EXPECT_EQ(mapwright::Colors[18], 0x123456);
    EXPECT_EQ(mapwright::ContourElevTiles, 1);
    frmRelief->setcustomcmd.Click();
    EXPECT_EQ(mapwright::Colors[23], 0x123456);
}

} // namespace

namespace {

// The windows of the export, photo and option rooms drawn as the user sees them, saved for a look.
TEST_F(OptionWindows, TheWindowsDrawTheirControls)
{
    startShown();
    // Without MW_SCREENSHOT_DIR the pictures go to the test's temporary folder, so drawing and
    // saving are checked on every run.
    const std::string out = std::getenv("MW_SCREENSHOT_DIR") ? std::getenv("MW_SCREENSHOT_DIR") : dir.path();
    auto save = [&](forms::Form& window, const char* name) {
        const QImage picture = window.window()->grab().toImage();
        // A window that was not laid out would give a tiny or empty picture; an empty one has
        // width 0.
        EXPECT_GT(picture.width(), 300) << name;
        EXPECT_TRUE(picture.save(QString::fromStdString(out + "/" + name + ".png"))) << name;
    };
    frm3d->Show();
    save(*frm3d, "options_3d");
    frmRelief->Show();
    save(*frmRelief, "relief");
    mapwright::mnuExport_Click();
    save(*mapwright::frmExport, "export");
    // This window and the two photo windows are unloaded here, because TearDown closes only the
    // 3-D and relief windows.
    forms::Unload(*mapwright::frmExport);
    mapwright::frmExifTool->Show();
    save(*mapwright::frmExifTool, "exiftool_notice");
    forms::Unload(*mapwright::frmExifTool);
    mapwright::LayerRecord walk;
    walk.Path = "/tracks/walk.gpx";
    walk.Name = "walk.gpx";
    if (mapwright::Layers.empty())
        mapwright::Layers.resize(1);
    mapwright::Layers[0] = walk;
    mapwright::LayerCount = 1;
    mapwright::ShowGeosnap(false);
    save(*mapwright::frmGeosnap, "geosnap");
    forms::Unload(*mapwright::frmGeosnap);
    // This fixture's TearDown does not touch Layers, so the test empties the record it wrote there
    // itself.
    mapwright::Layers[0] = {};
}

} // namespace
