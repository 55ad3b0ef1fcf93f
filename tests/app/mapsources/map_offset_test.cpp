// The map offset window against the recording control: presets, unticking, text that is no
// number, and offsets the control cannot take.
#include <QSettings>
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmNudge.h"

namespace map_offset_test {

using mapwright::frmNudge;

std::vector<std::vector<std::string>> nudgesSent() { return apptest::argumentsOfCalls("setNudgeFactor"); }

class MapOffset : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        main->menus()[mapwright::MenuId::mnuNudge].action()->trigger();
        ASSERT_TRUE(frmNudge.loaded());
        apptest::resetRecordingControl();
    }
    // The user clicks into the box, types over what it holds and presses Enter.
    void typeOffset(forms::TextBox& box, const std::string& typed)
    {
        frmNudge->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmNudge->window()));
        testinput::click(box.widget());
        apptest::typeOver(box, typed);
        QTest::keyClick(box.widget(), Qt::Key_Return);
    }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(MapOffset, APresetIsStoredAndSentAndUntickingSendsNoOffset)
{
    EXPECT_TRUE(nudgesSent().empty()) << "opening sends nothing";
    frmNudge->choosePreset(1);
    EXPECT_EQ(frmNudge->xoffset.Text(), "-49");
    EXPECT_EQ(frmNudge->cmbTileSet.Text(), "All Urban");
    EXPECT_EQ(mapwright::NudgeX, -49);
    EXPECT_EQ(mapwright::NudgeY, -152);
    EXPECT_EQ(mapwright::NudgeTileset, 28);
    EXPECT_EQ(mapwright::NudgeActive, 1);
    ASSERT_EQ(nudgesSent().size(), 1u);
    EXPECT_EQ(nudgesSent()[0], (std::vector<std::string>{"-49", "-152", "1", "28"}));

    frmNudge->nudgeactive.Value(forms::vbUnchecked);
    frmNudge->applyNudge();
    EXPECT_EQ(nudgesSent().back(), (std::vector<std::string>{"0", "0", "1", "28"}));
    EXPECT_EQ(mapwright::NudgeX, -49) << "kept for the next time";
    EXPECT_EQ(mapwright::NudgeActive, 0);
}

TEST_F(MapOffset, TextThatIsNoNumberOrOutsideSixteenBitsIsRefused)
{
    frmNudge->choosePreset(2);
    apptest::resetRecordingControl();
    const std::vector<std::pair<std::string, std::string>> cases = {{"", "Offsets must be numeric values."},
        {"-", "Offsets must be numeric values."}, {"32768", "Offsets must lie between -32768 and 32767 meters."},
        {"-40000", "Offsets must lie between -32768 and 32767 meters."}};
    for (const auto& [text, message] : cases) {
        boxes->clear();
        frmNudge->xoffset.Text(text);
        ASSERT_FALSE(boxes->asked().empty()) << text;
        EXPECT_EQ(boxes->asked().back().prompt, message) << text;
        EXPECT_EQ(mapwright::NudgeX, 10) << text;
    }
    EXPECT_TRUE(nudgesSent().empty());
    frmNudge->xoffset.Text("32767");
    ASSERT_EQ(nudgesSent().size(), 1u);
    EXPECT_EQ(nudgesSent()[0][0], "32767");
}

// An offset the control cannot take, typed key by key, brings the same message whether nudging is
// ticked or not (ticked, a step that is no number, "1e", says so too), and its box goes back to
// the offset kept: the box shows what is stored, and the settings file, as an INI reader sees it,
// holds what the box shows.
TEST_F(MapOffset, AnOffsetOutsideSixteenBitsIsRefusedTickedOrNotAndTheBoxShowsWhatIsKept)
{
    const struct {
        const char* name;
        bool ticked;
        const char* typed;
    } rows[] = {
        {"1e300, unticked", false, "1e300"},
        {"1e300, ticked", true, "1e300"},
        {"-99999, unticked", false, "-99999"},
        {"40000, ticked", true, "40000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        frmNudge->nudgeactive.Value(row.ticked ? forms::vbChecked : forms::vbUnchecked);
        boxes->clear();
        typeOffset(frmNudge->xoffset, row.typed);
        std::vector<std::string> prompts;
        for (const auto& asked : boxes->asked())
            prompts.push_back(asked.prompt);
        EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Offsets must lie between -32768 and 32767 meters."),
            prompts.end())
            << "refused, saying why";
        EXPECT_EQ(frmNudge->xoffset.Text(), std::to_string(mapwright::NudgeX)) << "the box shows what is kept";
    }
    const std::string shown = frmNudge->xoffset.Text();
    forms::Unload(*frmNudge);
    forms::Unload(*main);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Nudge/NudgeX").toString().toStdString(), shown);
}

// What is stored and sent is the offset the user finished typing, never a step on the way to it;
// a refused offset leaves the one from before the typing.
TEST_F(MapOffset, ATypedOffsetIsTakenWhenTheTypingIsFinished)
{
    frmNudge->choosePreset(2);
    apptest::resetRecordingControl();
    const struct {
        const char* typed;
        int32_t stored;
        size_t sent;
    } rows[] = {{"1e300", 10, 0}, {"-40000", 10, 0}, {"-250", -250, 1}, {"1e3", 1000, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        apptest::resetRecordingControl();
        boxes->clear();
        typeOffset(frmNudge->xoffset, row.typed);
        EXPECT_EQ(mapwright::NudgeX, row.stored);
        EXPECT_EQ(nudgesSent().size(), row.sent);
        EXPECT_EQ(boxes->asked().size(), 1 - row.sent) << "one refusal for a refused offset, none else";
        EXPECT_EQ(frmNudge->xoffset.Text(), row.sent ? row.typed : "10");
    }
    // Leaving the box finishes the typing as Enter does.
    apptest::resetRecordingControl();
    testinput::click(frmNudge->yoffset.widget());
    apptest::typeOver(frmNudge->yoffset, "-33");
    EXPECT_TRUE(nudgesSent().empty()) << "nothing is sent while the user types";
    testinput::click(frmNudge->xoffset.widget());
    EXPECT_EQ(mapwright::NudgeY, -33);
    ASSERT_EQ(nudgesSent().size(), 1u);
    EXPECT_EQ(nudgesSent()[0], (std::vector<std::string>{"1000", "-33", "1", "27"}));
}

// The window has no OK: an offset typed and neither Entered nor left is taken when the window is
// closed by its close box, and when the program ends (the settings file then holds it, as an
// INI reader sees it).
TEST_F(MapOffset, ATypedOffsetIsTakenWhenTheWindowClosesOrTheProgramEnds)
{
    frmNudge->choosePreset(2);
    frmNudge->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmNudge->window()));
    testinput::click(frmNudge->xoffset.widget());
    apptest::typeOver(frmNudge->xoffset, "-250");
    apptest::resetRecordingControl();
    frmNudge->window()->close();
    EXPECT_FALSE(frmNudge.loaded());
    EXPECT_EQ(mapwright::NudgeX, -250);
    ASSERT_EQ(nudgesSent().size(), 1u);
    EXPECT_EQ(nudgesSent()[0], (std::vector<std::string>{"-250", "8", "1", "27"}));

    main->menus()[mapwright::MenuId::mnuNudge].action()->trigger();
    frmNudge->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmNudge->window()));
    EXPECT_EQ(frmNudge->xoffset.Text(), "-250");
    testinput::click(frmNudge->yoffset.widget());
    apptest::typeOver(frmNudge->yoffset, "42");
    forms::Unload(*main);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Nudge/NudgeX").toString().toStdString(), "-250");
    EXPECT_EQ(saved.value("Nudge/NudgeY").toString().toStdString(), "42");
}

// The wheel passing over the closed tile-set list, which has not the focus, leaves the offset on
// the set it was stored for.
TEST_F(MapOffset, TheWheelOverTheClosedTileSetListLeavesTheOffsetOnItsSet)
{
    frmNudge->choosePreset(2);
    frmNudge->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmNudge->window()));
    testinput::click(frmNudge->xoffset.widget());
    apptest::resetRecordingControl();
    testinput::wheel(frmNudge->cmbTileSet.widget(), -1);
    testinput::wheel(frmNudge->cmbTileSet.widget(), 1);
    EXPECT_EQ(frmNudge->cmbTileSet.ListIndex(), 27);
    EXPECT_EQ(mapwright::NudgeTileset, 27);
    EXPECT_TRUE(nudgesSent().empty());
}

TEST_F(MapOffset, TheStepButtonsKeepAFraction)
{
    frmNudge->xoffset.Text("2.5");
    frmNudge->Command1.Click();
    EXPECT_EQ(frmNudge->xoffset.Text(), "1.5");
    frmNudge->Command2.Click();
    frmNudge->Command2.Click();
    EXPECT_EQ(frmNudge->xoffset.Text(), "3.5");
}

} // namespace map_offset_test

namespace map_offset_test {

// Each entry shifts the map it names: "Combo 1M" to "Combo 64M" the combination sets of those
// names (ids 32 to 35), the others the set or family of their own number. The stored choice
// stays the entry's number, which a later start sends again.
TEST_F(MapOffset, EachEntryShiftsTheMapItNames)
{
    const struct {
        const char* entry;
        int32_t stored;
        const char* sent;
    } rows[] = {
        {"Topo 4M", 1, "1"},
        {"LandSat 64\u00B0", 21, "21"},
        {"Combo 1M", 22, "32"},
        {"Combo 64M", 25, "35"},
        {"All Urban", 28, "28"},
    };
    frmNudge->xoffset.Text("12");
    frmNudge->yoffset.Text("-7");
    frmNudge->nudgeactive.Value(forms::vbChecked);
    for (const auto& row : rows) {
        apptest::resetRecordingControl();
        int entry = -1;
        for (int i = 0; i < frmNudge->cmbTileSet.ListCount(); ++i)
            if (frmNudge->cmbTileSet.List(i) == row.entry)
                entry = i;
        ASSERT_EQ(entry, row.stored) << row.entry;
        frmNudge->cmbTileSet.ListIndex(entry);
        frmNudge->applyNudge();
        EXPECT_EQ(mapwright::NudgeTileset, row.stored) << row.entry;
        ASSERT_FALSE(nudgesSent().empty()) << row.entry;
        EXPECT_EQ(nudgesSent().back(), (std::vector<std::string>{"12", "-7", "1", row.sent})) << row.entry;
    }
}

} // namespace map_offset_test
