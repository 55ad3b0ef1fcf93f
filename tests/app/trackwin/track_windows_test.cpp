// The registry of per-file windows, which holds its windows by path and never by a slot that
// may be reused.
#include "app/trackwin/track_windows.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

namespace {

using namespace mapwright;

// The registry and CurrentTrackWindow are globals that outlive a test, so both are reset before
// and after each one; otherwise windows left by one test would change the counts of the next. The
// registry is emptied before the base fixture's teardown.
class TrackWindowRegistry : public forms_test::FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        TrackWindows.clear();
        CurrentTrackWindow = -1;
    }
    void TearDown() override
    {
        TrackWindows.clear();
        CurrentTrackWindow = -1;
        FormsTest::TearDown();
    }
};

// The smallest window the registry can work on: it reaches the controls through the three
// overrides, so the tests can read back from the members what a registry call changed.
class TrackWindowForm : public TrackWindowBase {
public:
    TrackWindowForm() : TrackWindowBase("frmTrack") { }
    forms::Label lblPath{this, "lblPath"};
    forms::Label lblName{this, "lblName"};
    forms::CommandButton cmdRefresh{this, "cmdRefresh"};
    forms::Label& pathLabel() override { return lblPath; }
    forms::Label& nameLabel() override { return lblName; }
    forms::CommandButton& refreshButton() override { return cmdRefresh; }
};

TEST_F(TrackWindowRegistry, WindowsAreHeldByPathAndAClosedOneIsNeverReused)
{
    std::vector<TrackWindowForm*> windows;
    // More than the hundred slots a fixed table would have wrapped over.
    for (int i = 0; i < 120; ++i) {
        windows.push_back(forms::NewForm<TrackWindowForm>());
        AddTrackWindow("/t/" + std::to_string(i) + ".gpx", windows.back());
    }
    EXPECT_EQ(TrackWindowCount(), 120);
    EXPECT_EQ(TrackWindows[static_cast<size_t>(FindTrackWindow("/t/5.gpx"))].window.get(), windows[5]);
    EXPECT_EQ(TrackWindows[static_cast<size_t>(FindTrackWindow("/t/119.gpx"))].window.get(), windows[119]);

    // The form is unloaded directly, without RemoveTrackWindow, so the entry has to go as a result
    // of the unload itself: 120 becomes 119.
    forms::Unload(*windows[5]);
    EXPECT_EQ(FindTrackWindow("/t/5.gpx"), -1) << "a closed window is not found";
    EXPECT_EQ(TrackWindowCount(), 119);

    RemoveTrackWindow("/t/0.gpx");
    EXPECT_EQ(FindTrackWindow("/t/0.gpx"), -1);
    EXPECT_EQ(TrackWindowCount(), 118);

    // A rename keeps the window and changes its key, caption and labels; the name label drops
    // folder and extension, so "/t/renamed.kml" reads "renamed".
    MoveTrackWindows("/t/7.gpx", "/t/renamed.kml");
    const int moved = FindTrackWindow("/t/renamed.kml");
    ASSERT_NE(moved, -1);
    EXPECT_EQ(FindTrackWindow("/t/7.gpx"), -1);
    EXPECT_EQ(windows[7]->Caption(), "/t/renamed.kml");
    EXPECT_EQ(windows[7]->lblPath.Caption(), "/t/renamed.kml");
    EXPECT_EQ(windows[7]->lblName.Caption(), "renamed");
}

TEST_F(TrackWindowRegistry, AFileSummaryEnablesOnlyItsOwnWindowsRefresh)
{
    TrackWindowForm* a = forms::NewForm<TrackWindowForm>();
    TrackWindowForm* b = forms::NewForm<TrackWindowForm>();
    AddTrackWindow("/t/a.gpx", a);
    AddTrackWindow("/t/b.gpx", b);
    // Both buttons start disabled, so an enabled one can only come from the call below.
    a->cmdRefresh.Enabled(false);
    b->cmdRefresh.Enabled(false);
    EnableTrackWindowRefresh("/t/b.gpx");
    EXPECT_FALSE(a->cmdRefresh.Enabled());
    EXPECT_TRUE(b->cmdRefresh.Enabled());
    // A path without a window must change nothing; only a's button, still disabled, can show that.
    EnableTrackWindowRefresh("/t/none.gpx");
    EXPECT_FALSE(a->cmdRefresh.Enabled());
}

} // namespace
