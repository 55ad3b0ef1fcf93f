// How the rooms connect to the main window when it loads: each event and menu entry once, each
// entry of what the rooms hand each other set once, and none left unset.
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/main/room_handoffs.h"

namespace {

using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MenuId;

class RoomConnections : public MainWindowTest { };

// A second connection of one entry, or of one event, is an error that names it: two rooms never
// silently take an entry or an event from each other.
TEST_F(RoomConnections, EveryRoomConnectsOnceAndASecondConnectionIsAnError)
{
    frmMainForm* form = nullptr;
    ASSERT_NO_THROW(form = start()) << "the load connects every room";
    ASSERT_TRUE(form->IsLoaded());
    const auto message = [](const std::function<void()>& connect) {
        try {
            connect();
        } catch (const std::logic_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(
        message([&] { form->menus().wire(MenuId::mnuCity, [] {}); }), "the menu entry mnuCity is connected twice");
    EXPECT_EQ(message([&] { form->menus().wire(MenuId::mnuChoice, [](int) {}); }),
        "the menu entry mnuChoice is connected twice");
    EXPECT_EQ(message([&] { form->events().on(mapwright::ControlEvent::returnTracks, [](const auto&) {}); }),
        "the control's event returnTracks is connected twice");
    // What one room hands another is set once too: an entry, and a key of a list.
    EXPECT_EQ(message([&] { form->handOffs().fileRenamed.set([](const std::string&, const std::string&) {}); }),
        "the room entry fileRenamed is set twice");
    EXPECT_EQ(message([&] { form->handOffs().downloadedTrackMerge.set({}); }),
        "the room entry downloadedTrackMerge is set twice");
    EXPECT_EQ(message([&] { form->handOffs().zoomChanged.add("profile", [] {}); }),
        "the room entry zoomChanged profile is set twice");
    EXPECT_EQ(message([&] { form->handOffs().noticeHolders.add("frmOptions", [] { return nullptr; }); }),
        "the room entry noticeHolders frmOptions is set twice");
}

// What one room hands another is checked at the start: an entry no room set stops the load with
// an error naming it, rather than doing nothing when a user first needs it.
TEST_F(RoomConnections, AnEntryNoRoomSetIsNamedAtTheStart)
{
    const auto message = [](const mapwright::RoomHandOffs& handOffs) {
        try {
            handOffs.entries.requireEverySet();
        } catch (const std::logic_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    mapwright::RoomHandOffs handOffs;
    EXPECT_EQ(message(handOffs), "the room entry downloadedTrackMerge is never set");
    handOffs.downloadedTrackMerge.set({});
    handOffs.profileTrackChosen.set([](const std::string&, int32_t) {});
    EXPECT_EQ(message(handOffs), "the room entry profileChartPicture is never set");
    handOffs.mapResized.add("export", [] {});
    EXPECT_NE(message(handOffs).find("is never set"), std::string::npos);

    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_EQ(message(form->handOffs()), "no error") << "every room sets what it hands the others";
}

} // namespace
