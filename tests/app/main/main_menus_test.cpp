// The view switches restored at start-up as toolbar buttons and menu ticks, and the questions the
// main window asks before it closes, against the recording control.
#include "app/main/main_menus.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

namespace {

using apptest::calledMembers;
using apptest::firstCall;
using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MainMenus;
using mapwright::MenuId;
using testing_support::writeFile;

// Reads a toolbar switch as 0 for released and 1 for pressed. Buttons are numbered from 1, and the
// kToggle constants are used as those numbers.
int pressed(frmMainForm& form, int button) { return form.menus().ToolbarSelectShow.Buttons(button).Value(); }

// Gives the index of the one ticked shading entry, -1 if none is ticked, or -2 if several are.
// With 1 and 3 ticked, found goes from -1 to 1 and then to -2, where further ticks leave it, so
// comparing with an index also proves that it is the only tick.
int checkedShadeEntry(MainMenus& menus)
{
    int found = -1;
    for (int i = 0; i < 8; ++i)
        if (menus(MenuId::mnuShade, i).Checked())
            found = found == -1 ? i : -2;
    return found;
}

class MainWindowMenus : public MainWindowTest {
protected:
    // The file has to be in place before start(), which reads it. Keys left out of the text keep
    // their defaults, so a test names only the settings it changes.
    frmMainForm* startWith(const std::string& ini)
    {
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        writeFile(iniPath, ini);
        return start();
    }
};

TEST_F(MainWindowMenus, TheDefaultSwitchesPressTheirButtonsAndKeepTheDesignTicks)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& m = form->menus();
    // The loop relies on the toggle constants being consecutive. Relief is the one switch in this
    // range that starts released; the 3D switch is checked separately.
    for (int button = mapwright::kToggleTrack; button <= mapwright::kToggleArrows; ++button)
        EXPECT_EQ(pressed(*form, button), button == mapwright::kToggleRelief ? 0 : 1) << button;
    EXPECT_EQ(pressed(*form, mapwright::kToggle3d), 0);
    EXPECT_TRUE(m[MenuId::mnuShowTracks].Checked());
    EXPECT_TRUE(m[MenuId::mnuShowTiles].Checked());
    EXPECT_TRUE(m[MenuId::mnuShowArrows].Checked());
    EXPECT_FALSE(m[MenuId::mnuShadeRelief].Checked()) << "relief is off by default";
    EXPECT_TRUE(m[MenuId::mnuTogDownload].Checked());
    EXPECT_EQ(checkedShadeEntry(m), 1) << "shading by elevation";
    // This entry is looked up by its name as text, where the neighbouring checks use the MenuId
    // directly.
    EXPECT_FALSE(m[mapwright::ServerEntryNamed("mnuTiger")].Visible())
        << "hidden while the first-start tile sets are active";
    EXPECT_FALSE(m[MenuId::mnuDebug].Visible());
    EXPECT_EQ(m.ToolbarSelectShow.Buttons(4).Key(), "ToggleMap");
}

// The lines of a menu's frame and the gap inside them, in pixels.
constexpr int kMenuFramePixels = 3;

// Track Shading opened as it first shows: every entry, ticked or not, shows its check box in the
// column left of its caption, so that the one ticked reads as one of the eight.
TEST_F(MainWindowMenus, EveryTrackShadingEntryShowsItsCheckBoxFromTheStart)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    QMenu* shading = form->menus()[MenuId::mnuShadeTracks].submenu();
    // QMenu::popup returns at once, so the test pumps events until the menu is visible; before
    // that its entries may have no final geometry.
    shading->popup(form->window()->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(forms_test::pumpUntil([&] { return shading->isVisible(); }));
    // grab() renders the widget itself, so windows lying over the menu cannot spoil the picture.
    const QImage picture = shading->grab().toImage();
    if (const char* folder = std::getenv("MW_SCREENSHOT_DIR"))
        picture.save(QString(folder) + "/track-shading-menu.png");
    // Counted so that the test cannot pass with an empty menu, for which the loop would check
    // nothing.
    int rows = 0;
    for (QAction* entry : shading->actions()) {
        if (!entry->isVisible() || entry->isSeparator())
            continue;
        ++rows;
        // Given in the menu's own coordinates, which are used as picture pixels below; that needs
        // a device pixel ratio of 1.
        const QRect row = shading->actionGeometry(entry);
        // The row's own colour, right of its caption; the check column lies left of the caption,
        // inside the menu's frame.
        const QRgb background = picture.pixel(row.right() - 2, row.center().y());
        const int columnLeft = row.left() + kMenuFramePixels;
        // The font height serves as the width of the check column. For a row starting at 1 with a
        // font 16 pixels high, columns 4 to 16 are searched.
        const int captionLeft = row.left() + shading->fontMetrics().height();
        int drawn = 0;
        for (int y = row.top() + kMenuFramePixels; y <= row.bottom() - kMenuFramePixels; ++y)
            for (int x = columnLeft; x < captionLeft; ++x)
                drawn += picture.pixel(x, y) != background ? 1 : 0;
        // One pixel unlike the background is enough: this proves that a box is drawn, not whether
        // it is ticked.
        EXPECT_GT(drawn, 0) << entry->text().toStdString() << " shows no check box";
    }
    EXPECT_EQ(rows, 8);
    shading->hide();
}

TEST_F(MainWindowMenus, SwitchesOffReleaseTheirButtonsAndUntickTheirEntries)
{
    // The arrows are switched off by their negative interval, having no Show key here. ShadeBy=3
    // names a quantity although shading is off, to show that the switch wins.
    frmMainForm* form = startWith("[Map State]\r\nShowTracks=0\r\nShowTrackNames=0\r\nShowPhotos=0\r\n"
                                  "ShowWaypoints=0\r\nShowTiles=0\r\nShadeTracks=0\r\nDownloading=0\r\n"
                                  "[Settings]\r\nArrow Interval=-170\r\nShadeBy=3\r\n");
    ASSERT_TRUE(form->IsLoaded());
    MainMenus& m = form->menus();
    for (int button = mapwright::kToggleTrack; button <= mapwright::kToggle3d; ++button)
        EXPECT_EQ(pressed(*form, button), 0) << button;
    for (forms::Menu* entry : {&m[MenuId::mnuShowTracks], &m[MenuId::mnuShowTrackNames], &m[MenuId::mnuShowPhotos],
             &m[MenuId::mnuShowWaypoints], &m[MenuId::mnuShowTiles], &m[MenuId::mnuShowArrows],
             &m[MenuId::mnuTogDownload], &m[MenuId::mnuShadeRelief]})
        EXPECT_FALSE(entry->Checked()) << entry->Name();
    EXPECT_EQ(checkedShadeEntry(m), 0) << "\"Shading OFF\" whatever the quantity";

    // Only the second argument of each call is kept, and both the order and the number of calls
    // count.
    std::vector<std::string> zoomCalls;
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == "setInitZoomAndTile")
            zoomCalls.push_back(call.args[1]);
    EXPECT_EQ(zoomCalls, (std::vector<std::string>{"21", "38"}));
}

TEST_F(MainWindowMenus, ShadingAndReliefOnTickTheirEntries)
{
    // ShadeBy counts from 0 without the "Shading OFF" entry, so 3 ticks entry 4. ShadeTracks is
    // not set, and the pressed shading button shows that it is on by default.
    frmMainForm* form = startWith("[Map State]\r\nShadeRelief=1\r\n[Settings]\r\nShadeBy=3\r\n"
                                  "ActiveTileSetsA=1023\r\n");
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_EQ(pressed(*form, mapwright::kToggleRelief), 1);
    EXPECT_TRUE(form->menus()[MenuId::mnuShadeRelief].Checked());
    EXPECT_EQ(checkedShadeEntry(form->menus()), 4) << "heart rate";
    EXPECT_EQ(pressed(*form, mapwright::kToggleShading), 1);
}

TEST_F(MainWindowMenus, EveryViewSwitchButtonShowsItsOwnPicture)
{
    frmMainForm* form = start();
    forms::Toolbar& bar = form->menus().ToolbarSelectShow;
    ASSERT_EQ(bar.ButtonCount(), 10);
    std::vector<QImage> seen;
    for (int i = 1; i <= bar.ButtonCount(); ++i) {
        forms::ToolbarButton& button = bar.Buttons(i);
        SCOPED_TRACE(button.Key());
        // Picture numbers start at 1, and this one is used for the lookup just below.
        ASSERT_GE(button.Image(), 1);
        const QImage picture = form->menus().toolbarPictures.Picture(button.Image()).toImage();
        ASSERT_FALSE(picture.isNull()) << "the picture is in the program's resources";
        EXPECT_EQ(picture.size(), QSize(20, 20));
        // Counts the pixels that are more than half opaque. Of the 400 in a 20 by 20 picture, more
        // than 40 must be drawn, so a transparent or nearly empty one fails.
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 40) << "a picture, not a blank";
        // Each picture is compared with those before it, which covers every pair of buttons.
        // QImage compares contents, so two loaded copies of one picture count as equal.
        for (const QImage& other : seen)
            EXPECT_NE(picture, other) << "each button has its own";
        seen.push_back(picture);
    }
}

TEST_F(MainWindowMenus, TheColoursReachTheControlByIndex)
{
    frmMainForm* form = startWith("[Colors]\r\nColor15=255\r\n");
    ASSERT_TRUE(form->IsLoaded());
    const std::vector<std::vector<std::string>> colours = apptest::argumentsOfCalls("setDefaultColor");
    // Asserted because index 25 is read below; the calls must come in index order, 0 to 25.
    ASSERT_EQ(colours.size(), 26u);
    // Colour 0 is 255 by default, so only the check of colour 15 shows a value from the file.
    EXPECT_EQ(colours[0], (std::vector<std::string>{"0", "255"}));
    EXPECT_EQ(colours[15], (std::vector<std::string>{"15", "255"}));
    EXPECT_EQ(colours[25], (std::vector<std::string>{"25", "16777215"}));
    EXPECT_EQ(firstCall("setArrowProps")->args[3], "255") << "the arrows take colour 15";
}

class MainWindowClosing : public MainWindowTest {
protected:
    // Fills the global layer table with files that exist only as entries. The table counts from 0
    // and the names from 1, so Layers[0] is f1.gpx. Resetting the control last drops the calls
    // made at start-up, so only those made on closing are counted.
    frmMainForm* startWithFiles(int count)
    {
        frmMainForm* form = start();
        for (int i = 0; i < count; ++i) {
            mapwright::Layers[static_cast<size_t>(i)].Path = "/data/f" + std::to_string(i + 1) + ".gpx";
            mapwright::Layers[static_cast<size_t>(i)].Modified = true;
        }
        mapwright::LayerCount = static_cast<int16_t>(count);
        apptest::resetRecordingControl();
        return form;
    }
    // Read from the calls the control received, in order; no file is written to disk.
    std::vector<std::string> savedPaths()
    {
        std::vector<std::string> paths;
        for (const apptest::RecordedCall& call : apptest::recordedCalls())
            if (call.member == "saveLayer")
                paths.push_back(call.args[0]);
        return paths;
    }
    // The questions asked since the boxes were last cleared, in order.
    std::vector<std::string> prompts()
    {
        std::vector<std::string> texts;
        for (const forms::MsgBoxRequest& request : boxes->asked())
            texts.push_back(request.prompt);
        return texts;
    }
};

TEST_F(MainWindowClosing, NothingModifiedClosesFromTheExitEntryWithoutAQuestion)
{
    frmMainForm* form = startWithFiles(0);
    form->menus()[MenuId::mnuExit].action()->trigger();
    EXPECT_FALSE(form->IsLoaded());
    EXPECT_TRUE(boxes->asked().empty());
    // The test wrote no settings file itself, so one found here comes from the program.
    EXPECT_TRUE(std::filesystem::exists(iniPath));
}

TEST_F(MainWindowClosing, EachModifiedFileIsAskedAboutInTableOrder)
{
    frmMainForm* form = startWithFiles(3);
    // Answers are queued ahead and used in the order of the questions: f1 is saved, f2 is not, f3
    // is saved.
    boxes->answer(forms::vbYes);
    boxes->answer(forms::vbNo);
    boxes->answer(forms::vbYes);
    EXPECT_TRUE(forms::Unload(*form));
    EXPECT_EQ(prompts(),
        (std::vector<std::string>{
            "Save changes to /data/f1.gpx?", "Save changes to /data/f2.gpx?", "Save changes to /data/f3.gpx?"}));
    EXPECT_EQ(boxes->asked()[0].style, forms::vbYesNoCancel | forms::vbQuestion);
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"/data/f1.gpx", "/data/f3.gpx"}));
    // Saving clears the mark; answering No leaves it set and still lets the window close.
    EXPECT_FALSE(mapwright::Layers[0].Modified);
    EXPECT_TRUE(mapwright::Layers[1].Modified);
    EXPECT_FALSE(mapwright::Layers[2].Modified);
}

TEST_F(MainWindowClosing, CancelOrAFailedSaveKeepsTheProgramRunning)
{
    frmMainForm* form = startWithFiles(3);
    // Set so that a Cancel which failed to stop the questions would show up as a transfer warning.
    mapwright::GPSTransferActive = true;
    boxes->answer(forms::vbYes);
    boxes->answer(forms::vbCancel);
    EXPECT_FALSE(forms::Unload(*form));
    EXPECT_TRUE(form->IsLoaded());
    EXPECT_EQ(prompts().size(), 2u) << "no third question and no transfer warning";
    // The save made before the Cancel stands, and f1 is no longer modified, so the next attempt
    // begins with f2.
    EXPECT_EQ(savedPaths(), std::vector<std::string>{"/data/f1.gpx"});

    // The control's own question declined while saving counts as a failed save.
    boxes->clear();
    apptest::resetRecordingControl();
    // The negative answer makes the save fail: an error box follows, f2 stays modified, f3 is not
    // asked about and the window stays open.
    apptest::scriptAnswer("saveLayer", -100);
    boxes->answer(forms::vbYes);
    EXPECT_FALSE(forms::Unload(*form));
    EXPECT_EQ(
        prompts(), (std::vector<std::string>{"Save changes to /data/f2.gpx?", "Error writing to \"/data/f2.gpx\""}));
    EXPECT_EQ(boxes->asked()[1].icon(), forms::vbCritical);
    EXPECT_TRUE(mapwright::Layers[1].Modified);
    // f2 and f3 are still modified; with an empty table, a later closing of the window has nothing
    // to ask about.
    mapwright::LayerCount = 0;
}

// An empty form carrying the name frmDLtrack; the test needs only its visible and loaded states.
class DownloadedTracksForm : public forms::Form {
public:
    DownloadedTracksForm() : Form("frmDLtrack") { }
};

TEST_F(MainWindowClosing, ATransferOrAnOpenDownloadWindowAsksAndMayCancel)
{
    frmMainForm* form = startWithFiles(0);
    mapwright::GPSTransferActive = true;
    auto* downloaded = forms::NewForm<DownloadedTracksForm>();
    // As the window's room hands it to the main window.
    form->handOffs().downloadedTrackMerge.replace({[] {},
        [window = forms::FormPtr<DownloadedTracksForm>(downloaded)] {
            return static_cast<forms::Form*>(window.get());
        }});
    downloaded->Show();
    // Both questions are asked even though the first is refused, so two answers are queued.
    boxes->answer(forms::vbNo);
    boxes->answer(forms::vbYes);
    EXPECT_FALSE(forms::Unload(*form)) << "the transfer answer No cancels whatever follows";
    ASSERT_EQ(prompts().size(), 2u);
    EXPECT_EQ(prompts()[0], "You are currently transferring to/from your GPS, are you sure you want to exit?");
    // rfind with position 0 matches only at the start, so this checks how the prompt begins and
    // leaves the rest open.
    EXPECT_EQ(prompts()[1].rfind("Warning: the Merge/Delete Tracks dialog is still active", 0), 0u);

    // With the transfer over, only the open window is asked about, and No must leave that window
    // visible too.
    mapwright::GPSTransferActive = false;
    boxes->clear();
    boxes->answer(forms::vbNo);
    EXPECT_FALSE(forms::Unload(*form));
    EXPECT_EQ(prompts().size(), 1u);
    EXPECT_TRUE(downloaded->Visible());

    boxes->clear();
    boxes->answer(forms::vbYes);
    EXPECT_TRUE(forms::Unload(*form));
    EXPECT_FALSE(downloaded->IsLoaded()) << "every other window goes with the main window";
}

} // namespace
