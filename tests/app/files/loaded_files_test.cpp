// The loaded files on the main window against the recording control: the event pairs fill the
// table and the list; drops, Open, Reload, the containing folder, Save As, merges, segments,
// rename, unload, the tool windows' lists, the typed sorts, the tile-set combo, and the files
// written at exit that the next start reopens.
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/header_click.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/modal_answer.h"
#include "tests/app/support/recording_control.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/files/layer_list.h"
#include "app/files/tile_set_combo.h"
#include "app/files/tool_windows.h"
#include "app/logbook/log_book.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/options/frmOptions.h"
#include "app/shell/app_records.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"
#include "app/text/path_helpers.h"
#include "app/text/unit_text.h"
#include "app/trackwin/track_windows.h"

namespace {

using apptest::bstr;
using apptest::callsTo;
using apptest::LoadedFiles;
using apptest::raise;
using apptest::recordedCalls;
using apptest::reportFile;
using apptest::Summary;
using mapwright::frmMainForm;
using mapwright::LayerCount;
using mapwright::Layers;
using mapwright::MenuId;

// A tool window with the two file lists.
class ToolWindow : public mapwright::ToolWindowForm {
public:
    ToolWindow() : ToolWindowForm("frmLap") { }
};

// A minimal property window for these tests. The base class reaches the two labels and the button
// through the three overrides, so a test can register this window under a path with AddTrackWindow
// and later read lblPath and lblName to see whether a save or rename reached it.
class PropertyWindow : public mapwright::TrackWindowBase {
public:
    PropertyWindow() : TrackWindowBase("frmTrack") { }
    forms::Label lblPath{this, "lblPath"};
    forms::Label lblName{this, "lblName"};
    forms::CommandButton cmdRefresh{this, "cmdRefresh"};
    forms::Label& pathLabel() override { return lblPath; }
    forms::Label& nameLabel() override { return lblName; }
    forms::CommandButton& refreshButton() override { return cmdRefresh; }
};

// Walks one path through a first report, a changed second report and a near-identical path. A
// report is matched to its record by the exact path, so the same path updates in place while any
// other spelling adds a record and a row.
TEST_F(LoadedFiles, EventPairsFillRecordsAndRows)
{
    frmMainForm* form = start();
    reportFile("/t/Ride.gpx");
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(Layers[0].Path, "/t/Ride.gpx");
    EXPECT_EQ(Layers[0].Name, "Ride");
    EXPECT_EQ(Layers[0].Pace, "5:00 min/km");
    EXPECT_EQ(rowKeys(form), std::vector<std::string>{"/t/Ride.gpx"});
    // The reference is kept across the second report on purpose. Reading the new icon and check
    // mark through it later shows that the existing row is changed, not taken out and added again.
    forms::ListItem& row = form->activeTracks.ListItems("/t/Ride.gpx");
    EXPECT_EQ(row.Text(), "Ride");
    EXPECT_TRUE(row.Checked());
    EXPECT_EQ(row.SmallIcon(), 1);
    EXPECT_EQ(cell(form, "/t/Ride.gpx", mapwright::colLength), "7.67 mi");
    EXPECT_EQ(cell(form, "/t/Ride.gpx", mapwright::colPoints), "120");
    EXPECT_EQ(cell(form, "/t/Ride.gpx", mapwright::colTotalTime), "1:02:03");
    EXPECT_EQ(cell(form, "/t/Ride.gpx", mapwright::colUpGrade), "5.0 % ");
    EXPECT_EQ(cell(form, "/t/Ride.gpx", mapwright::colPath), "/t/Ride.gpx");

    // The second report differs in two ways, which show in two places of the row: the icon goes
    // from 1 to 2 and the check mark is cleared, because a file that is not enabled has an
    // unticked row.
    Summary edited;
    edited.modified = true;
    edited.enabled = false;
    reportFile("/t/Ride.gpx", edited);
    EXPECT_EQ(LayerCount, 1) << "the same path updates its record in place";
    EXPECT_EQ(form->activeTracks.ListItems.Count(), 1);
    EXPECT_EQ(row.SmallIcon(), 2);
    EXPECT_FALSE(row.Checked());

    // Ride.gpx and ride.gpx differ in one letter's case and become two records. Comparing paths
    // without regard to case would merge two files that a case-sensitive disk keeps apart.
    reportFile("/t/ride.gpx");
    EXPECT_EQ(LayerCount, 2) << "letter case makes another file";
    reportFile("/t/Course.tcx");
    EXPECT_EQ(form->activeTracks.ListItems("/t/Course.tcx").SmallIcon(), 4);
}

// The table is larger than the number of files in it, so LayerCount, not Layers.size(), says how
// many records are in use. It grows in steps of 100: it has 101 entries at 90 files and 201 once
// the 91st arrives.
TEST_F(LoadedFiles, TheNinetyFirstFileGrowsTheTable)
{
    start();
    for (int i = 0; i < 90; ++i)
        reportFile("/t/f" + std::to_string(i) + ".gpx");
    EXPECT_EQ(Layers.size(), 101u);
    reportFile("/t/f90.gpx");
    EXPECT_EQ(Layers.size(), 201u);
    EXPECT_EQ(LayerCount, 91);
    // File i must still be in record i after the growth. Growing therefore has to keep the old
    // records and their order, and the 91st file goes into record 90, counted from zero.
    for (int i = 0; i < 91; ++i)
        EXPECT_EQ(Layers[static_cast<size_t>(i)].Path, "/t/f" + std::to_string(i) + ".gpx");
}

// A tool window holds two lists side by side, paths in hiddenfilenames and names in LayerCombo,
// and both must point to the same file. Since unloading reorders the records, a remembered
// position would drift to another file, so the selection is found again by path.
TEST_F(LoadedFiles, AToolWindowKeepsItsFileByPathWhenItsListsAreRefilled)
{
    frmMainForm* form = start();
    reportFile("/t/a.gpx");
    reportFile("/t/b.gpx");
    ToolWindow* tool = forms::NewForm<ToolWindow>();
    tool->Show();
    // This file is reported after the window is open. The count of three below therefore shows
    // that an open tool window has its lists refilled by the report itself, without the test
    // asking for it.
    reportFile("/t/c.gpx");
    ASSERT_EQ(tool->hiddenfilenames.ListCount(), 3);
    tool->hiddenfilenames.ListIndex(1);
    tool->LayerCombo.ListIndex(1);

    // Unloading a.gpx moves c.gpx into its record; b.gpx stays selected by its path.
    selectOnly(form, "/t/a.gpx");
    form->cmdRemoveTrack_Click();
    ASSERT_EQ(tool->hiddenfilenames.ListCount(), 2);
    EXPECT_EQ(tool->hiddenfilenames.Text(), "/t/b.gpx");
    EXPECT_EQ(tool->LayerCombo.Text(), "b");

    // The selected file itself goes: the entry at its place is selected.
    selectOnly(form, "/t/b.gpx");
    form->cmdRemoveTrack_Click();
    // After the first unload the lists hold c.gpx at 0 and b.gpx at 1. Removing b.gpx leaves one
    // entry, so its old place 1 no longer exists and the index becomes -1 instead of jumping to
    // c.gpx.
    EXPECT_EQ(tool->hiddenfilenames.ListIndex(), -1) << "the place is past the end";
    EXPECT_EQ(callsTo("removeTrack").size(), 2u);
}

TEST_F(LoadedFiles, DropsOfOneAndOfTwoFiles)
{
    frmMainForm* form = start();
    form->dropFiles({"/t/one.gpx"});
    ASSERT_EQ(callsTo("addTrack").size(), 1u);
    // A drop passes -1 as the second argument, where the Open command passes 0. The two ways of
    // loading share the control's method but not its arguments, so they cannot be swapped for each
    // other.
    EXPECT_EQ(callsTo("addTrack")[0].args, (std::vector<std::string>{"/t/one.gpx", "-1", "0"}));
    ASSERT_EQ(callsTo("setMapPos").size(), 1u) << "one loaded file is fitted to the view";
    EXPECT_EQ(callsTo("setMapPos")[0].args.back(), "/t/one.gpx");

    // Forgets the calls recorded so far, so the counts below belong to the second drop alone.
    // Without it the setMapPos call of the first drop would make the check for an unmoved view
    // fail.
    apptest::resetRecordingControl();
    form->dropFiles({"/t/one.gpx", "/t/two.gpx"});
    EXPECT_EQ(callsTo("addTrack").size(), 2u);
    EXPECT_TRUE(callsTo("setMapPos").empty()) << "two files leave the view";

    EXPECT_EQ(form->StatusBar1.SimpleText(), "Loaded two.gpx") << "the status line says how the load went";

    // One scripted answer serves every later addTrack call, not just the next one. Both dropped
    // paths therefore fail, which gives two message boxes, while the status line ends up with the
    // last file.
    apptest::scriptAnswer("addTrack", -1);
    form->dropFiles({"/t/folder", "/t/two.gpx"});
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error reading file: /t/folder");
    EXPECT_EQ(boxes->asked()[0].icon(), forms::vbCritical);
    EXPECT_EQ(form->StatusBar1.SimpleText(), "Could not read two.gpx");
}

TEST_F(LoadedFiles, OpenWithOneAndWithThreeFilesAndItsMessages)
{
    frmMainForm* form = start();
    // The answer has to be queued before the click, because the dialog takes it from this queue
    // while the command runs. An empty queue counts as Cancel, which the last part of this test
    // relies on.
    dialogs->files.push_back(forms::FileAnswer{{"/d/one.gpx"}, 1});
    form->mnuOpen_Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].title, "Open...");
    EXPECT_EQ(dialogs->fileRequests[0].initDir, mapwright::DefaultTrackDirectory);
    // Guards the comparison above it: if the default folder were empty, an empty initDir would
    // equal it and the check would pass without showing anything.
    EXPECT_FALSE(mapwright::DefaultTrackDirectory.empty());
    EXPECT_EQ(dialogs->fileRequests[0].filters.size(), 14u);
    EXPECT_EQ(dialogs->fileRequests[0].filters[0].description, "GPS eXchange Format (*.gpx)");
    ASSERT_EQ(callsTo("addTrack").size(), 1u);
    EXPECT_EQ(callsTo("addTrack")[0].args, (std::vector<std::string>{"/d/one.gpx", "0", "0"}));
    EXPECT_EQ(callsTo("forcepaint").size(), 1u);
    EXPECT_EQ(callsTo("resetKeys").size(), 1u);
    ASSERT_EQ(callsTo("setMapPos").size(), 1u) << "one opened file is brought into view";
    EXPECT_EQ(callsTo("setMapPos")[0].args, (std::vector<std::string>{"-1", "-1", "-1", "/d/one.gpx"}));

    apptest::resetRecordingControl();
    // The value the control returns decides the message. With -1 each file gets a critical box
    // with its own path, and the batch goes on to the next file; with -3, used further down, there
    // is one fixed text about the download and a milder icon.
    apptest::scriptAnswer("addTrack", -1);
    dialogs->files.push_back(forms::FileAnswer{{"/d/a.gpx", "/d/b.kml", "/d/c.fit"}, 1});
    form->mnuOpen_Click();
    ASSERT_EQ(callsTo("addTrack").size(), 3u);
    std::vector<std::string> prompts;
    for (const auto& box : boxes->asked())
        prompts.push_back(box.prompt);
    EXPECT_EQ(prompts,
        (std::vector<std::string>{
            "Error reading file: /d/a.gpx", "Error reading file: /d/b.kml", "Error reading file: /d/c.fit"}));
    EXPECT_EQ(callsTo("forcepaint").size(), 1u) << "one repaint for the batch";
    EXPECT_TRUE(callsTo("setMapPos").empty()) << "neither several files nor a failed one move the view";

    // The three boxes of the failed batch are dropped here, so that the box about the download is
    // the first and only one in the list.
    boxes->clear();
    apptest::scriptAnswer("addTrack", -3);
    dialogs->files.push_back(forms::FileAnswer{{"/d/net.kml"}, 1});
    form->mnuOpen_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error downloading KML data from server");
    EXPECT_EQ(boxes->asked()[0].icon(), forms::vbExclamation);

    apptest::resetRecordingControl();
    form->mnuOpen_Click(); // cancelled: the queue is empty
    EXPECT_TRUE(callsTo("addTrack").empty());
    // resetKeys is called after a cancelled dialog too, although nothing was loaded. An early
    // return on Cancel must not skip it.
    EXPECT_EQ(callsTo("resetKeys").size(), 1u);
}

// A loaded file's path is its identity in several places: the record, the row's key, the tool
// window's lists, the property window's caption and labels, and the register of track windows. A
// Save As under a new path has to move them together, or later lookups by path would miss.
TEST_F(LoadedFiles, SaveAsMovesEveryTraceOfTheFilesIdentity)
{
    frmMainForm* form = start();
    Summary modified;
    modified.modified = true;
    reportFile("/d/a.gpx", modified);
    ToolWindow* tool = forms::NewForm<ToolWindow>();
    tool->Show();
    // No file is reported after this window opens, so the test fills its lists itself before it
    // picks entry 0.
    tool->refillFileLists();
    tool->hiddenfilenames.ListIndex(0);
    PropertyWindow* props = forms::NewForm<PropertyWindow>();
    props->Caption("/d/a.gpx");
    // Registers the window under the old path. FindTrackWindow gives -1 for a path it does not
    // know, so the later check with the new path shows that the register was rewritten along with
    // the caption.
    mapwright::AddTrackWindow("/d/a.gpx", props);

    // Saved into a folder of its own, which a save needs to be there.
    const std::string saves = dir.file("saves");
    std::filesystem::create_directories(saves);
    const std::string renamed = saves + "/b.kml";
    selectOnly(form, "/d/a.gpx");
    dialogs->files.push_back(forms::FileAnswer{{renamed}, 2});
    form->mnuSaveAsSingle_Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    // The dialog is opened from the file's own path, split up: /d/a.gpx gives the name \"a\"
    // without its extension, the folder \"/d/\" with its closing slash, and the first filter,
    // which is the one for GPX.
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "a");
    EXPECT_EQ(dialogs->fileRequests[0].initDir, "/d/");
    EXPECT_EQ(dialogs->fileRequests[0].filterIndex, 1);
    ASSERT_EQ(callsTo("saveLayer").size(), 1u);
    EXPECT_EQ(callsTo("saveLayer")[0].args, (std::vector<std::string>{"/d/a.gpx", renamed}));

    EXPECT_EQ(Layers[0].Path, renamed);
    EXPECT_EQ(Layers[0].Name, "b");
    EXPECT_FALSE(Layers[0].Modified);
    EXPECT_EQ(rowKeys(form), std::vector<std::string>{renamed});
    EXPECT_EQ(form->activeTracks.ListItems(1).Text(), "b");
    EXPECT_EQ(props->Caption(), renamed);
    EXPECT_EQ(props->lblPath.Caption(), renamed);
    EXPECT_EQ(props->lblName.Caption(), "b");
    EXPECT_NE(mapwright::FindTrackWindow(renamed), -1);
    EXPECT_EQ(tool->hiddenfilenames.Text(), renamed);
    EXPECT_EQ(tool->LayerCombo.Text(), "b");

    // The window and the engine judge export names alike: the loaded file keeps its identity.
    for (const char* target : {"/b.svg", "/Spot-Board.gpx", "/x.CSV", "/y.shp", "/z.js"}) {
        dialogs->files.push_back(forms::FileAnswer{{saves + target}, 1});
        form->mnuSaveAsSingle_Click();
        EXPECT_EQ(Layers[0].Path, renamed) << target;
    }
    // A name that only holds the board's text elsewhere is a normal save under the new path.
    dialogs->files.push_back(forms::FileAnswer{{saves + "/spot-board-notes.gpx"}, 1});
    form->mnuSaveAsSingle_Click();
    EXPECT_EQ(Layers[0].Path, saves + "/spot-board-notes.gpx");

    // No to the control's own question about power values is a cancel, with no box.
    apptest::scriptAnswer("saveLayer", -100);
    dialogs->files.push_back(forms::FileAnswer{{saves + "/c.gpx"}, 1});
    form->mnuSaveAsSingle_Click();
    EXPECT_EQ(Layers[0].Path, saves + "/spot-board-notes.gpx");
    // The boxes are not cleared anywhere in this test, so this also covers the saves above:
    // neither the successful Save As, the exports nor the declined question said anything to the
    // user.
    EXPECT_TRUE(boxes->asked().empty());
}

// Save As offers every format the engine writes, in one order, and proposes the loaded file's own.
TEST_F(LoadedFiles, SaveAsListsEveryFormatAndProposesTheLoadedFilesOwn)
{
    frmMainForm* form = start();
    // The proposed number is the place of the file's format in the filter list checked below,
    // counted from one: .crs is the fourth entry, .upt the eighth, .mxf the eleventh and .spot the
    // thirteenth. Inserting or moving a filter shifts these numbers.
    const struct {
        const char* loaded;
        int proposed;
    } cases[] = {{"/f/a.gpx", 1}, {"/f/b.crs", 4}, {"/f/c.upt", 8}, {"/f/d.mxf", 11}, {"/f/e.spot", 13}};
    for (const auto& c : cases)
        reportFile(c.loaded);
    for (const auto& c : cases) {
        // Leaves this round's request as the only one, so index 0 is always the current file's.
        // The request of the last round survives the loop, and its filters are the ones listed
        // afterwards.
        dialogs->fileRequests.clear();
        selectOnly(form, c.loaded);
        form->mnuSaveAsSingle_Click(); // no answer queued: the dialog is cancelled
        ASSERT_EQ(dialogs->fileRequests.size(), 1u) << c.loaded;
        EXPECT_EQ(dialogs->fileRequests[0].filterIndex, c.proposed) << c.loaded;
    }
    std::vector<std::string> offered;
    for (const forms::FileFilter& filter : dialogs->fileRequests[0].filters)
        offered.push_back(filter.description + " " + filter.patterns);
    EXPECT_EQ(offered,
        (std::vector<std::string>{"GPS eXchange Format (*.gpx) *.gpx", "Google Earth (*.kml) *.kml",
            "ESRI Shapefile (*.shp) *.shp", "Garmin Course file (*.crs) *.crs",
            "Garmin Training Center History (*.tcx) *.tcx", "Comma Separated (Excel) (*.csv) *.csv",
            "eXplorist Tracks (*.log) *.log", "eXplorist Waypoints (*.upt) *.upt", "UTM Text file (*.txt) *.txt",
            "MapTech TrackFile (*.txf) *.txf", "MapTech Waypoint File (*.mxf) *.mxf", "SVG XML file (*.svg) *.svg",
            "Pathmark SPOT (*.spot) *.spot"}));
}

// Follows two modified files through the commands that write or drop them. The parts build on each
// other: a.gpx is saved first, ride.fit stays modified because its dialog is cancelled, and the
// unloading at the end needs ride.fit still marked so that it asks.
TEST_F(LoadedFiles, SaveSelectedSaveAllNewAndUnloadReportAsTheyShould)
{
    frmMainForm* form = start();
    Summary modified;
    modified.modified = true;
    reportFile("/d/a.gpx", modified);
    reportFile("/d/ride.fit", modified);

    // The control cannot write a FIT file: Save Selected hands over to Save As.
    selectOnly(form, "/d/ride.fit");
    form->mnuSaveSel_Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].title, "Save as...");
    EXPECT_TRUE(callsTo("saveLayer").empty()) << "the dialog was cancelled";

    selectOnly(form, "/d/a.gpx");
    form->mnuSaveSel_Click();
    ASSERT_EQ(callsTo("saveLayer").size(), 1u);
    // The second argument is empty when a file is saved under its own name; Save As passes the new
    // path there. A successful answer clears the record's modified mark, and a failed one leaves
    // it, as the Save All below shows.
    EXPECT_EQ(callsTo("saveLayer")[0].args, (std::vector<std::string>{"/d/a.gpx", ""}));
    EXPECT_FALSE(Layers[0].Modified);

    // Save All reports each failure with the file's path and goes on.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("saveLayer", -1);
    // Save All hands both files to the control: a.gpx although it was just saved and is no longer
    // modified, and ride.fit directly, without the detour through Save As that Save Selected
    // takes. With one failing answer for both, two boxes come up.
    form->mnuSaveAll_Click();
    EXPECT_EQ(callsTo("saveLayer").size(), 2u);
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[1].prompt, "Error writing to \"/d/ride.fit\"");
    EXPECT_TRUE(Layers[1].Modified);
    EXPECT_EQ(form->StatusBar1.SimpleText(), "Could not save ride.fit");

    // New with the path of a loaded file creates nothing.
    boxes->clear();
    dialogs->files.push_back(forms::FileAnswer{{"/d/a.gpx"}, 1});
    form->mnuNew_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error: /d/a.gpx is already loaded!");
    EXPECT_TRUE(callsTo("newLayer").empty());
    const std::string fresh = dir.file("fresh.gpx");
    dialogs->files.push_back(forms::FileAnswer{{fresh}, 1});
    form->mnuNew_Click();
    ASSERT_EQ(callsTo("newLayer").size(), 1u);
    EXPECT_EQ(mapwright::LastDialogDir, dir.path() + "/");

    // Unloading two modified files, Cancel at the second question: only the lower one goes.
    boxes->clear();
    reportFile("/d/b.gpx", modified);
    // Selects each row except a.gpx. Rows count from one and stand in the order of loading here:
    // a.gpx, ride.fit, b.gpx. Unloading starts at the bottom, so b.gpx is asked about first.
    for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
        form->activeTracks.ListItems(i).Selected(form->activeTracks.ListItems(i).Key() != "/d/a.gpx");
    // Answers are used up in the order they are queued. No belongs to b.gpx, which goes unsaved;
    // Cancel belongs to ride.fit, which stays and ends the command.
    boxes->answer(forms::vbNo);
    boxes->answer(forms::vbCancel);
    apptest::resetRecordingControl();
    form->cmdRemoveTrack_Click();
    EXPECT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/d/a.gpx", "/d/ride.fit"}));
    EXPECT_TRUE(callsTo("forcepaint").empty()) << "no repaint after Cancel";
}

// The user says Yes to saving, but the save itself returns -100, the control's sign for its own
// question answered No. That has to stop the unload like a Cancel: going on would drop changes
// that were never written, and an error box would report a choice as a failure.
TEST_F(LoadedFiles, UnloadTreatsADeclinedPowerQuestionAsCancel)
{
    frmMainForm* form = start();
    Summary modified;
    modified.modified = true;
    reportFile("/d/p.gpx", modified);
    selectOnly(form, "/d/p.gpx");
    apptest::scriptAnswer("saveLayer", -100);
    boxes->answer(forms::vbYes);
    form->cmdRemoveTrack_Click();
    ASSERT_EQ(boxes->asked().size(), 1u) << "only the question, no error box";
    EXPECT_EQ(boxes->asked()[0].prompt, "Save changes to /d/p.gpx?");
    EXPECT_EQ(LayerCount, 1);
    EXPECT_TRUE(callsTo("removeTrack").empty());
}

// Renaming a row saves the file under the new name and then gives up the old one. Where both names
// reach the same file, deleting the old name could delete what was just written, so the two names
// have to be compared as files and not as text.
TEST_F(LoadedFiles, ARenameMovesTheIdentityAndNeverDeletesTheFileItWrote)
{
    frmMainForm* form = start();
    const std::string folder = dir.file("tracks");
    std::filesystem::create_directories(folder);
    const std::string old = folder + "/Ride.gpx";
    testing_support::writeFile(old, "<gpx/>");
    // A volume that ignores letter case: both spellings reach one file.
    const std::string renamed = folder + "/RIDE.gpx";
    // A hard link makes both spellings lead to one file even on a disk that tells letter case
    // apart, so the case can be tested there as well.
    std::filesystem::create_hard_link(old, renamed);
    reportFile(old);
    PropertyWindow* props = forms::NewForm<PropertyWindow>();
    mapwright::AddTrackWindow(old, props);

    selectOnly(form, old);
    // The edit event is raised by hand, without a real edit in the list, so the test first makes
    // this row the current item.
    form->activeTracks.SelectedItem(&form->activeTracks.ListItems(old));
    boxes->answer(forms::vbYes);
    int cancel = 0;
    // The label holds the bare name. The handler adds the row's folder and extension, so \"RIDE\"
    // becomes the full path ending in RIDE.gpx that the question shows. The cancel value stays 0
    // when the edit is accepted; the shapefile test below gets 1.
    std::string text = "RIDE";
    form->activeTracks.AfterLabelEdit(cancel, text);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(boxes->asked()[0].prompt, "Rename " + old + " to " + renamed + "?");
    EXPECT_TRUE(std::filesystem::exists(renamed)) << "the file just written is kept";
    EXPECT_EQ(Layers[0].Path, renamed);
    EXPECT_EQ(Layers[0].Name, "RIDE");
    EXPECT_EQ(form->activeTracks.ListItems(1).Key(), renamed);
    EXPECT_NE(mapwright::FindTrackWindow(renamed), -1) << "the property window follows";
    EXPECT_EQ(props->lblPath.Caption(), renamed);

    // A different file under the old name is given up.
    const std::string other = folder + "/Other.gpx";
    testing_support::writeFile(other, "<gpx/>");
    // The target is put on disk by the test before the edit. It is a separate file from Other.gpx,
    // so this time the old one must be deleted.
    testing_support::writeFile(folder + "/Moved.gpx", "<gpx/>");
    reportFile(other);
    selectOnly(form, other);
    form->activeTracks.SelectedItem(&form->activeTracks.ListItems(other));
    boxes->clear();
    boxes->answer(forms::vbYes);
    text = "Moved";
    form->activeTracks.AfterLabelEdit(cancel, text);
    EXPECT_FALSE(std::filesystem::exists(other));
}

// The rename is refused before anything is asked or written: the single box is the error, there is
// no rename question before it, and saveLayer is not called. Setting cancel to 1 makes the list
// keep the old label.
TEST_F(LoadedFiles, AShapefileIsNotRenamed)
{
    frmMainForm* form = start();
    reportFile("/d/roads.shp");
    selectOnly(form, "/d/roads.shp");
    form->activeTracks.SelectedItem(&form->activeTracks.ListItems("/d/roads.shp"));
    int cancel = 0;
    std::string text = "streets";
    form->activeTracks.AfterLabelEdit(cancel, text);
    EXPECT_EQ(cancel, 1);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error renaming file: /d/roads.shp, file remains as originally named.");
    EXPECT_TRUE(callsTo("saveLayer").empty());
    EXPECT_EQ(Layers[0].Path, "/d/roads.shp");
}

TEST_F(LoadedFiles, ColumnsSortByTheirTypedValues)
{
    frmMainForm* form = start();
    // The values are chosen so that sorting by text would go wrong. As text \"10:00:00\" comes
    // before \"12 days\", \"3 days\" and \"9:59:59\"; as durations 9:59:59 is the shortest and 12
    // days the longest. The grades mix signs: -0.10, -0.02, 0.005, 0.03 in rising order.
    const struct {
        const char* path;
        double upGrade;
        const char* total;
    } files[] = {
        {"/t/a.gpx", -0.02, "9:59:59"},
        {"/t/b.gpx", -0.10, "12 days 0:00:00"},
        {"/t/c.gpx", 0.03, "10:00:00"},
        {"/t/d.gpx", 0.005, "3 days 1:00:00"},
    };
    for (const auto& f : files) {
        Summary s;
        s.upGrade = f.upGrade;
        s.total = f.total;
        reportFile(f.path, s);
    }
    // realpos is the column's place counted from one, which is what ColumnHeaders takes. SortKey
    // counts from zero, hence the minus one in the check at the end.
    auto header = [&](int id) -> forms::ColumnHeader& {
        return form->activeTracks.ColumnHeaders(mapwright::ListColumns[id].realpos);
    };
    // The clicks depend on the ones before them. A first click on a column sorts upwards, a second
    // click on the same column turns the order round, and a click on another column starts upwards
    // again. Reordering these entries changes the expected results.
    const struct {
        int column;
        std::vector<std::string> order;
    } clicks[] = {
        {mapwright::colUpGrade, {"/t/b.gpx", "/t/a.gpx", "/t/d.gpx", "/t/c.gpx"}},
        {mapwright::colUpGrade, {"/t/c.gpx", "/t/d.gpx", "/t/a.gpx", "/t/b.gpx"}},
        {mapwright::colTotalTime, {"/t/a.gpx", "/t/c.gpx", "/t/d.gpx", "/t/b.gpx"}},
        {mapwright::colTotalTime, {"/t/b.gpx", "/t/d.gpx", "/t/c.gpx", "/t/a.gpx"}},
        {mapwright::colName, {"/t/a.gpx", "/t/b.gpx", "/t/c.gpx", "/t/d.gpx"}},
    };
    for (const auto& click : clicks) {
        form->activeTracks_ColumnClick(header(click.column));
        EXPECT_EQ(rowKeys(form), click.order) << mapwright::ListColumnCaption(click.column);
        EXPECT_EQ(form->activeTracks.SortKey(), mapwright::ListColumns[click.column].realpos - 1);
    }
}

// Distances shown in feet below a tenth of a mile and in miles above sort by the distance itself:
// 491 ft before 1.00 mi before 2.00 mi, clicked on the header with the mouse, then the other way.
TEST_F(LoadedFiles, DistanceColumnsSortByTheDistanceWhateverUnitTheCellShows)
{
    frmMainForm* form = start();
    form->Show();
    // 149.66 m is about 0.093 miles, below the tenth, and so is shown as 491 ft. Sorting by the
    // leading number of the text would put 491 last, behind 1.00 and 2.00, although it is the
    // shortest of the three.
    const struct {
        const char* path;
        double metres;
        const char* shown;
    } files[] = {
        {"/t/long.gpx", 3218.7, "2.00 mi"},
        {"/t/short.gpx", 149.66, "491 ft"},
        {"/t/mile.gpx", 1609.35, "1.00 mi"},
    };
    for (const auto& f : files) {
        Summary s;
        s.length = f.metres;
        // Both distances get the same value, so one expected order serves the Length and the
        // Uphill Dist columns alike.
        s.upDist = f.metres;
        reportFile(f.path, s);
        // Makes sure that the cells really mix feet and miles. If the units changed, the sorting
        // below would still pass but would no longer test anything.
        ASSERT_EQ(cell(form, f.path, mapwright::colLength), f.shown);
    }
    for (const char* caption : {"Length", "Uphill Dist"}) {
        SCOPED_TRACE(caption);
        apptest::clickColumnHeader(form->activeTracks, caption);
        EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/t/short.gpx", "/t/mile.gpx", "/t/long.gpx"}));
        apptest::clickColumnHeader(form->activeTracks, caption);
        EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/t/long.gpx", "/t/mile.gpx", "/t/short.gpx"}));
    }
}

// "Show running pace instead of speed" ticked in Options and OK, all with the mouse: the speeds
// of the files already loaded are shown as paces at once, and a click on "Avg. Speed" orders them
// by pace, the fastest first.
TEST_F(LoadedFiles, ThePaceSwitchRewritesTheLoadedFilesSpeedsAndTheySortByIt)
{
    frmMainForm* form = start();
    form->Show();
    // The shortcut pressed further down goes to the active window, so the test waits until this
    // one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    // Pace runs opposite to speed: 16000 metres an hour is about 6:02 a mile, 12000 about 8:03 and
    // 8000 about 12:04. Sorting pace upwards thus gives ride, jog, walk. The maximum is twice the
    // average for each file, so that column has the same order.
    const struct {
        const char* path;
        double metresPerHour;
    } files[] = {{"/t/walk.gpx", 8000}, {"/t/ride.gpx", 16000}, {"/t/jog.gpx", 12000}};
    for (const auto& f : files) {
        Summary s;
        s.avgSpeed = f.metresPerHour;
        s.maxSpeed = 2 * f.metresPerHour;
        reportFile(f.path, s);
        ASSERT_NE(cell(form, f.path, mapwright::colAvgSpeed).find(" mph"), std::string::npos);
    }
    // The answer has to be set up before the key is pressed, because the Options dialog is modal
    // and the key press does not return until it closes. The steps run while the dialog is open,
    // and the click on OK at their end closes it.
    apptest::ModalAnswer<QWidget> options([](QWidget&) {
        mapwright::frmOptionsForm& o = *mapwright::frmOptions;
        auto* tabs = qobject_cast<QTabBar*>(o.tbsOptions.widget());
        ASSERT_NE(tabs, nullptr);
        // The tab is found by its caption, so adding or moving tabs does not break the test. The
        // visibility check after the loop proves that the right page is in front before the check
        // box is clicked.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Units")
                testinput::click(tabs, tabs->tabRect(i).center());
        ASSERT_TRUE(o.pacecheck.widget()->isVisible());
        testinput::click(o.pacecheck.widget(), QPoint(8, 8));
        EXPECT_EQ(o.pacecheck.Value(), forms::vbChecked);
        testinput::click(o.cmdOK.widget());
    });
    QTest::keyClick(form->window(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(options.answered());
    EXPECT_TRUE(mapwright::UsePace);
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        // No file is reported again after OK, so the new text must come from the speed kept in the
        // record. Passing the original metres per hour to FormatSpeed shows that this number was
        // not lost or rounded when the mph text was made.
        EXPECT_EQ(cell(form, f.path, mapwright::colAvgSpeed), mapwright::FormatSpeed(f.metresPerHour, true));
        EXPECT_NE(cell(form, f.path, mapwright::colMaxSpeed).find(" min/mi"), std::string::npos);
    }
    apptest::clickColumnHeader(form->activeTracks, "Avg. Speed");
    EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/t/ride.gpx", "/t/jog.gpx", "/t/walk.gpx"}));
    apptest::clickColumnHeader(form->activeTracks, "Max Speed");
    EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/t/ride.gpx", "/t/jog.gpx", "/t/walk.gpx"}));
}

TEST_F(LoadedFiles, TheTileSetComboFollowsTheControl)
{
    frmMainForm* form = start();
    // Raises the control's event 5 with the id of the tile set as its one argument, as if the map
    // had changed its tiles by itself.
    auto tileSet = [&](int id) { raise(5, {com::Variant::fromI4(id)}); };
    tileSet(2030);
    EXPECT_EQ(form->cmbTileSet.Text(), "Open Cycle Map");
    tileSet(2049);
    EXPECT_EQ(form->cmbTileSet.Text(), "MyTopo");
    // Several ids can share one entry of the combo. The control reports 41, the combo shows
    // Elevation, and the id that is kept is 38, not the one reported.
    tileSet(41);
    EXPECT_EQ(form->cmbTileSet.Text(), "Elevation");
    EXPECT_EQ(mapwright::CurrentTileSet, 38);
    tileSet(36);
    EXPECT_EQ(form->cmbTileSet.Text(), "Elevation") << "no map changes nothing";
    EXPECT_EQ(mapwright::CurrentTileSet, 38);
    // A hidden set is in no entry: nothing is selected and the set shown is the one kept.
    tileSet(2070);
    EXPECT_EQ(form->cmbTileSet.ListIndex(), -1);
    EXPECT_EQ(mapwright::CurrentTileSet, 2070);
    // This covers the whole run of events above. If filling the combo from an event counted as a
    // choice by the user, each report would send a setTileSet back to the control and the two
    // would keep answering each other.
    EXPECT_TRUE(callsTo("setTileSet").empty()) << "setting the combo from the event asks nothing";

    // Setting the text outside an event counts as a choice and does reach the control. The name is
    // turned into its id, here 2010, by the same kind of lookup as TileSetIdOfName, which gives -1
    // for an unknown name.
    form->cmbTileSet.Text("Open Street Map");
    ASSERT_EQ(callsTo("setTileSet").size(), 1u);
    EXPECT_EQ(callsTo("setTileSet")[0].args, (std::vector<std::string>{"2010", "0"}));
    EXPECT_EQ(mapwright::TileSetIdOfName("Topo 16M"), 3);
    EXPECT_EQ(mapwright::TileSetIdOfName("Color 0.25\u00B0"), 103);
    EXPECT_EQ(mapwright::TileSetIdOfName("USGS Topo"), 2290);
    EXPECT_EQ(mapwright::TileSetIdOfName("nothing"), -1);
}

TEST_F(LoadedFiles, TheNextStartReopensTheFilesOfTheLast)
{
    frmMainForm* form = start();
    reportFile("/t/a.gpx");
    Summary hidden;
    hidden.enabled = false;
    reportFile("/t/b.gpx", hidden);
    reportFile("/t/c.gpx");
    // Unloading c.gpx before the exit leaves two files to write, numbered from zero: Track0 and
    // Track1. The disabled b.gpx gets TrackEnabled1=0.
    selectOnly(form, "/t/c.gpx");
    form->cmdRemoveTrack_Click();
    ASSERT_TRUE(forms::Unload(*form));
    const std::string ini = testing_support::readFile(dir.file("data") + "/Mapwright/Mapwright.ini");
    EXPECT_NE(ini.find("Track0=/t/a.gpx"), std::string::npos);
    EXPECT_NE(ini.find("TrackEnabled1=0"), std::string::npos);
    EXPECT_EQ(ini.find("Track2="), std::string::npos) << "the key after the last entry is deleted";

    apptest::resetRecordingControl();
    // Scripted before the second window is made, so that the answer is in place while that window
    // loads.
    apptest::scriptAnswer("getVersion", 5.8);
    frmMainForm* again = forms::NewForm<frmMainForm>();
    ASSERT_TRUE(again->IsLoaded());
    // The user's files first, then the reference layers ticked by default.
    std::vector<std::string> reopened;
    for (const auto& call : callsTo("addTrack"))
        reopened.push_back(call.args[0] + " " + call.args[1] + (call.args[2] == "0" ? "" : " reference"));
    const std::string gis = mapwright::DefaultTrackDirectory + "/GIS/";
    EXPECT_EQ(reopened,
        (std::vector<std::string>{"/t/a.gpx 0", "/t/b.gpx 0", gis + "states.gpx 0 reference",
            gis + "city-small.gpx 0 reference", gis + "continents.gpx 0 reference"}));
    // A file that was switched off is still loaded at the start and then toggled once, after which
    // it is off again. Toggling is not setting: calling it for an enabled file, or twice for this
    // one, would leave the wrong state.
    ASSERT_EQ(callsTo("toggleTrack").size(), 1u);
    EXPECT_EQ(callsTo("toggleTrack")[0].args[0], "/t/b.gpx");
}

TEST_F(LoadedFiles, ReloadHandlesTheSelectedRowsFromTheBottomUpAndKeepsTheirRows)
{
    frmMainForm* form = start();
    for (const char* path : {"/r/a.gpx", "/r/b.gpx", "/r/c.gpx", "/r/d.gpx"})
        reportFile(path);
    for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
        form->activeTracks.ListItems(i).Selected(form->activeTracks.ListItems(i).Key() != "/r/c.gpx");
    apptest::resetRecordingControl();
    // Makes each read fail, the harder case for Reload: the control has let go of the file and
    // cannot load it again, yet the row and the record must remain and no box may appear.
    apptest::scriptAnswer("addTrack", -1);
    form->mnuReloadSingle_Click();

    std::vector<std::string> calls;
    // Goes through the full record of calls and not callsTo, because the order between the two
    // methods matters. Each file is removed and added again before the next one is touched.
    for (const apptest::RecordedCall& call : recordedCalls())
        if (call.member == "removeTrack" || call.member == "addTrack")
            calls.push_back(call.member + " " + call.args[0] + (call.member == "addTrack" ? " " + call.args[1] : ""));
    EXPECT_EQ(calls,
        (std::vector<std::string>{"removeTrack /r/d.gpx", "addTrack /r/d.gpx -1", "removeTrack /r/b.gpx",
            "addTrack /r/b.gpx -1", "removeTrack /r/a.gpx", "addTrack /r/a.gpx -1"}));
    EXPECT_TRUE(boxes->asked().empty()) << "a file that cannot be read again is not reported";
    EXPECT_EQ(rowKeys(form), (std::vector<std::string>{"/r/a.gpx", "/r/b.gpx", "/r/c.gpx", "/r/d.gpx"}));
    EXPECT_EQ(LayerCount, 4);

    // The control's report of the reloaded file refreshes its record in place.
    Summary longer;
    longer.length = 99999;
    reportFile("/r/b.gpx", longer);
    EXPECT_EQ(LayerCount, 4);
    // b.gpx is still in record 1. Unloading fills a gap with the last record, so a reload that
    // dropped and re-added the record would have moved it.
    EXPECT_EQ(Layers[1].Length, 99999);
}

// Records what the shell services would start, starting nothing.
class RecordingLauncher : public forms::ShellLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        urls.push_back(url.toString().toStdString());
        return true;
    }
    // Keeps the argument list as it was passed, one string for each argument, so a test can tell a
    // path with spaces from a command line put together as text. The flag is ignored.
    bool run(const std::vector<std::string>& argv, bool) override
    {
        runs.push_back(argv);
        return answer;
    }
    std::vector<std::string> urls;
    std::vector<std::vector<std::string>> runs;
    // What run reports back. False plays a program that could not be started or did not succeed,
    // which makes the caller try its next way.
    bool answer = true;
};

TEST_F(LoadedFiles, OpenContainingFolderAsksTheFileManagerOncePerSelectedFileWithNoShell)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    forms::SetShellLauncher(launcher);
    frmMainForm* form = start();
    const std::string folder = dir.file("my tracks");
    std::filesystem::create_directories(folder);
    // A name a shell would take apart: quotes, a semicolon and a command substitution.
    const std::string odd = folder + "/it's; $(touch pwned) \"x\".gpx";
    const std::string plain = folder + "/plain.gpx";
    for (const std::string& path : {odd, plain, folder + "/unselected.gpx"}) {
        testing_support::writeFile(path, "<gpx/>");
        reportFile(path);
    }
    // Selects the first two rows and leaves the third, so two launches are expected and a third
    // would show that the selection was ignored.
    for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
        form->activeTracks.ListItems(i).Selected(i <= 2);
    form->mnuExplore_Click();
    // The recorder is taken out before the checks, since a failing ASSERT leaves the test at once
    // and would otherwise leave it installed for the tests that follow.
    forms::SetShellLauncher(nullptr);

    ASSERT_EQ(launcher->runs.size(), 2u);
    const std::vector<std::string> expectedFiles = {plain, odd}; // from the last selected row up
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<std::string>& argv = launcher->runs[i];
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(argv[0], "gdbus");
        for (const std::string& arg : argv)
            EXPECT_TRUE(arg != "sh" && arg != "-c" && arg != "/bin/sh") << "no shell in between";
        // The file's address as one quoted D-Bus text: its quote escaped, never ending the text.
        std::string literal;
        // Builds the text the launcher should have received. Encoding the address turns spaces
        // into %20 and double quotes into %22 but leaves the apostrophe, so \"it's\" needs the
        // backslash: unescaped, its apostrophe would end the quoted text early.
        for (char c :
            QUrl::fromLocalFile(QString::fromStdString(expectedFiles[i])).toString(QUrl::FullyEncoded).toStdString())
            literal += c == '\'' ? std::string("\\'") : std::string(1, c);
        EXPECT_NE(std::find(argv.begin(), argv.end(), "['" + literal + "']"), argv.end())
            << "the file itself is shown: " << literal;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // With no file manager answering, the folder itself is opened.
    launcher = std::make_shared<RecordingLauncher>();
    // The first launch now fails, so the command falls back to a second one. There the folder is a
    // single argument of its own although its name contains a space.
    launcher->answer = false;
    forms::SetShellLauncher(launcher);
    selectOnly(form, plain);
    form->mnuExplore_Click();
    forms::SetShellLauncher(nullptr);
    ASSERT_EQ(launcher->runs.size(), 2u);
    EXPECT_EQ(launcher->runs[1], (std::vector<std::string>{"xdg-open", folder}));
}

TEST_F(LoadedFiles, MergeFlagsTheSelectedFilesAndSavesThemUnderANewName)
{
    frmMainForm* form = start();
    for (const char* path : {"/m/a.gpx", "/m/b.gpx", "/m/c.gpx", "/m/d.gpx"})
        reportFile(path);
    for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
        form->activeTracks.ListItems(i).Selected(form->activeTracks.ListItems(i).Key() != "/m/b.gpx");
    // A folder that is not the folder of any loaded file, so the request below shows that the
    // merge dialog starts in the last used folder and not next to the sources.
    mapwright::LastDialogDir = "/start/";
    apptest::resetRecordingControl();
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    dialogs->files.push_back(forms::FileAnswer{{out + "/all.gpx"}, 1});
    form->mnuMergeFiles_Click();

    std::vector<std::string> merges;
    for (const auto& call : callsTo("mergeFiles"))
        merges.push_back(call.args[0] + " " + call.args[1]);
    // A merge takes several calls in a fixed order. An empty path with -1 clears old flags, each
    // selected file is flagged with 0 from the bottom row up, and the target with 1 builds the
    // file. Without the clearing call, flags left by a cancelled merge would join the next one.
    EXPECT_EQ(merges, (std::vector<std::string>{" -1", "/m/d.gpx 0", "/m/c.gpx 0", "/m/a.gpx 0", out + "/all.gpx 1"}));
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    const forms::FileRequest& request = dialogs->fileRequests[0];
    EXPECT_EQ(request.fileName, "Merged");
    EXPECT_EQ(request.title, "Save as...");
    EXPECT_EQ(request.initDir, "/start/");
    EXPECT_TRUE(request.save);
    ASSERT_EQ(request.filters.size(), 12u) << "every save format but the SPOT feed";
    EXPECT_EQ(request.filters[11].description, "SVG XML file (*.svg)");
    EXPECT_EQ(mapwright::LastDialogDir, out + "/");
    // The control loads the merged file; the sources stay as they were.
    reportFile(out + "/all.gpx");
    EXPECT_EQ(rowKeys(form).size(), 5u);
    EXPECT_EQ(Layers[4].Name, "all");

    // Onto a loaded file: the message, no merge.
    apptest::resetRecordingControl();
    dialogs->files.push_back(forms::FileAnswer{{"/m/b.gpx"}, 1});
    form->mnuMergeFiles_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error: /m/b.gpx is already loaded!");
    EXPECT_EQ(boxes->asked()[0].icon(), forms::vbCritical);
    // Flagging calls are allowed here, because the files are flagged before the name is known. The
    // call that must not come is the one with 1, which would write over b.gpx.
    for (const auto& call : callsTo("mergeFiles"))
        EXPECT_NE(call.args[1], "1");

    // Cancelled: the flags are set, nothing is built, nothing is said.
    boxes->clear();
    apptest::resetRecordingControl();
    form->mnuMergeFiles_Click();
    EXPECT_EQ(callsTo("mergeFiles").size(), 4u) << "the clearing call and the three flags";
    EXPECT_TRUE(boxes->asked().empty());
    // The refused name was in /m/, and still the folder of the last successful merge is kept.
    // Neither a refusal nor a cancel may change where the next dialog opens.
    EXPECT_EQ(mapwright::LastDialogDir, out + "/");
}

TEST_F(LoadedFiles, SegmentsAreSavedAsANewFileInTheLastFolder)
{
    frmMainForm* form = start();
    reportFile("/s/loaded.gpx");
    const std::string segments = dir.path() + "/";
    mapwright::LastDialogDir = segments;
    dialogs->files.push_back(forms::FileAnswer{{segments + "part.kml"}, 2});
    form->mnuSaveSegAs_Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    const forms::FileRequest& request = dialogs->fileRequests[0];
    EXPECT_EQ(request.fileName, "Untitled");
    EXPECT_EQ(request.initDir, segments);
    std::vector<std::string> patterns;
    for (const forms::FileFilter& filter : request.filters)
        patterns.push_back(filter.patterns);
    // Segments can be saved in nine of the thirteen formats: shapefile, CSV, SVG and SPOT are not
    // offered. Filter numbers of the Save As dialog therefore do not fit this one; *.crs is fourth
    // there and third here.
    EXPECT_EQ(patterns,
        (std::vector<std::string>{"*.gpx", "*.kml", "*.crs", "*.tcx", "*.log", "*.upt", "*.txt", "*.txf", "*.mxf"}));
    ASSERT_EQ(callsTo("mergeFunc").size(), 1u);
    EXPECT_EQ(callsTo("mergeFunc")[0].args, (std::vector<std::string>{"3", segments + "part.kml"}));
    EXPECT_EQ(mapwright::LastDialogDir, segments);

    const struct {
        const char* answer; // nullptr: the dialog is cancelled
        const char* message;
    } cases[] = {
        {"/s/loaded.gpx", "Error: /s/loaded.gpx is already loaded!"},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        apptest::resetRecordingControl();
        boxes->clear();
        // For the cancelled case nothing is queued, and the empty queue acts as Cancel.
        if (c.answer)
            dialogs->files.push_back(forms::FileAnswer{{c.answer}, 1});
        form->mnuSaveSegAs_Click();
        EXPECT_TRUE(callsTo("mergeFunc").empty()) << (c.answer ? c.answer : "cancel");
        if (c.message) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, c.message);
        } else {
            EXPECT_TRUE(boxes->asked().empty());
        }
    }
}

// Every command that saves under a name chosen in the save dialog, with files on disk: a loaded
// file's name is refused at once, before the dialog's question about replacing it (no answer could
// let it be replaced); a name that can be replaced is asked about, and Yes saves it.
TEST_F(LoadedFiles, ASaveOntoALoadedFileIsRefusedBeforeAnyQuestionAboutReplacingIt)
{
    frmMainForm* form = start();
    const std::string folder = dir.file("saves");
    std::filesystem::create_directories(folder);
    // The three files exist on disk, as the question about replacing comes up for existing files.
    // Two of them are also loaded, which is the difference the table below turns on.
    const std::string a = folder + "/a.gpx", b = folder + "/b.gpx", unloaded = folder + "/c.gpx";
    for (const std::string& path : {a, b, unloaded})
        testing_support::writeFile(path, "<gpx/>");
    reportFile(a);
    reportFile(b);
    const std::string replace = " already exists.\r\nDo you want to replace it?";
    // Each entry gives a command, the name chosen in its dialog, the exact boxes expected and the
    // control's writing method, or null when nothing may be written. The refusal shows the full
    // path, the replace question the file name alone. Saving a file onto itself is not refused,
    // since its own name is no conflict.
    const struct {
        const char* command;
        std::function<void()> run;
        std::string target;
        std::vector<std::string> asked;
        const char* call; // the control's method that writes, when it is called
    } cases[] = {
        {"Save As onto the other loaded file", [&] { form->mnuSaveAsSingle_Click(); }, b,
            {"Error: " + b + " is already loaded!"}, nullptr},
        {"Save As onto its own file", [&] { form->mnuSaveAsSingle_Click(); }, a, {"a.gpx" + replace}, "saveLayer"},
        {"Save As onto a file not loaded", [&] { form->mnuSaveAsSingle_Click(); }, unloaded, {"c.gpx" + replace},
            "saveLayer"},
        {"Segments onto a loaded file", [&] { form->mnuSaveSegAs_Click(); }, a, {"Error: " + a + " is already loaded!"},
            nullptr},
        {"Merge onto a loaded file", [&] { form->mnuMergeFiles_Click(); }, b, {"Error: " + b + " is already loaded!"},
            nullptr},
        {"New onto a loaded file", [&] { form->mnuNew_Click(); }, a, {"Error: " + a + " is already loaded!"}, nullptr},
        {"New onto a file not loaded", [&] { form->mnuNew_Click(); }, unloaded, {"c.gpx" + replace}, "newLayer"},
    };
    for (const auto& c : cases) {
        selectOnly(form, a);
        apptest::resetRecordingControl();
        // The control's own question about power values answered No: the files keep their paths.
        apptest::scriptAnswer("saveLayer", -100);
        boxes->clear();
        // Yes is queued for the refused cases as well. If one of them wrongly asked about
        // replacing, the answer would let the save go through, and both the list of boxes and the
        // count of writing calls would show it.
        boxes->answer(forms::vbYes);
        dialogs->files.push_back(forms::FileAnswer{{c.target}, 1});
        c.run();
        std::vector<std::string> asked;
        for (const auto& box : boxes->asked())
            asked.push_back(box.prompt);
        EXPECT_EQ(asked, c.asked) << c.command;
        // Checks all three writing methods for each command: one call for the expected one, none
        // for the others. The comparison goes through std::string because two character pointers
        // would be compared by address.
        for (const char* writer : {"saveLayer", "mergeFunc", "newLayer"})
            EXPECT_EQ(callsTo(writer).size(), c.call && writer == std::string(c.call) ? 1u : 0u)
                << c.command << ": " << writer;
        for (const auto& call : callsTo("mergeFiles"))
            EXPECT_NE(call.args[1], "1") << c.command << ": no merged file is built";
        EXPECT_EQ(Layers[0].Path, a) << c.command;
        EXPECT_EQ(Layers[1].Path, b) << c.command;
    }
}

TEST_F(LoadedFiles, TheMapMenusHighlightTheRightClickedFileInTheList)
{
    frmMainForm* form = start();
    for (const char* path : {"/h/a.gpx", "/h/b.gpx", "/h/c.gpx"})
        reportFile(path);
    mapwright::MainMenus& m = form->menus();
    EXPECT_EQ(m[MenuId::mnuHighlightInActive].Caption(), "Highlight File in Active List");
    EXPECT_EQ(m[MenuId::mnuLayer2].Caption(), "File Properties");
    EXPECT_FALSE(m[MenuId::mnuRight].Visible()) << "a pop-up menu, not in the menu bar";
    EXPECT_FALSE(m[MenuId::mnuRight2].Visible());

    // The last entry names a file that is not loaded. Its highlight must clear the selection and
    // select nothing, rather than leave the rows as they were.
    const struct {
        forms::Menu* entry;
        const char* picked;
    } rows[] = {{&m[MenuId::mnuHighlightInActive], "/h/b.gpx"}, {&m[MenuId::mnuHighlightInActiveWP], "/h/c.gpx"},
        {&m[MenuId::mnuHighlightInActive], "/h/not-loaded.gpx"}};
    for (const auto& row : rows) {
        // Starts with every row selected, so that the test sees the other rows being deselected
        // and not just the wanted one being selected.
        for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
            form->activeTracks.ListItems(i).Selected(true);
        // The path that a right click on the map would leave behind is set by hand. The menu
        // entries take their file from here and not from the selection in the list.
        mapwright::RightClickLayer = row.picked;
        row.entry->Click();
        std::vector<std::string> selected;
        for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
            if (form->activeTracks.ListItems(i).Selected())
                selected.push_back(form->activeTracks.ListItems(i).Key());
        EXPECT_EQ(selected,
            row.picked == std::string("/h/not-loaded.gpx") ? std::vector<std::string>{}
                                                           : std::vector<std::string>{row.picked});
    }
    // The file entries open the right-clicked file's own window, asking nothing.
    apptest::resetRecordingControl();
    mapwright::RightClickLayer = "/h/b.gpx";
    m[MenuId::mnuLayer].Click();
    m[MenuId::mnuName2].Click();
    // Two different menu entries were clicked for the same file, yet there is one window: the
    // second click finds the window registered under the path and makes no other.
    EXPECT_EQ(mapwright::TrackWindowCount(), 1);
    EXPECT_GE(mapwright::FindTrackWindow("/h/b.gpx"), 0);
    EXPECT_TRUE(boxes->asked().empty());
}

// The request is a flag that the next reported file uses up. It has to be lowered by that report,
// or each later file would be logged too. The file itself is still loaded as usual and nothing is
// asked.
TEST_F(LoadedFiles, ARequestToLogTheNextFileIsTakenOnce)
{
    start();
    mapwright::AddNextLayerToLog = true;
    reportFile("/l/outing.gpx");
    EXPECT_FALSE(mapwright::AddNextLayerToLog);
    EXPECT_EQ(LayerCount, 1);
    EXPECT_TRUE(boxes->asked().empty());
}

} // namespace
