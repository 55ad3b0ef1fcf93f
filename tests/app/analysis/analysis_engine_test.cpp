// The analysis windows driving the real engine: laps of a three-lap ride and their CSV, a power
// file found 140 s late, the statistics tool's rows and shapefiles, a trail network built from
// three recordings and a simulation run on it to its end, networks that cannot be written.
#include <QImage>
#include <QProcess>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <locale.h>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/port/safe_file.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/header_click.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/analysis/frmAgent.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmGraph.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmNimbo.h"
#include "app/analysis/frmPower.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"

namespace {

using mapwright::frmMainForm;
using mapwright::MenuId;

const std::string kFixtures = std::string(MW_SOURCE_DIR) + "/tests/app/analysis/fixtures/";

std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class AnalysisEngine : public apptest::LoadedFilesOnEngine {
protected:
    frmMainForm* startEngine()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        return form;
    }
    static void load(frmMainForm* form, const std::string& path)
    {
        ASSERT_EQ(
            mapwright::CallControl("addTrack",
                {com::Variant::fromBstr(com::SysAllocString(path)), com::Variant::fromI2(-1), com::Variant::fromI2(0)}),
            0)
            << path;
    }
    static void trigger(frmMainForm* form, MenuId id) { form->menus()[id].action()->trigger(); }
    // The loop and its next-day copy loaded and their playback started, the window's clock reading
    // `now` (milliseconds).
    // boulder-loop-next-day.gpx: gpsbabel -i gpx -f tests/app/files/fixtures/boulder-loop.gpx -x track,move=+1d -o gpx -F boulder-loop-next-day.gpx
    static mapwright::frmMultiPlayForm& playLoopAndItsNextDayCopy(frmMainForm* form, uint32_t& now)
    {
        mapwright::frmMultiPlayForm& w = openPlaybackOfLoopAndItsNextDayCopy(form, now);
        w.PlayCmd.Value(true);
        return w;
    }
    // The same with the playback window open and not started yet.
    static mapwright::frmMultiPlayForm& openPlaybackOfLoopAndItsNextDayCopy(frmMainForm* form, uint32_t& now)
    {
        load(form, std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx");
        load(form, kFixtures + "boulder-loop-next-day.gpx");
        trigger(form, MenuId::cmdMultiPlay);
        mapwright::frmMultiPlayForm& w = *mapwright::frmMultiPlay;
        w.tickCount = [&now] { return now; };
        return w;
    }
    // The times the window shows after each tick of its clock, a second apart, until the playback
    // stops or `ticks` have passed.
    static std::vector<std::string> timesShown(mapwright::frmMultiPlayForm& w, uint32_t& now, int ticks)
    {
        std::vector<std::string> shown;
        for (int tick = 0; tick < ticks && w.playing(); ++tick) {
            now += 1000;
            w.Timer1.Tick();
            shown.push_back(w.timeBox.Text());
        }
        return shown;
    }
};

TEST_F(AnalysisEngine, LapsOfARideWithoutAHeartRateReadingSayNoData)
{
    // A heart-rate sensor that read nothing: every point's rate is 255.
    frmMainForm* form = startEngine();
    load(form, std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/figures/no-heart-readings.tcx");
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    w.typecombo.ListIndex(0);
    w.unitcombo.ListIndex(1);
    w.distbox.Text("0.05");
    ASSERT_GE(w.laps.ListItems.Count(), 2);
    for (int i = 1; i <= w.laps.ListItems.Count(); ++i) {
        EXPECT_EQ(w.laps.ListItems(i).SubItems(9), "No Data") << "average heart rate of lap " << i;
        EXPECT_EQ(w.laps.ListItems(i).SubItems(10), "No Data") << "highest heart rate of lap " << i;
    }
}

// The lines of a window's text, without their line ends.
std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

const std::string kFigureFiles = std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/figures/";

// The same six points 22 m apart with times 10 s apart and without any: the laps of the track
// without times have no time to show, where a lap that took none shows 0:00.
TEST_F(AnalysisEngine, LapsOfATrackWithoutTimesSayNoTimeData)
{
    frmMainForm* form = startEngine();
    for (const char* file : {"steps-timed.gpx", "steps-untimed.gpx"})
        load(form, kFigureFiles + file);
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    w.typecombo.ListIndex(0);
    w.unitcombo.ListIndex(1);
    w.distbox.Text("0.05");
    struct Row {
        const char* file;
        bool timed;
    };
    for (const Row& row : {Row{"steps-timed.gpx", true}, Row{"steps-untimed.gpx", false}}) {
        SCOPED_TRACE(row.file);
        int chosen = -1;
        for (int i = 0; i < w.hiddenfilenames.ListCount(); ++i)
            if (std::filesystem::path(w.hiddenfilenames.List(i)).filename() == row.file)
                chosen = i;
        ASSERT_GE(chosen, 0);
        w.LayerCombo.ListIndex(chosen);
        w.LayerCombo_Click();
        ASSERT_GE(w.laps.ListItems.Count(), 2);
        for (int i = 1; i <= w.laps.ListItems.Count(); ++i) {
            forms::ListItem& lap = w.laps.ListItems(i);
            for (int column : {2, 4, 7, 8}) {
                const std::string shown = lap.SubItems(column);
                EXPECT_EQ(shown == "No Time Data", !row.timed) << "lap " << i << ", column " << column << ": " << shown;
                EXPECT_EQ(shown.find(':') != std::string::npos, row.timed) << "lap " << i << ", column " << column;
            }
            EXPECT_EQ(lap.SubItems(3).empty(), !row.timed) << "the speed of lap " << i;
        }
    }
}

// The climbing totals of a method from the track's own elevations (the custom row set to them).
std::vector<std::string> recordedClimbRows(mapwright::frmClimbForm& w)
{
    w.sourceCombo.ListIndex(0);
    std::vector<std::string> rows;
    for (const std::string& line : textLines(w.statstext.Text()))
        for (const char* method : {"Mapwright:", "Straight GPS:", "Strava/Garmin:", "Custom Algorithm:"})
            if (line.rfind(method, 0) == 0)
                rows.push_back(line);
    return rows;
}

// A track without elevations has no climb to total by any method, where a level one climbs 0 m
// by every method of its own elevations.
TEST_F(AnalysisEngine, ClimbingAnalysisOfATrackWithoutElevationsSaysNoData)
{
    frmMainForm* form = startEngine();
    struct Row {
        std::string file, ending;
    };
    // The user's units are statute until they choose others.
    const Row rows[] = {{kFigureFiles + "steps-untimed.gpx", " No Data"},
        {std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/walk-level.gpx", " 0 ft"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        load(form, row.file);
        // The file just loaded chosen in the file list.
        const int count = form->activeTracks.ListItems.Count();
        for (int i = 1; i <= count; ++i)
            form->activeTracks.ListItems(i).Selected(i == count);
        trigger(form, MenuId::cmdClimb);
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmClimb));
        mapwright::frmClimbForm& w = *mapwright::frmClimb;
        ASSERT_EQ(w.hiddenfilenames.Text(), row.file);
        const std::vector<std::string> recorded = recordedClimbRows(w);
        ASSERT_EQ(recorded.size(), 4u) << w.statstext.Text();
        for (const std::string& line : recorded)
            EXPECT_EQ(line.substr(line.size() - row.ending.size()), row.ending) << line;
    }
    // Nor does an elevation model answer here: its rows have no totals either.
    const std::vector<std::string> lines = textLines(mapwright::frmClimb->statstext.Text());
    ASSERT_EQ(lines.size(), 8u) << mapwright::frmClimb->statstext.Text();
    EXPECT_NE(lines[0].find("No DEM"), std::string::npos) << lines[0];
    for (const char* method : {"Straight DEM:", "Maptech:", "TopoUSA:"}) {
        for (const std::string& line : lines) {
            if (line.rfind(method, 0) == 0) {
                EXPECT_EQ(line.substr(line.size() - 8), " No Data") << line;
            }
        }
    }
}

TEST_F(AnalysisEngine, AThreeLapRideGivesThreeRowsAndItsCsv)
{
    frmMainForm* form = startEngine();
    load(form, kFixtures + "three-laps.gpx");
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    w.typecombo.ListIndex(1); // laps by returns to the start
    w.distbox.Text("0.5");
    ASSERT_EQ(w.laps.ListItems.Count(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(w.laps.ListItems(i).Text(), std::to_string(i));
        EXPECT_EQ(w.laps.ListItems(i).SubItems(15), "1");
        EXPECT_EQ(w.laps.ListItems(i).SubItems(13), "No Data") << "no power in the file";
    }

    // Intervals a little longer than a lap: two full ones and the rest of the ride.
    w.typecombo.ListIndex(0);
    w.unitcombo.ListIndex(1);
    w.distbox.Text("0.95");
    ASSERT_EQ(w.laps.ListItems.Count(), 3);
    const std::string csv = dir.file("laps.csv");
    dialogs->files.push_back(forms::FileAnswer{{csv}});
    w.ExportCMD.Value(true);
    EXPECT_TRUE(boxes->asked().empty());
    EXPECT_EQ(w.laps.ListItems.Count(), 3);
    const std::vector<std::string> lines = fileLines(csv);
    ASSERT_EQ(lines.size(), 4u) << "a header and a line per lap";
    EXPECT_EQ(lines[0], "Lap,Distance,Moving Time,Climb,Loss,Stopped Time,Elevation");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)].substr(0, 2), std::to_string(i) + ",");

    // The export refused by the file system (its folder is a file): the message with the system's
    // reason, and the rows stay; on a full disk the earlier export stays whole.
    const std::string underAFile = csv + "/laps.csv";
    dialogs->files.push_back(forms::FileAnswer{{underAFile}});
    w.ExportCMD.Value(true);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Could not open file for export.  Check that it is not open (e.g. in Excel)\r\nError writing to \"" +
            underAFile + "\": Not a directory");
    const std::string earlier = testing_support::readFile(csv);
    w.distbox.Text("0.5");
    dialogs->files.push_back(forms::FileAnswer{{csv}});
    port::SafeFileWriter::injectFailureAfterBytes(0);
    w.ExportCMD.Value(true);
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    ASSERT_EQ(boxes->asked().size(), 3u);
    EXPECT_EQ(boxes->asked()[1].prompt, "laps.csv already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(boxes->asked()[2].prompt,
        "Could not open file for export.  Check that it is not open (e.g. in Excel)\r\nError writing to \"" + csv +
            "\": No space left on device");
    EXPECT_EQ(testing_support::readFile(csv), earlier);
}

// Seconds of a duration as the lap window and the CSV write it ("5:57", "0:05:57"); none for an
// empty cell.
std::optional<int> secondsOf(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int seconds = 0;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');)
        seconds = seconds * 60 + std::stoi(part);
    return seconds;
}

std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

class LapExport : public AnalysisEngine {
protected:
    // The lap window opened on the one file loaded, its laps at the distance it opens with, and
    // the CSV its Export button writes; a line per lap, split into fields, without the header.
    std::vector<std::vector<std::string>> exportedLaps(const std::string& file)
    {
        frmMainForm* form = startEngine();
        load(form, file);
        trigger(form, MenuId::cmdLap);
        mapwright::frmLapForm& w = *mapwright::frmLap;
        const std::string csv = dir.file("laps.csv");
        dialogs->files.push_back(forms::FileAnswer{{csv}});
        testinput::click(w.ExportCMD.widget());
        EXPECT_TRUE(boxes->asked().empty());
        const std::vector<std::string> lines = fileLines(csv);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines.at(0), "Lap,Distance,Moving Time,Climb,Loss,Stopped Time,Elevation");
        std::vector<std::vector<std::string>> laps;
        for (size_t i = 1; i < lines.size(); ++i)
            laps.push_back(csvFields(lines[i]));
        return laps;
    }
};

// A ride of exactly ten minutes cut into laps of the distance the window opens with, each boundary
// well inside a step: the CSV holds the laps the window shows, each ending at its boundary, and
// they add up to the ride.
TEST_F(LapExport, TheCsvHoldsTheLapsTheWindowShows)
{
    const std::vector<std::vector<std::string>> exported = exportedLaps(kFixtures + "ten-minute-ride.gpx");
    mapwright::frmLapForm& w = *mapwright::frmLap;
    ASSERT_EQ(w.laps.ListItems.Count(), 2) << "a whole lap and the rest of the ride";
    ASSERT_EQ(exported.size(), 2u);
    int total = 0;
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string>& lap = exported[static_cast<size_t>(i - 1)];
        ASSERT_EQ(lap.size(), 7u);
        EXPECT_EQ(lap[0], std::to_string(i));
        EXPECT_EQ(secondsOf(lap[2]), secondsOf(w.laps.ListItems(i).SubItems(2))) << "moving time";
        EXPECT_EQ(secondsOf(lap[5]), secondsOf(w.laps.ListItems(i).SubItems(7))) << "stopped time";
        total += secondsOf(lap[2]).value_or(0) + secondsOf(lap[5]).value_or(0);
    }
    EXPECT_EQ(total, 600);
}

// A track without times has no lap times to export: the cells are empty, as they are for a climb
// that was not measured, never a time of 0:00:00 that a spreadsheet would take as measured.
TEST_F(LapExport, ATrackWithoutTimesLeavesItsTimeCellsEmpty)
{
    const std::vector<std::vector<std::string>> exported = exportedLaps(kFigureFiles + "steps-untimed.gpx");
    ASSERT_FALSE(exported.empty());
    for (const std::vector<std::string>& lap : exported) {
        ASSERT_EQ(lap.size(), 7u) << lap[0];
        EXPECT_EQ(lap[2], "") << "moving time of lap " << lap[0];
        EXPECT_EQ(lap[5], "") << "stopped time of lap " << lap[0];
        EXPECT_NE(lap[1], "") << "its distance was measured";
    }
}

// Laps every tenth of a mile: the first lap's distance is shown in feet ("528 ft"), the others in
// miles. A click on the "Distance" header orders them by the distance itself, the feet first.
TEST_F(AnalysisEngine, LapDistancesSortByTheDistanceWhateverUnitTheyAreShownIn)
{
    frmMainForm* form = startEngine();
    load(form, kFixtures + "three-laps.gpx");
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    w.typecombo.ListIndex(0);
    w.unitcombo.ListIndex(0); // miles
    apptest::typeOver(w.distbox, "0.1");
    ASSERT_GE(w.laps.ListItems.Count(), 3);
    ASSERT_EQ(w.laps.ListItems(1).SubItems(1), "528 ft");
    ASSERT_EQ(w.laps.ListItems(2).SubItems(1), "0.20 mi");
    const int count = w.laps.ListItems.Count();
    auto lapOrder = [&] {
        std::vector<std::string> order;
        for (int i = 1; i <= count; ++i)
            order.push_back(w.laps.ListItems(i).Text());
        return order;
    };
    std::vector<std::string> ascending;
    for (int i = 1; i <= count; ++i)
        ascending.push_back(std::to_string(i));
    apptest::clickColumnHeader(w.laps, "Distance");
    EXPECT_EQ(lapOrder(), ascending);
    apptest::clickColumnHeader(w.laps, "Distance");
    EXPECT_EQ(lapOrder(), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

// Typed key by key, an interval far finer than the ride's 73 points tell apart (2.8 km in laps of
// 16 cm, of 1.6 micrometres) is refused in the window's red line: the control computes nothing and
// the rows of the last interval taken stay ("1e-9" passes "1" on its way), where the window froze
// or grew without end. The bound is the rows the window shows, not the time it took.
TEST_F(AnalysisEngine, AnIntervalFinerThanTheRideTellsApartIsRefusedInTheWindow)
{
    frmMainForm* form = startEngine();
    load(form, kFixtures + "three-laps.gpx");
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    w.typecombo.ListIndex(0);
    w.unitcombo.ListIndex(0); // miles
    apptest::typeOver(w.distbox, "0.1");
    const int tenths = w.laps.ListItems.Count();
    ASSERT_GE(tenths, 17) << "1.75 mi in tenths";
    EXPECT_FALSE(w.errorlabel.Visible());
    const struct {
        const char* typed;
        int rowsKept;
    } refused[] = {{"0.0001", tenths}, {"1e-9", 2}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        apptest::typeOver(w.distbox, r.typed);
        ASSERT_EQ(w.laps.ListItems.Count(), r.rowsKept) << "the rows of the last interval taken stay";
        EXPECT_TRUE(w.errorlabel.Visible());
        EXPECT_EQ(w.errorlabel.Caption(), "Interval too short for this file");
    }
    apptest::typeOver(w.distbox, "0.01");
    EXPECT_FALSE(w.errorlabel.Visible()) << "an interval the ride tells apart is taken again";
    EXPECT_GE(w.laps.ListItems.Count(), 175);
}

TEST_F(AnalysisEngine, APowerFileStartedLateIsFoundAt140Seconds)
{
    frmMainForm* form = startEngine();
    load(form, kFixtures + "power-ride.gpx");
    trigger(form, MenuId::mnuPower);
    mapwright::frmPowerForm& w = *mapwright::frmPower;
    // The title the view export gives the window's one file dialog is not the power file's.
    form->comDlg.DialogTitle("Save current map view to...");
    dialogs->files.push_back(forms::FileAnswer{{kFixtures + "power-ride-powertap.csv"}});
    w.cmdBrowse.Value(true);
    ASSERT_FALSE(dialogs->fileRequests.empty());
    EXPECT_EQ(dialogs->fileRequests.back().title, "");
    EXPECT_EQ(w.pfilename.Text(), kFixtures + "power-ride-powertap.csv");
    w.cmdAuto.Value(true);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_EQ(w.offsettext.Text(), "140");
    EXPECT_LT(forms::Val(w.Label14.Caption()), 0.5) << w.Label14.Caption();
    EXPECT_NE(w.timelabel.Caption().find("GPS elapsed time = 25:00"), std::string::npos) << w.timelabel.Caption();

    w.offsettext.Text("soon");
    w.cmdAttach.Value(true);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Offset must be numeric!");
}

TEST_F(AnalysisEngine, PlaybackOfALoopAndItsNextDayCopyMovesTheClockToTheEnd)
{
    frmMainForm* form = startEngine();
    uint32_t now = 1000;
    mapwright::frmMultiPlayForm& w = playLoopAndItsNextDayCopy(form, now);
    // Each tick covers one second of the clock: 32 s of the recordings at the window's speed.
    const std::vector<std::string> shown = timesShown(w, now, 400);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    ASSERT_GE(shown.size(), 3u) << "the playback ended at once";
    EXPECT_EQ(shown[0], "0:00:00") << "the first step starts the clock";
    EXPECT_EQ(shown[1], "0:00:32");
    EXPECT_EQ(shown[2], "0:01:04");
    // The loop takes about an hour: the clock runs through it and stops by itself after its end.
    EXPECT_FALSE(w.playing());
    EXPECT_EQ(w.PlayCmd.Caption(), "Begin Playback");
    ASSERT_GE(shown.size(), 4u);
    const std::string last = shown[shown.size() - 2];
    EXPECT_EQ(last, "0:59:12") << "the last step inside the loop's 59:30";
    EXPECT_TRUE(shown.back().empty());
}

// The loop as a second rider recorded it, starting `minutes` later on the same morning.
std::string loopStartedLater(int minutes)
{
    std::ifstream in(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex stamp("<time>2024-06-01T(\\d\\d):(\\d\\d):(\\d\\d)Z</time>");
    std::string out;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), stamp), end; it != end; ++it) {
        const std::smatch& m = *it;
        const int seconds = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) + minutes * 60;
        char later[40];
        std::snprintf(later, sizeof later, "<time>2024-06-01T%02d:%02d:%02dZ</time>", seconds / 3600, seconds / 60 % 60,
            seconds % 60);
        out.append(from, m[0].first).append(later);
        from = m[0].second;
    }
    return out.append(from, text.cend());
}

// A time as the playback window shows it in real time: the local time in the C locale's words.
std::string localTimeText(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char text[40];
    strftime_l(text, sizeof text, "%a %b %d %Y %I:%M:%S %p", &local, cLocale);
    return text;
}

// Two riders of the same morning, the second ending a quarter of an hour after the first, and the
// loop of the next day: played forward into the next day and then backwards over the night, the
// clock lands at the end of the rider that ended last and goes on back through that ride.
TEST_F(AnalysisEngine, PlaybackRunBackwardsOverAGapReplaysTheLastRiderToEndFirst)
{
    frmMainForm* form = startEngine();
    const std::string later = dir.file("boulder-loop-later.gpx");
    testing_support::writeFile(later, loopStartedLater(15));
    load(form, later);
    uint32_t now = 1000;
    mapwright::frmMultiPlayForm& w = openPlaybackOfLoopAndItsNextDayCopy(form, now);
    // The later rider ended at 09:14:30 UTC (the first at 08:59:30), the next day's loop starts at
    // 08:00 UTC; the window shows local time.
    constexpr std::time_t kLaterRiderEnd = 1717233270, kNextDayStart = 1717315200;
    w.Option1.Value(true);
    w.PlayCmd.Value(true);
    std::string shown;
    for (int tick = 0; tick < 400 && w.playing() && shown != localTimeText(kNextDayStart); ++tick) {
        now += 10000;
        w.Timer1.Tick();
        shown = w.timeBox.Text();
    }
    ASSERT_EQ(shown, localTimeText(kNextDayStart)) << "played on over the night to the next day's start";
    w.revCMD.Value(true);
    ASSERT_EQ(w.speedBox.Text(), "-32");
    const std::vector<std::string> back = timesShown(w, now, 3);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], localTimeText(kLaterRiderEnd)) << "the end of the later rider";
    EXPECT_EQ(back[1], localTimeText(kLaterRiderEnd - 32)) << "back through the later ride";
    EXPECT_EQ(back[2], localTimeText(kLaterRiderEnd - 64));
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
}

// Played backwards in real time from the start of the earlier recording, the clock has nothing
// before it to play: the playback stops there, as it stops after the end.
TEST_F(AnalysisEngine, PlaybackRunBackwardsStopsAtTheStartOfTheEarliestTrack)
{
    frmMainForm* form = startEngine();
    uint32_t now = 1000;
    mapwright::frmMultiPlayForm& w = openPlaybackOfLoopAndItsNextDayCopy(form, now);
    w.Option1.Value(true);
    w.revCMD.Value(true);
    ASSERT_EQ(w.speedBox.Text(), "-32");
    w.PlayCmd.Value(true);
    const std::vector<std::string> shown = timesShown(w, now, 5);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    ASSERT_EQ(shown.size(), 2u) << "the first step starts the clock, the second finds nothing before it";
    EXPECT_NE(shown[0].find("2024"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1], "");
    EXPECT_FALSE(w.playing());
    EXPECT_EQ(w.PlayCmd.Caption(), "Begin Playback");
}

// A view exported as the map shows it, and where two pictures of it differ.
struct PictureDifference {
    int pixels = 0;
    QRect box;
};

PictureDifference differenceOf(const QImage& a, const QImage& b)
{
    PictureDifference d;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++d.pixels;
                d.box |= QRect(x, y, 1, 1);
            }
    return d;
}

// The loop and its next-day copy played together, paused a quarter of an hour in with the view
// kept where it followed the riders: beside the two markers the map writes the lines the toggles
// ask for, as the window opens with its ticks and after the user changes them, and nothing with
// every toggle off.
TEST_F(AnalysisEngine, PlaybackMarkersCarryTheLinesTheTogglesAskFor)
{
    frmMainForm* form = startEngine();
    // The riders alone, without map tiles (none are stored), which an export would wait for.
    form->menus()[MenuId::mnuShowTiles].Click();
    uint32_t now = 1000;
    // The view only follows the riders: it keeps the scale the labels are measured at.
    mapwright::frmMultiPlayForm& w = openPlaybackOfLoopAndItsNextDayCopy(form, now);
    w.zoombox.Value(forms::vbUnchecked);
    w.PlayCmd.Value(true);
    for (int tick = 0; tick < 30 && w.playing(); ++tick) {
        now += 1000;
        w.Timer1.Tick();
    }
    ASSERT_TRUE(w.playing());
    w.PlayCmd.Value(true);
    EXPECT_FALSE(w.playing()) << "paused";
    w.autoFollowCheck.Value(forms::vbUnchecked);
    w.zoombox.Value(forms::vbUnchecked);
    auto exported = [&](const std::string& name) {
        const std::string path = dir.file(name + ".png");
        EXPECT_EQ(mapwright::CallControl("exportView",
                      {mapwright::TextArg(path), mapwright::I4Arg(0), mapwright::I4Arg(0), mapwright::I4Arg(0),
                          mapwright::I4Arg(0), mapwright::I2Arg(-1), mapwright::I4Arg(0), mapwright::I4Arg(0),
                          mapwright::I4Arg(-1), mapwright::I4Arg(0)}),
            0)
            << name;
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"); keep && std::filesystem::exists(path))
            std::filesystem::copy_file(
                path, std::string(keep) + "/" + name + ".png", std::filesystem::copy_options::overwrite_existing);
        return QImage(QString::fromStdString(path));
    };
    const QImage asOpened = exported("playback_labels_as_opened");
    for (int i = 0; i < 10; ++i)
        w.hud(i).Value(forms::vbUnchecked);
    const QImage none = exported("playback_labels_none");
    w.hud(0).Value(forms::vbChecked);
    const QImage speedOnly = exported("playback_labels_speed");
    ASSERT_FALSE(none.isNull());
    ASSERT_EQ(asOpened.size(), none.size());
    ASSERT_EQ(speedOnly.size(), none.size());

    // A line of text is some 60 px wide and 12 high; the lines of both riders stand in a box
    // beside their markers.
    constexpr int kSomeText = 100, kBesideTheMarkers = 400, kLinesHigh = 160;
    const PictureDifference opened = differenceOf(asOpened, none);
    const PictureDifference speed = differenceOf(speedOnly, none);
    EXPECT_GT(opened.pixels, kSomeText) << "the ticks the window opens with are drawn";
    EXPECT_GT(speed.pixels, kSomeText / 2) << "the speed alone";
    EXPECT_LT(speed.pixels, opened.pixels) << "one line less than the date and the speed";
    const QRect both = opened.box.united(speed.box);
    EXPECT_LE(both.width(), kBesideTheMarkers) << "beside the same markers";
    EXPECT_LE(both.height(), kLinesHigh);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
}

// Stopped with "Stop" or with the window's close box, the playback takes its riders and their
// figures off the map at once: the map shows what it showed before the playback began.
TEST_F(AnalysisEngine, StopAndTheCloseBoxTakeTheRidersOffTheMap)
{
    frmMainForm* form = startEngine();
    uint32_t now = 1000;
    mapwright::frmMultiPlayForm* w = &openPlaybackOfLoopAndItsNextDayCopy(form, now);
    QWidget* map = form->GPS.widget();
    struct Ending {
        const char* what;
        std::function<void(mapwright::frmMultiPlayForm&)> end;
    };
    const Ending endings[] = {
        {"Stop", [](mapwright::frmMultiPlayForm& window) { testinput::click(window.StopCmd.widget()); }},
        {"the close box", [](mapwright::frmMultiPlayForm& window) { window.window()->close(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        // The map stays where it is while the riders go.
        for (forms::CheckBox* box : {&w->autoFollowCheck, &w->zoombox})
            if (box->Value() == forms::vbChecked)
                testinput::click(box->widget());
        forms_test::pumpFor(20);
        const QImage before = map->grab().toImage();
        testinput::click(w->PlayCmd.widget());
        for (int tick = 0; tick < 30 && w->playing(); ++tick) {
            now += 1000;
            w->Timer1.Tick();
        }
        ASSERT_TRUE(w->playing());
        EXPECT_GT(differenceOf(map->grab().toImage(), before).pixels, 0) << "the riders are drawn";
        ending.end(*w);
        forms_test::pumpFor(20);
        EXPECT_EQ(differenceOf(map->grab().toImage(), before).pixels, 0) << "the riders are gone";
        if (forms::IsFormLoaded(mapwright::frmMultiPlay))
            continue;
        trigger(form, MenuId::cmdMultiPlay);
        w = &*mapwright::frmMultiPlay;
        w->tickCount = [&now] { return now; };
    }
}

// Where only a sliver of the rides overlaps, the speeds can agree better than over the whole
// rides at the true offset; such a sliver is no answer.
TEST_F(AnalysisEngine, AutoOffsetFindsTheTrueStartOverASliverThatAgreesBetter)
{
    frmMainForm* form = startEngine();
    load(form, kFixtures + "steady-ends.gpx");
    trigger(form, MenuId::mnuPower);
    mapwright::frmPowerForm& w = *mapwright::frmPower;
    dialogs->files.push_back(forms::FileAnswer{{kFixtures + "steady-ends-powertap.csv"}});
    w.cmdBrowse.Value(true);
    w.cmdAuto.Value(true);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_NEAR(forms::Val(w.offsettext.Text()), 40, 2) << w.offsettext.Text();
}

TEST_F(AnalysisEngine, TheStatisticsToolWritesItsRowsAndShapefiles)
{
    frmMainForm* form = startEngine();
    const std::string gpx = dir.file("gpx");
    const std::string out = dir.file("out");
    std::filesystem::create_directories(gpx);
    std::filesystem::create_directories(out);
    for (const char* name : {"trail-1.gpx", "trail-2.gpx", "trail-3.gpx"})
        std::filesystem::copy_file(kFixtures + name, gpx + "/" + name);
    testing_support::writeFile(dir.file("list.txt"), "trail-1.gpx\n../trail-2.gpx\ntrail-3.gpx\n");
    mapwright::PolyDir = gpx;
    trigger(form, MenuId::mnuNimbo);
    mapwright::frmNimboForm& w = *mapwright::frmNimbo;
    w.polygontext.Text("");
    w.cmdstats.Value(true);
    const std::vector<std::string> rows = fileLines(gpx + "/trackstats.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "name,distance (miles),elevation gain (feet),difficulty index,effort index");

    w.filelisttext.Text(dir.file("list.txt"));
    w.filesgpxdir.Text(gpx);
    w.desttext.Text(out);
    w.cmdSelectFiles.Value(true);
    bool refused = false;
    for (int i = 0; i < w.statuswindow.ListCount(); ++i)
        refused = refused || w.statuswindow.List(i) == "Error reading ../trail-2.gpx.";
    EXPECT_TRUE(refused) << "a listed name never leaves the source folder";
    std::vector<std::string> shapefiles;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".shp")
            shapefiles.push_back(entry.path().string());
    ASSERT_EQ(shapefiles.size(), 2u);
    for (const std::string& shp : shapefiles) {
        QProcess ogrinfo;
        ogrinfo.start("ogrinfo", {"-so", "-al", QString::fromStdString(shp)});
        ASSERT_TRUE(ogrinfo.waitForFinished(30000));
        const std::string text = ogrinfo.readAllStandardOutput().toStdString();
        EXPECT_EQ(ogrinfo.exitCode(), 0) << text;
        EXPECT_NE(text.find("Feature Count: "), std::string::npos) << text;
    }
}

TEST_F(AnalysisEngine, ANetworkOfThreeRecordingsAndASimulationRunToItsEnd)
{
    frmMainForm* form = startEngine();
    for (const char* name : {"trail-1.gpx", "trail-2.gpx", "trail-3.gpx"})
        load(form, kFixtures + name);
    mapwright::NetworkLastFileName = dir.file("Trails");
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    w.constcheck.Value(forms::vbUnchecked);
    w.redcheck.Value(forms::vbUnchecked);
    w.cmdMakeNetwork.Value(true);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !w.building(); }, 120000));
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_TRUE(w.cmdMakeNetwork.Enabled());
    ASSERT_GT(w.statuswindow.ListCount(), 0);
    EXPECT_EQ(w.statuswindow.List(w.statuswindow.ListCount() - 1).substr(0, 24), "Graph Reduction Complete");
    ASSERT_TRUE(forms_test::pumpUntil([&] { return mapwright::FindLayerIndex(dir.file("Trails.gpx")) >= 0; }, 10000));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Trails.gpx")));
    EXPECT_TRUE(mapwright::Layers[static_cast<size_t>(mapwright::FindLayerIndex(dir.file("Trails.gpx")))].IsGraph);

    trigger(form, MenuId::cmdSim);
    mapwright::frmAgentForm& sim = *mapwright::frmAgent;
    sim.ChkAnim.Value(forms::vbUnchecked);
    sim.TotalTime.Text("36000");
    sim.CmdStart.Value(true);
    double t = 0, T = 0;
    int32_t e = 0, n = 0, f = 0;
    auto status = [&] {
        mapwright::CallControl("getSimStatus",
            {com::Variant::refTo(&t), com::Variant::refTo(&e), com::Variant::refTo(&n), com::Variant::refTo(&f),
                com::Variant::refTo(&T)});
        return t;
    };
    ASSERT_TRUE(forms_test::pumpUntil([&] { return status() >= 36000 || t == -1; }, 120000)) << t;
    forms_test::pumpFor(600);
    EXPECT_FALSE(sim.errorlabel.Visible());
    EXPECT_GE(t, 36000);
    EXPECT_NE(sim.TimeLabel.Caption(), "0");
    EXPECT_EQ(sim.TripLabel.Caption(), std::to_string(n));
    sim.CmdStop.Value(true);
}

TEST_F(AnalysisEngine, ABuildWithNoTrackEndsWithTheReason)
{
    frmMainForm* form = startEngine();
    mapwright::NetworkLastFileName = dir.file("Empty.gpx");
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    w.cmdMakeNetwork.Value(true);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !w.building(); }, 30000));
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("no enabled track"), std::string::npos) << boxes->asked()[0].prompt;
    EXPECT_FALSE(std::filesystem::exists(dir.file("Empty.gpx")));
}

// A network the program cannot keep in its file is neither lost without a word nor listed as a
// file: a folder that does not exist, and a path that is itself a folder, are refused at once,
// before any question or build, naming the box and the folder; tracks that give no trail edge end
// with a message naming the file and why. No row is listed for it, no file is left, and nothing is left for Exit to ask about.
TEST_F(AnalysisEngine, ANetworkThatCannotBeWrittenIsRefusedOrExplainedAndNeverListed)
{
    std::filesystem::create_directory(dir.file("taken.gpx"));
    const struct {
        const char* name;
        std::vector<std::string> loaded; // added before this row
        std::string typed;
        bool builds;
        std::string message;
    } rows[] = {
        {"tracks that give no trail edge", {kFixtures + "short-loop.gpx"}, dir.file("loop-network.gpx"), true,
            "The network was not saved.\r\nThe tracks give no trail edges: nothing was written to \"" +
                dir.file("loop-network.gpx") + "\"."},
        {"a folder that does not exist",
            {kFixtures + "trail-1.gpx", kFixtures + "trail-2.gpx", kFixtures + "trail-3.gpx"},
            dir.file("nowhere/net.gpx"), false,
            "Filename for Network: the folder \"" + dir.file("nowhere") + "\" does not exist."},
        {"a path that is a folder", {}, dir.file("taken.gpx"), false,
            "Filename for Network: \"" + dir.file("taken.gpx") + "\" is a folder; type the name of a file."},
    };
    frmMainForm* form = startEngine();
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& path : row.loaded)
            load(form, path);
        const int listed = mapwright::LayerCount;
        const size_t linesBefore = w.statustext.Text().size();
        apptest::typeOver(w.filename, row.typed);
        boxes->clear();
        testinput::click(w.cmdMakeNetwork.widget());
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !w.building(); }, 120000));
        ASSERT_EQ(boxes->asked().size(), 1u) << "one message, no question before it";
        EXPECT_EQ(boxes->asked().back().prompt, row.message) << w.statustext.Text();
        EXPECT_EQ(w.statustext.Text().size() > linesBefore, row.builds) << "the build started";
        EXPECT_TRUE(w.cmdMakeNetwork.Enabled());
        forms_test::pumpFor(200);
        EXPECT_EQ(mapwright::LayerCount, listed) << "no row for a file that is not there";
        EXPECT_LT(mapwright::FindLayerIndex(row.typed), 0);
        EXPECT_FALSE(std::filesystem::is_regular_file(row.typed));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.gpx")));
}

} // namespace

// The window opens with "Auto Zoom" ticked: once the riders move, the map zooms to them without
// the box being touched, and the info bar shows the new scale.
TEST_F(AnalysisEngine, PlaybackOpenedWithAutoZoomTickedZoomsTheMapToTheRiders)
{
    frmMainForm* form = startEngine();
    form->menus()[MenuId::mnuShowTiles].Click();
    uint32_t now = 1000;
    mapwright::frmMultiPlayForm& w = openPlaybackOfLoopAndItsNextDayCopy(form, now);
    ASSERT_EQ(w.zoombox.Value(), forms::vbChecked);
    forms_test::pumpFor(20);
    const std::string before = form->infoScaleText;
    w.PlayCmd.Value(true);
    for (int tick = 0; tick < 10 && w.playing(); ++tick) {
        now += 1000;
        w.Timer1.Tick();
        forms_test::pumpFor(20);
    }
    EXPECT_NE(form->infoScaleText, before) << "the scale of the whole loop stays";
}
