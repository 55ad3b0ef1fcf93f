// The lower pane's height rules of the main window's layout.
#include "app/main/main_layout.h"

#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

namespace {

TEST(MainLayout, TheLowerPaneSnapsToWholeRowsAndHasAFloor)
{
    const struct {
        const char* name;
        int32_t pixels;
        bool collapsed;
        int32_t expectedPixels;
    } rows[] = {
        {"200 px snaps down to 189 px", 200, false, 189},
        {"a row height is kept", 189, false, 189},
        {"29 px takes the 200 px floor, snapped", 29, false, 189},
        {"30 px is no floor", 30, false, 24},
        {"collapsed is 21 px, never snapped", 200, true, 21},
        {"a tall pane", 400, false, 399},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mapwright::lowerPaneHeight(row.pixels * 15, row.collapsed, 15), row.expectedPixels * 15) << row.name;
}

} // namespace

namespace {

class MainLayoutSplitter : public apptest::MainWindowTest { };

// Drags the bar above the lower pane by dy twips with the left button.
void dragHSplitter(mapwright::frmMainForm* form, float dy)
{
    form->hsplitter.MouseDown(forms::vbLeftButton, 0, 0, 0);
    form->hsplitter.MouseMove(forms::vbLeftButton, 0, 0, dy);
    form->hsplitter.MouseUp(forms::vbLeftButton, 0, 0, dy);
}

TEST_F(MainLayoutSplitter, DroppingTheBarSetsThePaneHeightOrCollapsesThePane)
{
    auto* form = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Move(0, 0, 12000, 9000);
    const float inner = form->ScaleHeight();
    const int tpp = 15;

    // To 150 px above the bottom: the height is kept in pixels.
    dragHSplitter(form, inner - 150 * tpp - form->hsplitter.Top());
    EXPECT_EQ(mapwright::ActiveListTop, 150);
    EXPECT_FALSE(form->bMinimized);

    // To 40 px: the pane collapses and the stored height stays.
    dragHSplitter(form, inner - 40 * tpp - form->hsplitter.Top());
    EXPECT_TRUE(form->bMinimized);
    EXPECT_EQ(mapwright::ActiveListTop, 150);
    EXPECT_FALSE(form->activeTracks.Visible());

    // Dragged up again from the collapsed pane: it opens at the dropped height.
    dragHSplitter(form, inner - 120 * tpp - form->hsplitter.Top());
    EXPECT_FALSE(form->bMinimized);
    EXPECT_TRUE(form->activeTracks.Visible());
}

} // namespace

namespace {

TEST_F(MainLayoutSplitter, TheLeftBarCollapsesTheFileBrowserOrSharesItsRoom)
{
    auto* form = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Move(0, 0, 15000, 9000);
    auto drag = [&](float to) {
        form->v2splitter.MouseDown(forms::vbLeftButton, 0, 0, 0);
        form->v2splitter.MouseMove(forms::vbLeftButton, 0, to - form->v2splitter.Left(), 0);
        form->v2splitter.MouseUp(forms::vbLeftButton, 0, 0, 0);
    };
    // Closer to the left edge than twice the button column: the file browser collapses.
    drag(100);
    EXPECT_TRUE(form->bLeftMinimized);
    EXPECT_EQ(form->v2splitter.Left(), 0);
    EXPECT_FALSE(form->fileView.Visible());

    // Anywhere else: the browser comes back and the loaded files start right of the bar.
    drag(6000);
    EXPECT_FALSE(form->bLeftMinimized);
    EXPECT_TRUE(form->fileView.Visible());
    EXPECT_EQ(form->activeTracks.Left(), 6075);
    EXPECT_EQ(form->picAddRemove.Left() + form->picAddRemove.Width(), 6000);
    EXPECT_LT(form->fileView.Left() + form->fileView.Width(), form->picAddRemove.Left());
    // The file buttons sit in the bar's column and went along with it.
    const double twipsPerPixel = forms::Screen.TwipsPerPixelX();
    for (forms::CommandButton* button : {&form->cmdAddTrack, &form->cmdAddDir, &form->cmdRemoveTrack}) {
        EXPECT_EQ(button->Container(), &form->picAddRemove);
        QPoint corner = button->widget()->mapTo(form->clientWidget(), QPoint(0, 0));
        EXPECT_EQ(corner.x(), std::lround(form->picAddRemove.Left() / twipsPerPixel) + 5) << button->Name();
    }
}

} // namespace

namespace {

class MainWindowRestore : public apptest::MainWindowTest { };

TEST_F(MainWindowRestore, TheSavedWindowStateAndCollapsedPanesReturnOnceTheWindowShows)
{
    const struct {
        const char* flags;
        bool armed, maximized, lowerCollapsed, leftCollapsed;
    } rows[] = {
        {"", false, false, false, false},
        {"Maximized=1\r\nActiveListMinimized=1\r\nActiveListLeftMinimized=1\r\n", true, true, true, true},
        {"ActiveListLeftMinimized=1\r\n", true, false, false, true},
        {"ActiveListMinimized=1\r\n", true, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        testing_support::writeFile(iniPath, std::string("[Position]\r\n") + row.flags);
        mapwright::ResetSettingVariables();
        auto* form = forms::NewForm<mapwright::frmMainForm>();
        ASSERT_TRUE(form->IsLoaded());
        // The load leaves the window to be shown, laid out and not yet collapsed.
        EXPECT_FALSE(form->bMinimized);
        EXPECT_FALSE(form->bLeftMinimized);
        if (row.armed) {
            EXPECT_FALSE(form->Visible());
        }
        form->Show();
        forms::detail::runWindowTimer(form->hWnd(), mapwright::frmMainForm::kRestoreWindowTimerId);
        EXPECT_EQ(form->WindowState() == forms::vbMaximized, row.maximized);
        EXPECT_EQ(form->bMinimized, row.lowerCollapsed);
        EXPECT_EQ(form->activeTracks.Visible(), !row.lowerCollapsed);
        EXPECT_EQ(form->bLeftMinimized, row.leftCollapsed);
        EXPECT_EQ(form->fileView.Visible(), !row.leftCollapsed && !row.lowerCollapsed);
        // One tick per start: the timer killed itself.
        forms::detail::runWindowTimer(form->hWnd(), mapwright::frmMainForm::kRestoreWindowTimerId);
        EXPECT_EQ(form->bMinimized, row.lowerCollapsed);
        EXPECT_EQ(form->bLeftMinimized, row.leftCollapsed);
        ASSERT_TRUE(forms::Unload(*form));
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
    }
}

} // namespace

namespace {

TEST_F(MainWindowRestore, TheScaleTheControlLastReportedIsKeptForTheNextStart)
{
    auto* form = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    for (double zoom : {310.0, 0.0, 12.5}) // a scale of 0 is never kept
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(4, {com::Variant::fromR8(zoom)}));
    ASSERT_TRUE(forms::Unload(*form));
    const std::string ini = testing_support::readFile(iniPath);
    EXPECT_NE(ini.find("\nZoom=12.5\n"), std::string::npos) << ini;

    apptest::resetRecordingControl();
    apptest::scriptAnswer("getVersion", 5.8);
    mapwright::ResetSettingVariables();
    ASSERT_TRUE(forms::NewForm<mapwright::frmMainForm>()->IsLoaded());
    const apptest::RecordedCall* init = apptest::firstCall("setInitZoomAndTile");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->args[0], "12.5");
}

} // namespace
