/*
 * Checks how the log book table is read from and written to its CSV file, with good files, damaged
 * rows, refused access and failed writes. The usual path puts a file at logPath(), lets
 * ReadLogFile fill the global LogBook and LogCount, changes the table, calls writeLogfile, then
 * compares the bytes on disk or reads them again. LogChanged marks edits still to be saved, and
 * boxes records the messages shown to the user. Because the table is global, some tests call
 * clearLogBook between saving and reading back, so that old rows cannot pass for read ones.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "platform/port/safe_file.h"

#include "tests/app/logbook/log_book_fixture.h"
#include "tests/support/without_permission_override.h"
#include "tests/terrakit/formats/outside_tool.h"

#include "app/logbook/log_file_format.h"

using namespace mapwright;
using logbooktest::fixture;
using logbooktest::readFile;
using logbooktest::writeFile;

namespace {

class LogFile : public logbooktest::LogBookTest { };

// Builds a record whose path follows from its name: "plain" gives "/tracks/plain.gpx". The fields
// not set here keep the defaults of LayerRecord, and a caller passes "" as the date to get an
// undated entry.
LayerRecord entryNamed(const std::string& name, const std::string& date = "05-17-2004")
{
    LayerRecord e;
    e.Name = name;
    e.Date = date;
    e.Path = "/tracks/" + name + ".gpx";
    e.MovingTime = "0:10:00";
    e.TotalTime = "0:12:00";
    return e;
}

TEST_F(LogFile, AFileWrittenByPythonReadsAndWritesBackByteForByte)
{
    const std::string original = fixture("log-five-entries.csv");
    writeFile(logPath(), original);
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(LogCount, 5);
    EXPECT_EQ(LogBook[1].Notes, "Cold, \"clear\" day");
    EXPECT_EQ(LogBook[2].Notes, "two\r\nlines");
    // The word NULL in the path column stays plain text; it is not turned into an empty path.
    EXPECT_EQ(LogBook[3].Path, "NULL");
    EXPECT_EQ(LogBook[3].ActivityType, "Boating");
    EXPECT_DOUBLE_EQ(LogBook[1].Length, 12345.6);
    EXPECT_EQ(LogBook[0].NumPoints, 700);
    ASSERT_TRUE(writeLogfile());
    // Comparing whole files also covers what the field checks above miss: quoting, number
    // formatting, line ends and the order of rows.
    EXPECT_EQ(readFile(logPath()), original);
}

TEST_F(LogFile, TheOlderFormOf23ColumnsIsReadAndWrittenWith25)
{
    writeFile(logPath(), fixture("log-older-23-columns.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(LogCount, 3);
    EXPECT_EQ(LogBook[2].Name, "Lake loop");
    EXPECT_EQ(LogBook[2].UpTime, "0:30:00");
    // The older form lacks the last two columns, Type and Notes, so both come back empty while the
    // 23 before them keep their places.
    EXPECT_EQ(LogBook[2].ActivityType, "");
    EXPECT_EQ(LogBook[2].Notes, "");
    ASSERT_TRUE(writeLogfile());
    // Parsing the saved text directly gives access to olderForm and skippedRecords, which show
    // that the save moved the file to the 25-column form without losing a row.
    const ParsedLog again = ParseLogText(readFile(logPath()));
    EXPECT_FALSE(again.olderForm);
    EXPECT_EQ(again.skippedRecords, 0);
    ASSERT_EQ(again.entries.size(), 3u);
    EXPECT_TRUE(readFile(logPath()).starts_with("\"Name\",\"Dist(m)\""));
    EXPECT_NE(readFile(logPath()).find("\"Type\",\"Notes\"\r\n"), std::string::npos);
}

TEST_F(LogFile, PythonsCsvReadsTwentyFiveFieldsFromEveryWrittenRow)
{
    const std::string python = testing_support::findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "Python is not installed";
    LayerRecord awkward = entryNamed("Hut, \"Old\" one");
    awkward.Notes = "line one\r\nline \"two\", with a comma\r\n\"quoted\"";
    awkward.ActivityType = "Horse Riding";
    AppendLogEntry(awkward);
    AppendLogEntry(entryNamed("plain"));
    // A record with nothing filled in must still be written with all its separators, or Python
    // would count fewer than 25 fields in its row.
    LayerRecord empty;
    AppendLogEntry(empty);
    ASSERT_TRUE(writeLogfile());
    const auto run = testing_support::runTool({python, "-c",
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
        "print(len(rows),*sorted({len(r) for r in rows}))\n"
        "print(repr(rows[1][0]),repr(rows[1][24]))\n",
        logPath()});
    ASSERT_EQ(run.status, 0) << run.output;
    // Four rows are the header and three entries. The set of row lengths prints as the single
    // number 25, so no row differs, and index 24 is the last column, Notes, with its commas,
    // quotes and line breaks intact.
    EXPECT_EQ(run.output, "4 25\n'Hut, \"Old\" one' 'line one\\r\\nline \"two\", with a comma\\r\\n\"quoted\"'\n");
}

TEST_F(LogFile, QuotesAreReadDoubledAndAsOlderFilesLeftThemSingle)
{
    struct Case {
        const char* name;
        std::string field;
        std::string expected;
    };
    // In "doubled at the end" the field closes with three quotes: the first two stand for one
    // quote in the text and the third ends the field. In "quote and comma" the comma lies between
    // doubled quotes, so it must not split the field.
    const std::vector<Case> cases = {
        {"doubled", "\"say \"\"hi\"\" there\"", "say \"hi\" there"},
        {"left single", "\"say \"hi\" there\"", "say \"hi\" there"},
        {"doubled at the end", "\"end \"\"\"", "end \""},
        {"quote and comma", "\"a \"\",\"\" b\"", "a \",\" b"},
        {"empty", "\"\"", ""},
        {"unquoted", "bare text", "bare text"},
    };
    // With no entries the text is the header alone, which lets the parser know the columns of the
    // row added below.
    const std::string header = LogTextOf({}, 0);
    for (const Case& c : cases) {
        // The field under test comes first and 24 fixed fields follow, making the 25 of the
        // current form.
        const std::string row = c.field +
            ",1,\"0:01:00\",2,3,\"05-17-2004\",4,5,6,\"t\",7,\"/"
            "p\",8,\"t\",9,10,\"p\",\"s\",\"t\",11,12,13,\"u\",\"Hiking\","
            "\"n\"\r\n";
        const ParsedLog parsed = ParseLogText(header + row);
        ASSERT_EQ(parsed.entries.size(), 1u) << c.name;
        EXPECT_EQ(parsed.entries[0].Name, c.expected) << c.name;
        // Notes is the last column, so finding "n" there shows that the first field ended at the
        // right comma and shifted nothing after it.
        EXPECT_EQ(parsed.entries[0].Notes, "n") << c.name;
    }
}

TEST_F(LogFile, ADamagedRowIsSkippedEveryOtherRowSurvivesASaveAndTheFileIsKeptAsBackup)
{
    const std::string original = fixture("log-five-entries.csv");
    // The third record gets a distance that is no number, the fourth a quote that never closes.
    std::string damaged = original;
    const size_t lake = damaged.find("\"Lake loop\",8000");
    // Both strings are 16 characters long, so only the distance changes and the rest of the file
    // keeps its position.
    damaged.replace(lake, 16, "\"Lake loop\",8km!");
    const size_t typed = damaged.find("\"Typed\",");
    // Eight characters become seven: the closing quote goes and the comma stays, so the name runs
    // on into the fields that follow.
    damaged.replace(typed, 8, "\"Typed,");
    writeFile(logPath(), damaged);
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    // Five records less the two damaged ones leave three. Jan ride, which follows the unclosed
    // quote, must still be found, so the parser has to pick up again at a later line.
    ASSERT_EQ(LogCount, 3);
    EXPECT_EQ(LogBook[0].Name, "Dec ride");
    EXPECT_EQ(LogBook[1].Name, "New year hike");
    EXPECT_EQ(LogBook[2].Name, "Jan ride");
    AppendLogEntry(entryNamed("added"));
    ASSERT_TRUE(writeLogfile());
    // The backup holds the damaged text exactly, so the two rows dropped by the save can still be
    // recovered by hand.
    EXPECT_EQ(readFile(logPath() + ".bak"), damaged);
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(LogCount, 4);
    EXPECT_EQ(LogBook[3].Name, "added");
    // A second save has nothing left unread: the backup stays the damaged file.
    ASSERT_TRUE(writeLogfile());
    EXPECT_EQ(readFile(logPath() + ".bak"), damaged);
}

TEST_F(LogFile, ADamagedRowIsToldOfOnceByItsDateWithTheBackupMadeAsItIsNamed)
{
    std::string damaged = fixture("log-five-entries.csv");
    // The third record (07-04-2010) gets a distance that is no number (its notes' second line is
    // then read on its own), the fourth (12-31-2010) a quote that never closes.
    damaged.replace(damaged.find("\"Lake loop\",8000"), 16, "\"Lake loop\",8km!");
    damaged.replace(damaged.find("\"Typed\","), 8, "\"Typed,");
    writeFile(logPath(), damaged);
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "2 log book entries (07-04-2010, 12-31-2010) and 1 line of the log book without a date could not be read "
        "and were left out.  The log book file as it was is kept as \"" +
            logPath() + ".bak\".");
    // No save has happened yet: reading alone makes the backup, so the message is true at the
    // moment it is shown.
    EXPECT_EQ(readFile(logPath() + ".bak"), damaged) << "the copy the message names exists";
    // The calendar reads the file each time it opens: the user is not told again.
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    EXPECT_EQ(boxes->asked().size(), 1u);

    // This starts from the undamaged fixture again, so Jan ride is the only bad row and four of
    // the five entries remain.
    std::string one = fixture("log-five-entries.csv");
    one.replace(one.find("\"Jan ride\",20000"), 16, "\"Jan ride\",x2");
    writeFile(logPath(), one);
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(boxes->asked().size(), 2u) << "another damaged file is told of";
    // A single lost entry has its own wording, without a count. The name MWLog.csv.bak is already
    // taken by the first damaged file, so this copy gets "-1" instead of overwriting it.
    EXPECT_EQ(boxes->asked()[1].prompt,
        "The log book entry of 01-01-2011 could not be read and was left out.  The log book file as it was is kept "
        "as \"" +
            dir.file("MWLog.csv-1.bak") + "\".");
    EXPECT_EQ(LogCount, 4);
    // Each backup keeps what it backed up: the first damaged file's lines are still in one.
    EXPECT_EQ(readFile(logPath() + ".bak"), damaged);
    EXPECT_EQ(readFile(dir.file("MWLog.csv-1.bak")), one);
    // Read again as the calendar does, then saved: the same file is backed up once.
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_TRUE(writeLogfile());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    // Comparing the full set of names also catches a third backup or a temporary file left behind
    // by the save.
    EXPECT_EQ(names, (std::set<std::string>{"MWLog.csv", "MWLog.csv.bak", "MWLog.csv-1.bak"}));
}

TEST_F(LogFile, AFileThatCannotBeReadIsNeverReplaced)
{
    // Root can read a file whatever its permission bits say, so the refusal this test depends on
    // would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeFile(logPath(), fixture("log-five-entries.csv"));
    std::filesystem::permissions(logPath(), std::filesystem::perms::none);
    EXPECT_EQ(ReadLogFile(), LogReadResult::Unreadable);
    AppendLogEntry(entryNamed("added"));
    EXPECT_FALSE(writeLogfile());
    // The one message comes from the write; the unreadable file had not raised a box when it was
    // read. Writing is refused because the table lacks the entries still in the file, and a save
    // would destroy them.
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Error writing to \"" + logPath() + "\": the file could not be read, so it is not replaced");
    // Read access is given back only so that the test itself can compare the contents.
    std::filesystem::permissions(logPath(), std::filesystem::perms::owner_read);
    EXPECT_EQ(readFile(logPath()), fixture("log-five-entries.csv"));
}

TEST_F(LogFile, AFailedWriteLeavesThePreviousFileWholeAndSaysSo)
{
    writeFile(logPath(), fixture("log-five-entries.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    AppendLogEntry(entryNamed("added"));
    port::SafeFileWriter::injectFailureAfterBytes(100);
    const bool written = writeLogfile();
    // The failure is reset before any assertion can leave the test, because the setting belongs to
    // the class and would otherwise reach later writes.
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(logPath()), fixture("log-five-entries.csv"));
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error writing to \"" + logPath() + "\": No space left on device");
    EXPECT_EQ(boxes->asked()[0].icon(), forms::vbCritical);
    EXPECT_TRUE(LogChanged);
    // The five entries read and the added one are still in memory, and LogChanged stays set, so
    // nothing typed is lost by the failed save.
    EXPECT_EQ(LogCount, 6);
}

// A write the system refuses: the message names the file and the system's reason, the file stays
// as it was, and the next write tries again.
TEST_F(LogFile, AFailedWriteNamesTheFileAndTheSystemsReason)
{
    namespace fs = std::filesystem;
    const std::string tracks = dir.file("tracks");
    const struct {
        const char* name;
        std::string folder; // the tracks folder
        fs::perms access;   // the tracks folder's while the log is written
        std::string reason;
        fs::perms fileAccess = fs::perms::owner_read | fs::perms::owner_write;
    } cases[] = {
        // The file is the user's to write: the folder, where its safe copy is made, is named.
        {"read-only folder", tracks, fs::perms::owner_read | fs::perms::owner_exec,
            "the safe copy cannot be made beside it in the folder \"" + tracks + "\": Permission denied"},
        {"tracks folder that is a file", tracks + "/MWLog.csv", fs::perms::owner_all, "Not a directory"},
        {"tracks folder that is not there", tracks + "/gone", fs::perms::owner_all, "No such file or directory"},
        // The folder would let the rename replace it; the file itself is not the user's to write.
        {"read-only file", tracks, fs::perms::owner_all, "the file is read-only: Permission denied",
            fs::perms::owner_read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        logbooktest::clearLogBook();
        fs::create_directories(tracks);
        DefaultTrackDirectory = tracks;
        writeFile(LogFilePath(), fixture("log-five-entries.csv"));
        ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
        AppendLogEntry(entryNamed("added"));
        // The folder is switched only after a good read, so the failure belongs to the write
        // alone. With "/gone" the log path becomes tracks + "/gone/MWLog.csv", while the real file
        // stays in tracks.
        DefaultTrackDirectory = c.folder;
        fs::permissions(tracks + "/MWLog.csv", c.fileAccess);
        fs::permissions(tracks, c.access);
        bool written = true;
        {
            // The inner block ends this object's life right after the write, before the
            // permissions are put back.
            testing_support::WithoutPermissionOverride unprivileged;
            written = writeLogfile();
        }
        // Access is restored before the assertions, one of which can end the test early, and the
        // file must be readable for the comparison below.
        fs::permissions(tracks, fs::perms::owner_all);
        fs::permissions(tracks + "/MWLog.csv", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(written);
        ASSERT_EQ(boxes->asked().size(), 1u);
        // LogFilePath() still follows the case's folder here, so the message has to name the path
        // that was tried, not the one that was read.
        EXPECT_EQ(boxes->asked()[0].prompt, "Error writing to \"" + LogFilePath() + "\": " + c.reason);
        EXPECT_EQ(boxes->asked()[0].icon(), forms::vbCritical);
        EXPECT_EQ(readFile(tracks + "/MWLog.csv"), fixture("log-five-entries.csv"));
        EXPECT_TRUE(LogChanged) << "the next write tries again";
    }
}

TEST_F(LogFile, MoreThan4001EntriesAreAllKept)
{
    for (int i = 0; i < 4100; ++i)
        AppendLogEntry(entryNamed("e" + std::to_string(i)));
    ASSERT_TRUE(writeLogfile());
    logbooktest::clearLogBook();
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(LogCount, 4100);
    EXPECT_EQ(LogBook[4099].Name, "e4099");
    // The return value is the new entry's zero-based index: after 4100 entries, at 0 to 4099, the
    // next one lands at 4100.
    EXPECT_EQ(AppendLogEntry(entryNamed("one more")), 4100);
}

TEST_F(LogFile, EntriesWithoutADateOrPathSurviveReading)
{
    AppendLogEntry(entryNamed("undated", ""));
    LayerRecord noPath = entryNamed("no path");
    noPath.Path.clear();
    AppendLogEntry(noPath);
    ASSERT_TRUE(writeLogfile());
    logbooktest::clearLogBook();
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    ASSERT_EQ(LogCount, 2);
    EXPECT_EQ(LogBook[0].Name, "undated");
    EXPECT_EQ(LogBook[1].Name, "no path");
}

TEST_F(LogFile, OnlyTheHeaderGivesAnEmptyLogAndAMissingFileLeavesTheTable)
{
    writeFile(logPath(), LogTextOf({}, 0));
    // This unsaved entry makes the zero below meaningful: a successful read replaces the table
    // even when the file has no rows.
    AppendLogEntry(entryNamed("kept"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    EXPECT_EQ(LogCount, 0);
    std::filesystem::remove(logPath());
    AppendLogEntry(entryNamed("kept"));
    EXPECT_EQ(ReadLogFile(), LogReadResult::Missing);
    // A missing file leaves the table alone, so the entry appended after the empty read is still
    // there.
    EXPECT_EQ(LogCount, 1);
}

TEST_F(LogFile, ARefreshWritesUnsavedChangesBeforeReading)
{
    writeFile(logPath(), fixture("log-five-entries.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    LogBook[0].Notes = "typed, not yet saved";
    // Editing LogBook directly does not mark the table as changed, so the flag is set by hand; the
    // refresh relies on it to know there is something to write.
    LogChanged = true;
    RefreshLogFromFile();
    EXPECT_EQ(LogBook[0].Notes, "typed, not yet saved");
    EXPECT_NE(readFile(logPath()).find("typed, not yet saved"), std::string::npos);
}

TEST_F(LogFile, ARefreshWhoseWriteFailsKeepsTheTable)
{
    writeFile(logPath(), fixture("log-five-entries.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    LogBook[0].Notes = "typed";
    LogChanged = true;
    port::SafeFileWriter::injectFailureAfterBytes(10);
    RefreshLogFromFile();
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    // The fixture on disk is still readable, so a refresh that went on to read after the failed
    // write would replace this note with the old one.
    EXPECT_EQ(LogBook[0].Notes, "typed");
    EXPECT_TRUE(LogChanged);
}

} // namespace
