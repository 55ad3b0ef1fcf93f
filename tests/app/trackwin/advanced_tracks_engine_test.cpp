// Advanced Track Tools on the real engine, worked with the keys and the mouse: what an action strips
// or simplifies away comes back with the main window's Undo (the window's list follows, and the file
// saved afterwards holds it all again), and Escape stops a simplification while it runs.
#include <QApplication>
#include <QString>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/trackwin/advanced_tracks.h"

namespace advanced_tracks_engine_test {

using namespace mapwright;

// The fixture's two tracks: 8 and 6 points, each with a time, an elevation and a heart rate.
constexpr int kHeartRates = 14;
// The entries of the action list, from 0.
constexpr int kStripEntry = 0, kSimplifyEntry = 2;

// A row of the window's track list as it reads: its points and whether it has time data.
struct Listed {
    std::string points, timeData;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& row)
{
    return out << "{" << row.points << ", " << row.timeData << "}";
}

const std::vector<Listed> kAsLoaded{{"8", "Yes"}, {"6", "Yes"}};
const std::vector<apptest::SavedTrack> kSavedAsLoaded{{8, 8, 8}, {6, 6, 6}};

class AdvancedTrackToolsOnTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        std::filesystem::copy_file(
            std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/ride-two-tracks-with-sensors-and-waypoints.gpx",
            ride);
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmAdvancedTrack))
            forms::Unload(*frmAdvancedTrack);
        LoadedFilesOnEngine::TearDown();
    }

    // The main window with the ride loaded, and the tools opened on it from the Analysis menu.
    frmAdvancedTrackForm* openTools()
    {
        main = startShown();
        EXPECT_EQ(CallControl("addTrack", {TextArg(ride), I2Arg(0), I2Arg(0)}), 0);
        main->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
        return forms::IsFormLoaded(frmAdvancedTrack) ? &*frmAdvancedTrack : nullptr;
    }
    // The action chosen with the arrow keys in its list, and its number typed in.
    static void choose(frmAdvancedTrackForm& tools, int entry, const char* value)
    {
        QTest::keyClick(tools.typecombo.widget(), Qt::Key_Home);
        for (int down = 0; down < entry; ++down)
            QTest::keyClick(tools.typecombo.widget(), Qt::Key_Down);
        ASSERT_EQ(tools.typecombo.ListIndex(), entry);
        if (value)
            apptest::typeOver(tools.distbox, value);
    }
    static std::vector<Listed> listed(frmAdvancedTrackForm& tools)
    {
        std::vector<Listed> rows;
        for (int i = 1; i <= tools.trackView.ListItems.Count(); ++i)
            rows.push_back({tools.trackView.ListItems(i).SubItems(1), tools.trackView.ListItems(i).SubItems(2)});
        return rows;
    }
    // Ctrl+Z on the map's window, which the user goes back to.
    void undoOnTheMainWindow()
    {
        main->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == main->window(); }));
        QTest::keyClick(main->window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        forms_test::pumpFor(20);
    }
    // The ride saved where it was loaded from, read back: its tracks and its heart rates.
    apptest::SavedGpx saved(int& heartRates)
    {
        EXPECT_EQ(CallControl("saveLayer", {TextArg(ride), TextArg("")}), 0);
        heartRates = static_cast<int>(QString::fromStdString(testing_support::readFile(ride)).count("<gpxtpx:hr>"));
        return apptest::readSavedGpx(ride);
    }

    frmMainForm* main = nullptr;
    std::string ride = dir.file("ride.gpx");
};

// Stripping the times and sensor data and simplifying every track take data away without a
// question: the main window's Undo brings it all back, in every track of the file.
TEST_F(AdvancedTrackToolsOnTheEngine, WhatAnActionTakesAwayComesBackWithUndoAndTheListFollows)
{
    frmAdvancedTrackForm* tools = openTools();
    ASSERT_TRUE(tools);
    ASSERT_EQ(listed(*tools), kAsLoaded);
    struct Case {
        const char* what;
        int entry;
        const char* value;
        std::vector<Listed> afterwards;
    };
    for (const Case& action : {Case{"strip", kStripEntry, nullptr, {{"8", "No"}, {"6", "No"}}},
             Case{"simplify every track", kSimplifyEntry, "3", {{"3", "Yes"}, {"3", "Yes"}}}}) {
        SCOPED_TRACE(action.what);
        tools->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == tools->window(); }));
        ASSERT_NO_FATAL_FAILURE(choose(*tools, action.entry, action.value));
        testinput::click(tools->cmdProceed.widget());
        ASSERT_EQ(listed(*tools), action.afterwards) << "the action ran";

        ASSERT_NO_FATAL_FAILURE(undoOnTheMainWindow());
        EXPECT_EQ(listed(*tools), kAsLoaded) << "the list follows the Undo";
        int heartRates = 0;
        const apptest::SavedGpx file = saved(heartRates);
        EXPECT_EQ(file.tracks, kSavedAsLoaded);
        EXPECT_EQ(heartRates, kHeartRates);
        EXPECT_EQ(listed(*tools), kAsLoaded);
    }
    EXPECT_TRUE(prompts().empty());
}

// Escape is the window's Cancel: pressed while every track is being simplified, it stops the run,
// and no track loses a point.
TEST_F(AdvancedTrackToolsOnTheEngine, EscapeStopsASimplificationWhileItRuns)
{
    frmAdvancedTrackForm* tools = openTools();
    ASSERT_TRUE(tools);
    tools->window()->activateWindow();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == tools->window(); }));
    ASSERT_NO_FATAL_FAILURE(choose(*tools, kSimplifyEntry, "3"));
    // Escape, pressed as soon as the status bar shows the run's progress.
    bool pressed = false;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (main->StatusBar1.SimpleText().rfind("---", 0) != 0)
            return;
        presser.stop();
        pressed = true;
        QTest::keyClick(tools->window()->windowHandle(), Qt::Key_Escape);
    });
    presser.start();
    testinput::click(tools->cmdProceed.widget());
    forms_test::pumpFor(20);
    ASSERT_TRUE(pressed) << "the run showed no progress";
    EXPECT_TRUE(forms::IsFormLoaded(frmAdvancedTrack));
    EXPECT_EQ(listed(*tools), kAsLoaded);
    int heartRates = 0;
    EXPECT_EQ(saved(heartRates).tracks, kSavedAsLoaded);
}

} // namespace advanced_tracks_engine_test
