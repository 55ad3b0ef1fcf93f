// The lower pane's height rules of the main window's layout.
#include "app/main/main_layout.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <vector>

#include "tests/app/support/main_window_fixture.h"
#include "tests/support/user_input.h"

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

// The info bar's texts at their places where the bar has room, one after the other where a
// text before them reaches further, the scale left of its place as far as the bar's end needs,
// and no layout that puts the scale over the coordinates or past the end.
TEST(MainLayout, TheInfoBarsTextsStandAtTheirPlacesOrAfterTheTextBefore)
{
    using mapwright::InfoBarText;
    constexpr float kGap = 4, kSeparator = 7;
    const struct {
        const char* name;
        std::vector<InfoBarText> coordinates;
        InfoBarText scale;
        float end;
        std::vector<float> lefts;
        bool fits;
    } rows[] = {
        {"at their places", {{40, 20}, {65, 66}, {67, 162}}, {54, 264}, 322, {20, 66, 162, 264}, true},
        {"pushed right past the text before", {{60, 20}, {65, 66}}, {54, 264}, 322, {20, 84, 264}, true},
        {"the scale left of its place to end in time", {{40, 20}}, {54, 264}, 300, {20, 246}, true},
        {"the scale after the coordinates", {{40, 20}, {180, 66}}, {54, 200}, 322, {20, 66, 257}, true},
        {"no room", {{89, 26}, {107, 110}}, {54, 207}, 250, {26, 119, 237}, false},
        {"the scale alone", {}, {54, 264}, 322, {264}, true},
    };
    for (const auto& row : rows) {
        const mapwright::InfoBarLayout layout =
            mapwright::infoBarLefts(row.coordinates, row.scale, kGap, kSeparator, row.end);
        EXPECT_EQ(layout.lefts, row.lefts) << row.name;
        EXPECT_EQ(layout.fits, row.fits) << row.name;
    }
}

} // namespace

namespace {

class MainLayoutSplitter : public apptest::MainWindowTest {
protected:
    mapwright::frmMainForm* shownWindow(float width, float height)
    {
        auto* form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        form->Move(0, 0, width, height);
        QCoreApplication::processEvents();
        return form;
    }
    static int pixelsOf(float twips) { return static_cast<int>(std::lround(twips / forms::Screen.TwipsPerPixelY())); }
};

// The bar above the lower pane held by its top row with the real mouse and let go
// `pixelsAboveBottom` pixels above the window's inner bottom.
void dragHSplitterTo(mapwright::frmMainForm* form, int pixelsAboveBottom)
{
    const double tpp = forms::Screen.TwipsPerPixelY();
    const QWidget* bar = form->hsplitter.widget();
    const int topNow = static_cast<int>(std::lround(form->hsplitter.Top() / tpp));
    const int topThen = static_cast<int>(std::lround(form->ScaleHeight() / tpp)) - pixelsAboveBottom;
    testinput::dragBy(form->hsplitter, {bar->width() / 8, 0}, {0, topThen - topNow});
}

TEST_F(MainLayoutSplitter, TheBarAboveThePaneFollowsThePointerPixelForPixel)
{
    auto* form = shownWindow(12000, 9000);
    const QWidget* bar = form->hsplitter.widget();
    const int topBefore = pixelsOf(form->hsplitter.Top());
    // Held, not yet let go: the bar's top is where the pointer took the point it was held by.
    QWindow* window = testinput::windowOf(bar);
    // Away from the collapse button that sits on the bar's middle.
    const QPoint held = testinput::inWindow(bar, {bar->width() / 8, 1});
    QTest::mousePress(window, Qt::LeftButton, {}, held);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, held - QPoint(0, 25 * step));
    EXPECT_NEAR(pixelsOf(form->hsplitter.Top()), topBefore - 100, 1);
    QTest::mouseRelease(window, Qt::LeftButton, {}, held - QPoint(0, 100));
    // The pane's height is kept as the bar was dropped.
    EXPECT_NEAR(mapwright::ActiveListTop, pixelsOf(form->ScaleHeight()) - (topBefore - 100), 1);
}

TEST_F(MainLayoutSplitter, DroppingTheBarSetsThePaneHeightOrCollapsesThePane)
{
    auto* form = shownWindow(12000, 9000);

    // To 150 px above the bottom: the height is kept in pixels.
    dragHSplitterTo(form, 150);
    EXPECT_NEAR(mapwright::ActiveListTop, 150, 1);
    EXPECT_FALSE(form->bMinimized);
    const int32_t kept = mapwright::ActiveListTop;

    // To 40 px: the pane collapses and the stored height stays.
    dragHSplitterTo(form, 40);
    EXPECT_TRUE(form->bMinimized);
    EXPECT_EQ(mapwright::ActiveListTop, kept);
    EXPECT_FALSE(form->activeTracks.Visible());

    // Dragged up again from the collapsed pane: it opens at the dropped height.
    dragHSplitterTo(form, 120);
    EXPECT_FALSE(form->bMinimized);
    EXPECT_TRUE(form->activeTracks.Visible());
}

TEST_F(MainLayoutSplitter, TheFolderBarSharesTheRoomWhereThePointerLetsItGo)
{
    auto* form = shownWindow(15000, 9000);
    const QWidget* bar = form->v1splitter.widget();
    const int leftBefore = pixelsOf(form->v1splitter.Left());
    testinput::dragBy(form->v1splitter, {1, bar->height() / 2}, {60, 0});
    // The folder lists end where the bar was let go, the file list starts 5 px right of it.
    EXPECT_NEAR(pixelsOf(form->Dir1.Width()), leftBefore + 60, 1);
    EXPECT_EQ(form->Drive1.Width(), form->Dir1.Width());
    EXPECT_EQ(form->fileView.Left(), form->Dir1.Width() + 75);
}

} // namespace

namespace {

TEST_F(MainLayoutSplitter, TheLeftBarCollapsesTheFileBrowserOrSharesItsRoom)
{
    auto* form = shownWindow(15000, 9000);
    auto drag = [&](int toPixel) {
        const QWidget* bar = form->v2splitter.widget();
        testinput::dragBy(form->v2splitter, {0, bar->height() / 4}, {toPixel - pixelsOf(form->v2splitter.Left()), 0});
    };
    // Closer to the left edge than twice the button column: the file browser collapses.
    drag(7);
    EXPECT_TRUE(form->bLeftMinimized);
    EXPECT_EQ(form->v2splitter.Left(), 0);
    EXPECT_FALSE(form->fileView.Visible());

    // Anywhere else: the browser comes back and the loaded files start right of the bar.
    drag(400);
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

namespace {

class MainWindowCaptions : public apptest::MainWindowTest { };

// Every text the window shows at its default size fits its control and the control fits the
// window. The default outer size is made smaller by a window manager's frame and title bar.
TEST_F(MainWindowCaptions, EveryCaptionIsWholeAtTheDefaultSize)
{
    constexpr int kFrameAllowancePixels = 8;
    constexpr int kTitleAllowancePixels = 30;
    auto* form = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    const int tpp = static_cast<int>(forms::Screen.TwipsPerPixelX());
    form->Move(0, 0, static_cast<float>(mapwright::PositionWidth - kFrameAllowancePixels * tpp),
        static_cast<float>(mapwright::PositionHeight - kTitleAllowancePixels * tpp));
    QWidget* client = form->clientWidget();
    QCoreApplication::processEvents();
    const QRect window = client->rect();

    auto fitsWindow = [&](QWidget* w) {
        const QRect onWindow(w->mapTo(client, QPoint(0, 0)), w->size());
        return window.contains(onWindow);
    };
    int checked = 0;
    for (QWidget* w : client->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(client) || w->width() <= 1)
            continue;
        QString text;
        int room = w->contentsRect().width();
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            room -= 8; // the button's own frame
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            EXPECT_TRUE(fitsWindow(w)) << "a box lies outside the window: " << combo->currentText().toStdString();
            ++checked;
            continue;
        }
        if (text.isEmpty())
            continue;
        ++checked;
        EXPECT_TRUE(fitsWindow(w)) << text.toStdString() << " lies outside the window";
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << text.toStdString() << " is clipped";
    }
    for (QHeaderView* header : client->findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(client) || header->orientation() != Qt::Horizontal)
            continue;
        for (int section = 0; section < header->count(); ++section) {
            const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
            ++checked;
            EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 12, header->sectionSize(section))
                << "column " << caption.toStdString() << " is clipped";
        }
    }
    EXPECT_GT(checked, 10) << "the window's texts were found";
    form->Hide();
}

// The scale on the info bar keeps its whole text where a narrow window narrows the bar (under
// a window manager the default size is one): no text is drawn past the separator at its end.
TEST_F(MainWindowCaptions, TheScaleOnTheInfoBarStaysWholeOnANarrowedBar)
{
    constexpr int kBarEndMarginPixels = 7; // where the bar's end separator is drawn
    constexpr int kDarkestBackground = 100;
    auto* form = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(4, {com::Variant::fromR8(25000.0)})); // the scale changed
    const int tpp = static_cast<int>(forms::Screen.TwipsPerPixelX());
    for (int widthPixels : {mapwright::PositionWidth / tpp, 900, 800, 700}) {
        form->Move(0, 0, static_cast<float>(widthPixels * tpp), static_cast<float>(mapwright::PositionHeight));
        QCoreApplication::processEvents();
        const QImage bar = form->picInfo.widget()->grab().toImage();
        ASSERT_GT(bar.width(), kBarEndMarginPixels);
        int textPixels = 0, pastTheEnd = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x) {
                if (qGray(bar.pixel(x, y)) >= kDarkestBackground)
                    continue;
                ++textPixels;
                pastTheEnd += x > bar.width() - kBarEndMarginPixels + 1 ? 1 : 0;
            }
        EXPECT_GT(textPixels, 20) << "the scale was drawn, window " << widthPixels << " pixels wide";
        EXPECT_EQ(pastTheEnd, 0) << "the scale runs past the bar's end, window " << widthPixels << " pixels wide";
    }
    form->Hide();
}

} // namespace
