// The user-map library window against the recording control: maps added, switched, faded and
// removed reach the control and the library together; a full library refuses a map before the
// control takes it; calibration points from the control land in the map's record.
#include <QSettings>
#include <gtest/gtest.h>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmUserMaps.h"
#include "app/shell/settings_vars.h"

namespace user_maps_test {

using apptest::MainWindowTest;
using mapwright::frmUserMaps;
using mapwright::UserMapCount;
using mapwright::UserMaps;

// Works the library window on a recording control and compares the global UserMaps records, the
// window's list and the addUserMap calls sent. That one control method carries adding, switching,
// removal and the start of calibration, so tests compare whole argument lists. Calibration points
// travel the other way, as an event raised from the control into the record. The library is
// global, so the fixture empties it around each test. List rows count from 1, UserMaps from 0.
constexpr int kReturnCalibrationPoint = 36;

// Each entry holds one call's arguments as text: the file path first, and last a number that
// differs by command, 1 on adding, 0 on switching, 3 on starting calibration and 5 on removal.
std::vector<std::vector<std::string>> userMapCommands() { return apptest::argumentsOfCalls("addUserMap"); }

class UserMapLibrary : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        // Emptied after start() and before the window opens, so library and list begin empty
        // together.
        UserMapCount = 0;
        main->menus()[mapwright::MenuId::mnuUserMap].action()->trigger();
        ASSERT_TRUE(frmUserMaps.loaded());
        // Drops whatever was recorded while the windows were opening, so the tests can count calls
        // from zero.
        apptest::resetRecordingControl();
    }
    void TearDown() override
    {
        UserMapCount = 0;
        MainWindowTest::TearDown();
    }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(UserMapLibrary, AnAddedMapIsInTheControlTheLibraryAndTheList)
{
    // The name is the file's name without folder and extension. A new map starts switched on with
    // an opacity of 200.
    frmUserMaps->addPickedImage("/maps/Park Plan.jpg");
    ASSERT_EQ(UserMapCount, 1);
    EXPECT_EQ(UserMaps[0].Name, "Park Plan");
    EXPECT_EQ(UserMaps[0].Alpha, 200);
    EXPECT_TRUE(UserMaps[0].Enabled);
    ASSERT_EQ(userMapCommands().size(), 1u);
    EXPECT_EQ(userMapCommands()[0], (std::vector<std::string>{"/maps/Park Plan.jpg", "200", "1", "0", "1"}));
    ASSERT_EQ(frmUserMaps->userMapsLV.ListItems.Count(), 1);
    EXPECT_EQ(frmUserMaps->userMapsLV.ListItems(1).Text(), "Park Plan");
    EXPECT_EQ(frmUserMaps->Frame1.Caption(), "/maps/Park Plan.jpg");
    EXPECT_TRUE(frmUserMaps->alphaSlider.Enabled());

    // No row is clicked first: the map just added is already the chosen one, so the slider acts on
    // its record.
    frmUserMaps->alphaSlider.Value(90);
    EXPECT_EQ(UserMaps[0].Alpha, 90);
    frmUserMaps->setAllEnabled(false);
    EXPECT_FALSE(UserMaps[0].Enabled);
    // Only the last call is compared. It carries the 90 set by the slider, so the new opacity is
    // kept when the map is switched off.
    EXPECT_EQ(userMapCommands().back(), (std::vector<std::string>{"/maps/Park Plan.jpg", "90", "0", "0", "0"}));
}

TEST_F(UserMapLibrary, AMapTheControlRefusesIsNotAdded)
{
    // With -2 as the control's answer, neither a record nor a row may remain, or the library would
    // list a map the control doesn't hold.
    apptest::scriptAnswer("addUserMap", -2);
    frmUserMaps->addPickedImage("/maps/twice.png");
    EXPECT_EQ(UserMapCount, 0);
    EXPECT_EQ(frmUserMaps->userMapsLV.ListItems.Count(), 0);
}

TEST_F(UserMapLibrary, AFullLibraryRefusesTheThousandAndSecondMapWithAMessage)
{
    // Fills the library to its limit of 1001 records, m0 to m1000, through the function that
    // leaves the control alone, so no call is recorded on the way.
    for (int n = 0; n < 1001; ++n)
        ASSERT_TRUE(mapwright::addUserMap("/maps/m" + std::to_string(n) + ".png", 200));
    EXPECT_FALSE(mapwright::addUserMap("/maps/extra.png", 200));
    frmUserMaps->addPickedImage("/maps/extra.png");
    EXPECT_EQ(UserMapCount, 1001);
    EXPECT_TRUE(userMapCommands().empty()) << "the control never took the image";
    // Two attempts were refused, one direct and one through the window, yet only one message is
    // shown.
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("full"), std::string::npos);
}

// The map's fields follow the selected row however the selection moved.
TEST_F(UserMapLibrary, TheFieldsFollowARowReachedWithTheArrowKeys)
{
    frmUserMaps->addPickedImage("/maps/a.png");
    frmUserMaps->addPickedImage("/maps/b.png");
    frmUserMaps->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmUserMaps->window()));
    forms::ListView& list = frmUserMaps->userMapsLV;
    apptest::clickRow(list, 1);
    const std::string first = frmUserMaps->Frame1.Caption();
    // The key goes to the view itself, so the selection moves without a click and the fields must
    // follow the selection, not the mouse.
    QTest::keyClick(list.view(), Qt::Key_Down);
    const std::string second = frmUserMaps->Frame1.Caption();
    EXPECT_NE(second, first);
    ASSERT_NE(list.SelectedItem(), nullptr);
    // The row's first sub-item holds the full path, the same text the frame's caption shows.
    EXPECT_EQ(second, list.SelectedItem()->SubItems(1));
}

// A double press goes to the map of the row pressed, ticking it; one on the list's empty space
// below its rows goes nowhere and ticks nothing, whichever row was selected before.
TEST_F(UserMapLibrary, ADoublePressGoesToTheMapOfTheRowPressedOnly)
{
    frmUserMaps->addPickedImage("/maps/a.png");
    frmUserMaps->addPickedImage("/maps/b.png");
    // With both maps off, a tick or a switched-on record can only come from the double press.
    frmUserMaps->setAllEnabled(false);
    frmUserMaps->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmUserMaps->window()));
    forms::ListView& list = frmUserMaps->userMapsLV;
    apptest::clickRow(list, 2);
    apptest::resetRecordingControl();
    QTableView* table = list.view();
    // The model counts from 0, so index 1 is the second and last row. The press lands one row
    // height under it, in the empty space.
    const QRect last = table->visualRect(table->model()->index(1, 0));
    ASSERT_LT(last.bottom() + last.height(), table->viewport()->height()) << "no empty space below the rows";
    testinput::doublePress(table->viewport(), QPoint(last.center().x(), last.bottom() + last.height()));
    EXPECT_TRUE(userMapCommands().empty()) << userMapCommands()[0][0];
    EXPECT_FALSE(UserMaps[1].Enabled);
    EXPECT_FALSE(list.ListItems(2).Checked());
    // Row 2 is still the selected one, so reaching a.png proves that the pressed row counts and
    // not the selection.
    apptest::doublePressRow(list, 1);
    ASSERT_FALSE(userMapCommands().empty());
    EXPECT_EQ(userMapCommands().back().at(0), "/maps/a.png");
    EXPECT_TRUE(UserMaps[0].Enabled);
    EXPECT_FALSE(UserMaps[1].Enabled);
}

// A map is named by its image file: its row takes no new name in place.
TEST_F(UserMapLibrary, ARowTakesNoNewName)
{
    frmUserMaps->addPickedImage("/maps/a.png");
    frmUserMaps->addPickedImage("/maps/b.png");
    frmUserMaps->Show();
    // Typing needs an active window, not just a visible one; otherwise the name could stay
    // unchanged merely because no key arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmUserMaps->window()));
    apptest::tryRenamingRow(frmUserMaps->userMapsLV, 1, "zz");
    EXPECT_EQ(frmUserMaps->userMapsLV.ListItems(1).Text(), "a");
    EXPECT_EQ(UserMaps[0].Name, "a");
}

// A right click on a row chooses it as a click does: the frame's caption names its map, and Remove
// Map asks about that map and removes it; the map chosen before stays, in the settings file too.
TEST_F(UserMapLibrary, RemoveMapAsksAboutAndRemovesTheMapRightClicked)
{
    frmUserMaps->addPickedImage("/maps/map1.jpg");
    frmUserMaps->addPickedImage("/maps/map2.jpg");
    frmUserMaps->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmUserMaps->window()));
    forms::ListView& list = frmUserMaps->userMapsLV;
    apptest::clickRow(list, 1);
    apptest::rightClickRow(list, 2);
    EXPECT_EQ(frmUserMaps->Frame1.Caption(), "/maps/map2.jpg");
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is handled.
    boxes->answer(forms::vbYes);
    testinput::click(frmUserMaps->cmdRemove.widget());
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Are you sure you wish to remove user map /maps/map2.jpg?  (Calibration info will be lost)");
    // No map is chosen afterwards: Remove Map asks about none and removes none.
    EXPECT_EQ(frmUserMaps->Frame1.Caption(), "");
    // One map is still listed but none is chosen, so this click must add no second question.
    testinput::click(frmUserMaps->cmdRemove.widget());
    EXPECT_EQ(boxes->asked().size(), 1u);
    ASSERT_TRUE(mapwright::SaveSettings());
    QSettings saved(QString::fromStdString(dir.file("data") + "/Mapwright/Mapwright.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("User Maps/UserFilename0").toString().toStdString(), "/maps/map1.jpg");
    // Entries are numbered from 0, so with one map left there must be no number 1.
    EXPECT_FALSE(saved.contains("User Maps/UserFilename1"));
}

TEST_F(UserMapLibrary, RemovalTakesTheSelectedMapOutOfBoth)
{
    frmUserMaps->addPickedImage("/maps/a.png");
    frmUserMaps->addPickedImage("/maps/b.png");
    frmUserMaps->addPickedImage("/maps/c.png");
    forms::ListView& list = frmUserMaps->userMapsLV;
    // A row's key is its map's file path. The loop selects b.png and clears the other rows, so
    // just one map is up for removal.
    for (int r = 1; r <= list.ListItems.Count(); ++r)
        list.ListItems(r).Selected(list.ListItems(r).Key() == "/maps/b.png");
    boxes->answer(forms::vbYes);
    frmUserMaps->cmdRemove_Click();
    ASSERT_EQ(UserMapCount, 2);
    EXPECT_EQ(UserMaps[0].FileName, "/maps/a.png");
    // The records close up: c.png moves from index 2 to index 1, leaving no gap.
    EXPECT_EQ(UserMaps[1].FileName, "/maps/c.png");
    EXPECT_EQ(list.ListItems.Find("/maps/b.png"), nullptr);
    EXPECT_EQ(userMapCommands().back(), (std::vector<std::string>{"/maps/b.png", "0", "0", "0", "5"}));
    EXPECT_FALSE(frmUserMaps->alphaSlider.Enabled());
}

TEST_F(UserMapLibrary, CalibrationStartsOnThePointToolAndItsResultLandsInTheRecord)
{
    frmUserMaps->addPickedImage("/maps/cal.png");
    // Record and tick are both switched off, so the test can see calibration switch the map on
    // again.
    UserMaps[0].Enabled = false;
    frmUserMaps->userMapsLV.ListItems(1).Checked(false);
    apptest::resetRecordingControl();
    // Button 1 stands for the second point: indexes count from 0, the captions from 1. While its
    // calibration runs, the button offers to cancel it.
    frmUserMaps->cmdP_Click(1);
    EXPECT_EQ(frmUserMaps->cmdP(1).Caption(), "Cancel Calibration");
    EXPECT_TRUE(UserMaps[0].Enabled);
    EXPECT_TRUE(frmUserMaps->userMapsLV.ListItems(1).Checked());
    ASSERT_EQ(userMapCommands().size(), 2u);
    EXPECT_EQ(userMapCommands()[1], (std::vector<std::string>{"/maps/cal.png", "1", "1", "0", "3"}));
    EXPECT_NE(apptest::firstCall("setMouseMode"), nullptr);

    com::BSTR file = com::SysAllocString("/maps/cal.png");
    // The arguments are the file, the point's index, the image x and y, then latitude and
    // longitude. The file picks the record and index 1 its Points[1]; afterwards the button has
    // its normal caption back.
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kReturnCalibrationPoint,
        {com::Variant::fromBstr(file), com::Variant::fromI2(1), com::Variant::fromI2(120), com::Variant::fromI2(340),
            com::Variant::fromR8(35.25), com::Variant::fromR8(-111.5)}));
    // The test allocated this string and frees it only after the event has been handled, as the
    // event's argument was made from it.
    com::SysFreeString(file);
    EXPECT_EQ(frmUserMaps->cmdP(1).Caption(), "Calibrate Point 2");
    EXPECT_EQ(UserMaps[0].Points[1].ImageX, 120);
    EXPECT_EQ(UserMaps[0].Points[1].ImageY, 340);
    EXPECT_DOUBLE_EQ(UserMaps[0].Points[1].Lat, 35.25);
    EXPECT_DOUBLE_EQ(UserMaps[0].Points[1].Lon, -111.5);
}

} // namespace user_maps_test
