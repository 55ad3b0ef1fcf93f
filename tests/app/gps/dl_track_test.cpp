// The downloaded-track merge dialog against the recording control: its rows from the control's
// events, the command sequences of merge, removal, highlight and save, the dialog in front after
// a save, the log-book marks and a folder load that ends.
#include <QCoreApplication>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/loaded_files_fixture.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/gps_shared.h"
#include "app/logbook/log_book.h"
#include "app/logbook/log_entries.h"
#include "app/shell/form_subclass.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::callsTo;
using mapwright::frmDLtrack;

// The recording control never answers by itself, so a test plays both sides: row() raises the
// events that fill the list, and commands() reads back what the dialog asked of the control. Tests
// call resetRecordingControl() just before the action, so that calls made while the window opened
// don't count.
class DownloadedTracks : public apptest::LoadedFiles {
protected:
    // Rows as the control's returnDLTrack events bring them.
    void row(int number, const std::string& start, const std::string& date = "2010-07-05")
    {
        // The number is the control's index from 0, so row(0, ...) becomes ListItems(1). The
        // length is in metres: 1609.344 is one mile, which the removal question shows as "1.00
        // mi".
        apptest::raise(25,
            {com::Variant::fromI2(static_cast<int16_t>(number)), apptest::bstr(start), apptest::bstr("1:00:00"),
                com::Variant::fromR8(1609.344), com::Variant::fromI4(100), apptest::bstr("Active Log"),
                apptest::bstr(date)});
    }
    void fiveRows()
    {
        frmDLtrack->Show();
        for (int i = 0; i < 5; ++i)
            row(i, "track " + std::to_string(i + 1));
    }
    // Takes list rows counted from 1 and sets every row, so a row not named loses any selection it
    // had.
    void select(std::initializer_list<int> rows)
    {
        for (int i = 1; i <= frmDLtrack->dlTracks.ListItems.Count(); ++i)
            frmDLtrack->dlTracks.ListItems(i).Selected(std::find(rows.begin(), rows.end(), i) != rows.end());
    }
    // One "command argument" string per requestDLTracks call, in the order recorded. The argument
    // after a per-track command counts from 0, so list row 2 appears as 1.
    std::vector<std::string> commands()
    {
        std::vector<std::string> all;
        for (const auto& call : callsTo("requestDLTracks"))
            all.push_back(call.args[0] + " " + call.args[1]);
        return all;
    }
};

TEST_F(DownloadedTracks, RowsCarryTheirTextsAndTheMergeTargetIsSelected)
{
    start();
    frmDLtrack->Show();
    // Set before the rows arrive because the selection is made as they come in: position 2 counts
    // from 1 and so matches the event with index 1.
    frmDLtrack->saveMergePos = 2;
    // An event with a negative number is no track: it adds no row, as the count of 2 below shows,
    // and -3 leaves saveToTCX set.
    apptest::raise(25,
        {com::Variant::fromI2(-3), apptest::bstr(""), apptest::bstr(""), com::Variant::fromR8(0),
            com::Variant::fromI4(0), apptest::bstr(""), apptest::bstr("")});
    row(0, "Mon Jul  5 10:00:00 2010");
    row(1, "Mon Jul  5 14:00:00 2010");
    EXPECT_TRUE(frmDLtrack->saveToTCX);
    ASSERT_EQ(frmDLtrack->dlTracks.ListItems.Count(), 2);
    const forms::ListItem& second = frmDLtrack->dlTracks.ListItems(2);
    EXPECT_EQ(second.Text(), "Mon Jul  5 14:00:00 2010");
    EXPECT_EQ(second.SubItems(1), "1:00:00");
    EXPECT_EQ(second.SubItems(3), "100");
    EXPECT_EQ(second.SubItems(4), "Active Log");
    EXPECT_EQ(second.Tag, "2010-07-05");
    EXPECT_TRUE(second.Selected());
    EXPECT_FALSE(frmDLtrack->dlTracks.ListItems(1).Selected());
    EXPECT_EQ(frmDLtrack->Caption(), "Merge/Delete downloaded tracks");
}

TEST_F(DownloadedTracks, MergingRowsTwoFourAndFiveAppendsThemToTheFirstInOrder)
{
    start();
    fiveRows();
    select({2, 4, 5});
    apptest::resetRecordingControl();
    frmDLtrack->cmdMerge_Click();
    // Rows 2, 4 and 5 are the control's tracks 1, 3 and 4. Command 2 names the track that receives
    // the others, command 3 appends one track each time, and the closing "0 0" asks for the list
    // again.
    EXPECT_EQ(commands(), (std::vector<std::string>{"2 1", "3 3", "3 4", "0 0"}));
    // Kept as a list position counted from 1, so that the refilled list can select the merged
    // track.
    EXPECT_EQ(frmDLtrack->saveMergePos, 2);
    EXPECT_EQ(frmDLtrack->dlTracks.ListItems.Count(), 0) << "the control refills the list";
}

TEST_F(DownloadedTracks, RemovalFlagsTheSelectedTracksButNeverAll)
{
    start();
    fiveRows();
    select({1, 3});
    apptest::resetRecordingControl();
    frmDLtrack->cmdRemove_Click();
    // Rows 1 and 3 are flagged by their indexes 0 and 2. Both flags go out before "0 0" asks for
    // the new list, so the indexes still mean the rows the user saw.
    EXPECT_EQ(commands(), (std::vector<std::string>{"1 0", "1 2", "0 0"}));
    ASSERT_EQ(boxes->asked().size(), 1u) << "the removal is asked first";
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Are you sure you wish to remove these 2 downloaded tracks?\n\n"
        "track 1 (1.00 mi, 100 points)\ntrack 3 (1.00 mi, 100 points)");

    // Stands for the refill the control would send after the removal. The refusal below needs
    // every listed row selected.
    fiveRows();
    select({1, 2, 3, 4, 5});
    apptest::resetRecordingControl();
    frmDLtrack->cmdRemove_Click();
    EXPECT_TRUE(commands().empty());
    // The count runs on from the first question, since the boxes were not cleared: the second
    // entry is the refusal, and no command went out with it.
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(
        boxes->asked()[1].prompt, "Cannot delete all tracks.  You can cancel the download/save by closing the dialog.");
}

TEST_F(DownloadedTracks, HighlightClearsThenFitsEachSelectedTrack)
{
    start();
    fiveRows();
    select({2, 5});
    apptest::resetRecordingControl();
    frmDLtrack->cmdHighlight_Click();
    // "5 0" comes first to drop the earlier highlight; then rows 2 and 5 follow as tracks 1 and 4.
    EXPECT_EQ(commands(), (std::vector<std::string>{"5 0", "4 1", "4 4"}));
}

TEST_F(DownloadedTracks, SaveSelectedOffersTheDateAsNameInTheFormatTheTracksCarry)
{
    start();
    fiveRows();
    // Decides both the extension offered and the file filter; the rest of the offered name is the
    // date kept in the row's Tag.
    frmDLtrack->saveToTCX = true;
    frmDLtrack->savedgsAddNextUpdateLayerToLog = true;
    select({2});
    const std::string rides = dir.file("rides");
    std::filesystem::create_directories(rides);
    mapwright::LastDialogDir = rides + "/";
    dialogs->files.push_back(forms::FileAnswer{{rides + "/ride.TCX"}, 1});
    apptest::resetRecordingControl();
    frmDLtrack->cmdSave_Click();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "2010-07-05.tcx");
    EXPECT_EQ(dialogs->fileRequests[0].filters.at(0).patterns, "*.tcx");
    const auto jobs = callsTo("gpsComm");
    ASSERT_EQ(jobs.size(), 1u);
    // The path goes to the job exactly as the dialog returned it, with its upper-case extension
    // and no second one added.
    EXPECT_EQ(jobs[0].args, (std::vector<std::string>{"5", "-1", "1", "-1", rides + "/ride.TCX", "0", "0", "0"}));
    EXPECT_TRUE(mapwright::AddNextLayerToLog);

    // With two rows selected the save stops at a message. The boxes are cleared first so that this
    // message is the only one counted.
    select({1, 2});
    boxes->clear();
    frmDLtrack->cmdSave_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Please select a single track to save to a file.  Note that you can merge "
        "tracks first before you save them.");
    forms::Unload(*frmDLtrack);
    EXPECT_FALSE(mapwright::AddNextLayerToLog) << "closing clears the log-book choice";
}

TEST_F(DownloadedTracks, TracksOfDaysWithoutALogBookEntryStayBold)
{
    start();
    frmDLtrack->Show();
    row(0, "a", "2010-07-05");
    row(1, "b", "2010-07-06");
    row(2, "No Time Data", "");
    mapwright::LayerRecord logged;
    logged.Date = "07-06-2010";
    mapwright::AppendLogEntry(logged);
    // The log entry was added after the rows came in, so the marks have to be worked out again.
    // The entry's 07-06-2010 is month first and matches the row dated 2010-07-06; the row without
    // a date can match no entry.
    frmDLtrack->Command1_Click();
    EXPECT_TRUE(frmDLtrack->dlTracks.ListItems(1).Bold());
    EXPECT_FALSE(frmDLtrack->dlTracks.ListItems(2).Bold());
    EXPECT_TRUE(frmDLtrack->dlTracks.ListItems(3).Bold());
    // The log entries and LogChanged are globals that outlive the window, so they are put back for
    // the tests that follow.
    mapwright::ClearLogEntries();
    mapwright::LogChanged = false;
}

TEST_F(DownloadedTracks, AFolderLoadHidesTheButtonsUntilTheJobEndsAndChangesNothingMeanwhile)
{
    start();
    mapwright::RemovableDrivePath = "/media/u/GARMIN";
    fiveRows();
    EXPECT_TRUE(frmDLtrack->Frame1.Visible());
    frmDLtrack->loadFolder(1);
    ASSERT_EQ(boxes->asked().size(), 1u) << "no folder chosen";
    EXPECT_EQ(boxes->asked()[0].prompt, "Please select a directory to load files from first.");

    frmDLtrack->pathText.Text("/media/u/GARMIN/Activities");
    apptest::resetRecordingControl();
    frmDLtrack->loadFolder(2);
    const auto loads = callsTo("addDLTracks");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args, (std::vector<std::string>{"/media/u/GARMIN/Activities", "2"}));
    EXPECT_FALSE(frmDLtrack->cmdLoad.Visible());
    EXPECT_TRUE(frmDLtrack->ProgressBar1.Visible());

    // The timer's handler is called directly instead of waiting for a tick. At 40 the job still
    // runs, so the merge and removal of two selected rows must send nothing.
    apptest::scriptAnswer("getXferProgress", 40);
    frmDLtrack->Timer1_Timer();
    select({1, 2});
    frmDLtrack->cmdMerge_Click();
    frmDLtrack->cmdRemove_Click();
    EXPECT_TRUE(commands().empty()) << "the list waits for the load";

    // At 100 the handler stops the timer and sends "0 0", which fetches the tracks just loaded.
    apptest::scriptAnswer("getXferProgress", 100);
    frmDLtrack->Timer1_Timer();
    EXPECT_FALSE(frmDLtrack->Timer1.Enabled());
    EXPECT_EQ(commands(), (std::vector<std::string>{"0 0"}));
    EXPECT_EQ(frmDLtrack->ProgressBar1.Value(), 100);
    EXPECT_FALSE(frmDLtrack->cmdLoad.Visible()) << "one folder per opening";
    mapwright::RemovableDrivePath.clear();
}

// The window tells the window system it has one width, so that only its top and bottom edges
// take a drag; made taller or asked to be narrower, its buttons stay whole, Exit included. Once
// closed it holds no place among the windows that keep their width.
TEST_F(DownloadedTracks, TheWindowGrowsOnlyInHeightWithItsButtonsWhole)
{
    start();
    // Taken before Show, so that the comparison after Unload reveals a record the window left
    // behind.
    const int recordsBefore = mapwright::SubclassRecordCount();
    frmDLtrack->Show();
    QWidget* window = frmDLtrack->window();
    const int width = window->width();
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->maximumWidth(), width);
    EXPECT_LT(window->minimumHeight(), window->maximumHeight());
    // Maps the Exit button's corner into window coordinates and asks whether its whole rectangle
    // lies inside the window, so a button cut off at an edge fails too.
    auto exitWhole = [&] {
        const QWidget* exit = frmDLtrack->cmdExit.widget();
        return window->rect().contains(QRect(exit->mapTo(window, QPoint(0, 0)), exit->size()));
    };
    const int height = window->height();
    window->resize(width, height + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->height(), height + 100);
    EXPECT_TRUE(exitWhole()) << "taller";
    // The equal minimum and maximum widths make Qt hold the width, so asking for 100 pixels less
    // changes nothing.
    window->resize(width - 100, height);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), width);
    EXPECT_TRUE(exitWhole()) << "asked to be narrower";
    forms::Unload(*frmDLtrack);
    EXPECT_EQ(mapwright::SubclassRecordCount(), recordsBefore);
}

TEST_F(DownloadedTracks, TheClosingQuestionAsksWhileTheWindowShows)
{
    mapwright::frmMainForm* main = start();
    frmDLtrack->Show();
    boxes->answer(forms::vbNo);
    // The No answer cancels the unload; IgnoreErrors keeps an error from that cancelling from
    // ending the test.
    forms::IgnoreErrors([&] { forms::Unload(*main); });
    ASSERT_FALSE(boxes->asked().empty());
    EXPECT_NE(boxes->asked().back().prompt.find("Merge/Delete Tracks dialog is still active"), std::string::npos);
    EXPECT_TRUE(main->IsLoaded());
}

// The save dialog belongs to the main window: when it closes, the window manager hands the
// activation back to the main window, which this stand-in does before it answers.
class OwnerActivatedOnAnswer : public forms::ScriptedDialogs {
public:
    explicit OwnerActivatedOnAnswer(QWidget* owner) : owner_(owner) { }
    std::optional<forms::FileAnswer> chooseFile(const forms::FileRequest& request) override
    {
        // Waits until the owner really is active before answering. Otherwise the activation could
        // arrive after the dialog had come forward, and the test would depend on timing.
        owner_->activateWindow();
        forms_test::pumpUntil([this] { return owner_->isActiveWindow(); });
        return ScriptedDialogs::chooseFile(request);
    }

private:
    // Not owned: the window must live as long as this service can still be asked for a file.
    QWidget* owner_;
};

// After either save the dialog is in front again, with its tracks, where the user left it: not
// hidden behind the main window that took the activation from the save dialog.
TEST_F(DownloadedTracks, EachSaveLeavesTheDialogInFrontOfTheMainWindow)
{
    // Pairs a label for failure messages with the handler to call, so both saves go through the
    // same checks.
    struct Save {
        const char* button;
        void (mapwright::frmDLtrackForm::*click)();
    };
    mapwright::frmMainForm* main = start();
    main->Show();
    auto answers = std::make_shared<OwnerActivatedOnAnswer>(main->window());
    forms::SetDialogService(answers);
    for (const Save save : {Save{"Save Selected", &mapwright::frmDLtrackForm::cmdSave_Click},
             Save{"Save all tracks", &mapwright::frmDLtrackForm::cmdDone_Click}}) {
        SCOPED_TRACE(save.button);
        frmDLtrack->Show(forms::vbModeless, main);
        for (int i = 0; i < 2; ++i)
            row(i, "track " + std::to_string(i + 1));
        select({2});
        // The dialog must be active before the save; only then does the check afterwards show that
        // it came back to the front.
        ASSERT_TRUE(forms_test::pumpUntil([] { return frmDLtrack->window()->isActiveWindow(); }));
        answers->files.push_back(forms::FileAnswer{{dir.file("saved.gpx")}, 1});
        apptest::resetRecordingControl();
        ((*frmDLtrack).*save.click)();
        // Either button starts a single job, also when all tracks are saved.
        EXPECT_EQ(callsTo("gpsComm").size(), 1u);
        EXPECT_TRUE(forms_test::pumpUntil([] { return frmDLtrack->window()->isActiveWindow(); }))
            << "the main window stays in front";
        EXPECT_EQ(frmDLtrack->dlTracks.ListItems.Count(), 2);
        forms::Unload(*frmDLtrack);
    }
    // Puts the fixture's own dialogs back, since the service set above is global and points to
    // this test's main window.
    forms::SetDialogService(dialogs);
}

} // namespace
