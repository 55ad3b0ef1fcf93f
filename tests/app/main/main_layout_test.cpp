// The lower pane's height rules of the main window's layout.
#include "app/main/main_layout.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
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
