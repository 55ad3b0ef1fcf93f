// The blending window against the recording control: what opening sends, a preset sent once with
// the window already showing it, the sliders' and the check box's values, and the map's keys
// moving the sliders.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/com/variant.h"

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmImage.h"

namespace blending_test {

using mapwright::frmImage;

// Changes made in the blending window are checked through the setImageProps calls the control
// recorded, which blendsSent() turns back into numbers. The opposite direction is an event raised
// with the id below, which must move the sliders without causing a new call. The tests set the
// global blend settings before open(), since the window takes its first values from them, and
// clear the recording before each step whose calls they count.
constexpr int kUpdateImageProps = 19;

// The fields stand in the order of the call's arguments, because blendsSent() fills them by
// position.
struct Sent {
    int first, second;
    double alpha, brightness, contrast, sharpness, extra;
};

// The calls keep their recorded order, so back() is the latest blend. A call with fewer than seven
// arguments, or with one that is no number, throws and fails the test.
std::vector<Sent> blendsSent()
{
    std::vector<Sent> found;
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == "setImageProps") {
            const auto& a = call.args;
            found.push_back({std::stoi(a.at(0)), std::stoi(a.at(1)), std::stod(a.at(2)), std::stod(a.at(3)),
                std::stod(a.at(4)), std::stod(a.at(5)), std::stod(a.at(6))});
        }
    return found;
}

class Blending : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        // Calls made while the main window starts are dropped, so a test sees only what the
        // blending window sends.
        apptest::resetRecordingControl();
    }
    void open(mapwright::MenuId entry = mapwright::MenuId::mnuImageProps)
    {
        main->menus()[entry].action()->trigger();
        ASSERT_TRUE(frmImage.loaded());
    }
    mapwright::frmMainForm* main = nullptr;
};

// The blend's lists are its own: showing a built-in set in them leaves the set the map keeps for
// the next start and its map toggle as they were.
TEST_F(Blending, ItsListsLeaveTheMapsTileSetAndItsToggle)
{
    const int16_t shown = mapwright::CurrentTileSet;
    // The entry flips the map off, away from its state at the start, so a list that switched it
    // back on would be noticed.
    main->menus()[mapwright::MenuId::mnuShowTiles].action()->trigger();
    ASSERT_FALSE(mapwright::ShowTiles);
    mapwright::NewComboTileset1 = 17; // LandSat .0625°
    mapwright::NewComboTileset2 = 22; // Can Topo 0.003
    open();
    EXPECT_EQ(frmImage->tile1combo.Text(), "Landsat");
    EXPECT_EQ(frmImage->tile2combo.Text(), "Can Topo");
    EXPECT_EQ(mapwright::CurrentTileSet, shown);
    EXPECT_FALSE(mapwright::ShowTiles);
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleMap).Value(), forms::tbrUnpressed);
}

TEST_F(Blending, OpeningShowsTheValuesAndSendsOncePerListItSelects)
{
    // These values differ from those of the first preset, 0.5 for the blend and 1.0 for
    // brightness, so a preset applied by mistake on opening would show.
    mapwright::AlphaBlendValue = 0.3;
    mapwright::BrightnessPro = 1.2;
    mapwright::ContrastPro = 1.0;
    mapwright::Sharpness = 0.25;
    mapwright::NewComboTileset1 = 2050;
    mapwright::NewComboTileset2 = 2010;
    open();
    EXPECT_EQ(frmImage->Caption(), "Combo Blending");
    EXPECT_EQ(frmImage->comboSlider.Value(), 30);
    // The position is the brightness less 0.5, times 100: 1.2 gives 70.
    EXPECT_EQ(frmImage->brightSlider.Value(), 70);
    EXPECT_EQ(frmImage->contrastcheck.Value(), forms::vbUnchecked);
    EXPECT_EQ(frmImage->presetCombo.Text(), "Default MyTopo/Aerial Blending");
    EXPECT_EQ(frmImage->tile1combo.Text(), "MyTopo");
    EXPECT_EQ(frmImage->tile2combo.Text(), "Open Street Map");
    // Equal counts together with the loop over the first list's entries keep the "Combo" set from
    // being offered as a part of itself.
    EXPECT_EQ(frmImage->tile1combo.ListCount(), frmImage->tile2combo.ListCount());
    for (int i = 0; i < frmImage->tile1combo.ListCount(); ++i)
        EXPECT_NE(frmImage->tile1combo.List(i), "Combo");

    // Both lists started empty, so each selection was sent; no preset was applied.
    const std::vector<Sent> sent = blendsSent();
    ASSERT_EQ(sent.size(), 2u);
    for (const Sent& s : sent) {
        EXPECT_EQ(s.first, 2050);
        EXPECT_DOUBLE_EQ(s.alpha, 0.3);
        EXPECT_DOUBLE_EQ(s.brightness, 1.2);
        EXPECT_DOUBLE_EQ(s.contrast, 1.0);
        EXPECT_DOUBLE_EQ(s.sharpness, 0.25);
        EXPECT_DOUBLE_EQ(s.extra, 0.0);
    }
    // The second set is checked in the last call only: the first is sent before the second list
    // has its selection.
    EXPECT_EQ(sent.back().second, 2010);
    EXPECT_DOUBLE_EQ(mapwright::AlphaBlendValue, 0.3);

    // The Map menu's entry shows the same window.
    forms::Form* shown = &*frmImage;
    open(mapwright::MenuId::mnuComboOpts);
    EXPECT_EQ(&*frmImage, shown);
}

TEST_F(Blending, APresetIsSentOnceWithTheWindowShowingIt)
{
    struct Row {
        int index;
        double alpha, brightness, contrast, sharpness;
        int first, second;
        int comboPosition, brightPosition;
        int contrastTick;
    } rows[] = {
        {2, 0.58, 1.1, 1.3, 1.0, 2050, 2010, 58, 60, forms::vbChecked},
        {1, 1.0, 1.2, 1.6, 0, 2050, 100, 100, 70, forms::vbChecked},
        {0, 0.5, 1.0, 1.0, 0, 2050, 100, 50, 50, forms::vbUnchecked},
    };
    // The window opens on preset 0, and the rows run 2, 1, 0, so each one is a real change of
    // selection.
    open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        // A value other than 0 is put in first, so that the 0 checked at the end must come from
        // applying the preset.
        mapwright::AlphaBlendType = 3;
        apptest::resetRecordingControl();
        frmImage->presetCombo.ListIndex(row.index);
        const std::vector<Sent> sent = blendsSent();
        // A preset moves two sliders, the check box and both lists, yet only one call may go out,
        // with all the new values in it.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, row.first);
        EXPECT_EQ(sent[0].second, row.second);
        EXPECT_DOUBLE_EQ(sent[0].alpha, row.alpha);
        EXPECT_DOUBLE_EQ(sent[0].brightness, row.brightness);
        EXPECT_DOUBLE_EQ(sent[0].sharpness, row.sharpness);
        EXPECT_EQ(frmImage->comboSlider.Value(), row.comboPosition);
        EXPECT_EQ(frmImage->brightSlider.Value(), row.brightPosition);
        EXPECT_EQ(frmImage->contrastcheck.Value(), row.contrastTick);
        // The check box shows the preset's contrast, and what the box says is what is sent.
        EXPECT_DOUBLE_EQ(sent[0].contrast, mapwright::ContrastPro);
        EXPECT_EQ(mapwright::AlphaBlendType, 0);
    }

    // "Reset to Default" with the first preset already chosen still applies it.
    frmImage->comboSlider.Value(10);
    apptest::resetRecordingControl();
    frmImage->cmdReset.Click();
    ASSERT_EQ(blendsSent().size(), 1u);
    EXPECT_DOUBLE_EQ(blendsSent()[0].alpha, 0.5);
    EXPECT_EQ(frmImage->comboSlider.Value(), 50);
}

TEST_F(Blending, TheSlidersEndsAndTheContrastBox)
{
    open();
    struct Row {
        int position;
        double brightness;
    } rows[] = {{0, 0.5}, {50, 1.0}, {100, 1.5}};
    for (const Row& row : rows) {
        apptest::resetRecordingControl();
        frmImage->brightSlider.Value(row.position);
        EXPECT_DOUBLE_EQ(mapwright::BrightnessPro, row.brightness);
        ASSERT_EQ(blendsSent().size(), 1u) << row.position;
        EXPECT_DOUBLE_EQ(blendsSent()[0].brightness, row.brightness);
    }
    frmImage->comboSlider.Value(0);
    EXPECT_DOUBLE_EQ(blendsSent().back().alpha, 0.0);
    frmImage->comboSlider.Value(100);
    EXPECT_DOUBLE_EQ(blendsSent().back().alpha, 1.0);

    frmImage->contrastcheck.Value(forms::vbChecked);
    // The box knows two contrasts only: ticked sends 1.3, unticked 1.0.
    EXPECT_DOUBLE_EQ(blendsSent().back().contrast, 1.3);
    frmImage->contrastcheck.Value(forms::vbUnchecked);
    EXPECT_DOUBLE_EQ(blendsSent().back().contrast, 1.0);
}

TEST_F(Blending, TheMapsKeysMoveTheSlidersWithoutSendingBack)
{
    open();
    apptest::resetRecordingControl();
    // After the leading 0 come blend, brightness and contrast: 0.75 shows as 75, 1.35 as (1.35 -
    // 0.5) * 100 = 85, and 1.3 ticks the box.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kUpdateImageProps,
        {com::Variant::fromI2(0), com::Variant::fromR8(0.75), com::Variant::fromR8(1.35), com::Variant::fromR8(1.3),
            com::Variant::fromR8(0), com::Variant::fromR8(0)}));
    EXPECT_EQ(frmImage->comboSlider.Value(), 75);
    EXPECT_EQ(frmImage->brightSlider.Value(), 85);
    EXPECT_EQ(frmImage->contrastcheck.Value(), forms::vbChecked);
    // The control already has these values; sending them back would answer its own event with
    // another change.
    EXPECT_TRUE(blendsSent().empty());

    // Brighter than the slider reaches: shown at its end, and kept as the control has it.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kUpdateImageProps,
        {com::Variant::fromI2(0), com::Variant::fromR8(0.75), com::Variant::fromR8(2.05), com::Variant::fromR8(1.3),
            com::Variant::fromR8(0), com::Variant::fromR8(0)}));
    // 2.05 would be position 155 and is held at 100. The setting must not be read back from the
    // slider, which would cut it to 1.5.
    EXPECT_EQ(frmImage->brightSlider.Value(), 100);
    EXPECT_DOUBLE_EQ(mapwright::BrightnessPro, 2.05);
    EXPECT_TRUE(blendsSent().empty());
}

TEST_F(Blending, TheLandOwnershipCommandOpensAVisibleWindowAnew)
{
    open();
    frmImage->Show(forms::vbModeless);
    // Preset 2 marks this instance of the window: a freshly loaded one shows preset 0.
    frmImage->presetCombo.ListIndex(2);
    main->menus()[mapwright::MenuId::mnuLandOwner].action()->trigger();
    ASSERT_TRUE(frmImage.loaded());
    EXPECT_TRUE(frmImage->Visible());
    EXPECT_EQ(frmImage->presetCombo.ListIndex(), 0) << "loaded again";
    EXPECT_EQ(mapwright::NewComboTileset2, 2190);

    // A hidden window stays as it is.
    frmImage->presetCombo.ListIndex(2);
    frmImage->Hide();
    main->menus()[mapwright::MenuId::mnuLandOwner].action()->trigger();
    // Preset 2 is still chosen, so the command did not load the hidden window anew.
    EXPECT_EQ(frmImage->presetCombo.ListIndex(), 2);
}

} // namespace blending_test
