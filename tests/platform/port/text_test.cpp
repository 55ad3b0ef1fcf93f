/*
 * Checks the port namespace's text and path helpers: decoding code pages to UTF-8 and back,
 * repairing and cutting UTF-8, splitting paths, finding a program and reading lines. Most cases
 * are literal pairs, with legacy bytes written as hex escapes and the expected text as UTF-8. Only
 * the program search changes process state, so it saves PATH first and restores it at the end.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

#include "platform/port/file_formats.h"
#include "platform/port/line_ends.h"
#include "platform/port/paths.h"
#include "platform/port/text_encoding.h"

#include "tests/support/temp_dir.h"

namespace {

TEST(TextEncoding, LegacyCodePagesBecomeUtf8)
{
    EXPECT_EQ(port::latin1ToUtf8("Z\xFCrich"), "Zürich");
    // Bytes 0x80, 0x93 and 0x94 are where the two code pages part: control codes in Latin-1, the
    // euro sign and curly quotes in windows-1252.
    EXPECT_EQ(port::windows1252ToUtf8("\x80 5 \x93quoted\x94"), "€ 5 “quoted”");
    EXPECT_EQ(port::toUtf8("caf\xE9", port::encodingFromName("ISO-8859-1")), "café");
    EXPECT_EQ(port::encodingFromName("utf-8"), port::TextEncoding::Utf8);
    EXPECT_EQ(port::encodingFromName("Windows-1252"), port::TextEncoding::Windows1252);
}

TEST(TextEncoding, RepairKeepsValidTextAndFixesStrayBytes)
{
    // Text that is already valid must come back unchanged; decoding it again as a code page would
    // turn each two-byte letter into two characters.
    EXPECT_EQ(port::repairUtf8("Grüße"), "Grüße");
    // The literal is cut before the e because a hex escape takes in every hex digit that follows,
    // so \xDFe would be read as one oversized escape.
    EXPECT_EQ(port::repairUtf8("Gr\xFC\xDF"
                               "e"),
        "Grüße");
    EXPECT_FALSE(port::isValidUtf8("\xC0\x80"));     // overlong NUL
    EXPECT_FALSE(port::isValidUtf8("\xED\xA0\x80")); // surrogate
}

// The way back to the code page: every byte of windows-1252 returns from its UTF-8 text, a
// character outside it becomes '?', and bytes that are not UTF-8 stay as they are.
TEST(TextEncoding, Utf8BecomesWindows1252AndBack)
{
    // NUL is left out here and has its own row below. The range includes the five bytes
    // windows-1252 leaves undefined, such as 0x81, which must survive the trip too.
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    EXPECT_EQ(port::utf8ToWindows1252(port::windows1252ToUtf8(everyByte)), everyByte);
    // Replacement counts characters, not bytes: the four-byte emoji gives one question mark and
    // the two kanji give two. The row with a NUL passes its length, since a string built from the
    // bare pointer would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"Café Zürich", "Caf\xE9 Z\xFCrich"},
        {"5 € “quoted”", "5 \x80 \x93quoted\x94"},
        {"Łódź 日本 🙂",
            "?\xF3"
            "d? ?? ?"},
        {"Caf\xE9", "Caf\xE9"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        // Letters written decomposed, a base letter and combining marks, compose first.
        {"Cafe\xCC\x81 Zu\xCC\x88rich", "Caf\xE9 Z\xFCrich"},
        {"S\xCC\x8C"
         "A\xCC\x8A"
         "c\xCC\xA7"
         "n\xCC\x83"
         "y\xCC\x88",
            "\x8A\xC5\xE7\xF1\xFF"},
        // One letter the code page lacks, however it is written, is one '?'; a mark after no
        // letter is a character of its own.
        {"s\xCC\x81 \xC5\x9B e\xCC\x81\xCC\x82 \xCC\x81 1\xCC\x81", "? ? ? ? 1?"},
    };
    for (const auto& [utf8, codePage] : cases)
        EXPECT_EQ(port::utf8ToWindows1252(utf8), codePage) << utf8;
}

TEST(TextEncoding, PrefixNeverSplitsACharacter)
{
    // The limit is in bytes. The é fills bytes two and three, so a limit of 2 falls inside it and
    // the cut moves back to 1.
    EXPECT_EQ(port::utf8Prefix("aé", 2), "a");
    EXPECT_EQ(port::utf8Prefix("aé", 3), "aé");
    EXPECT_EQ(port::utf8Prefix("€", 2), "");
}

TEST(Paths, SplitAndMatch)
{
    EXPECT_EQ(port::fileNameOf("/home/u/tracks/ride.GPX"), "ride.GPX");
    EXPECT_EQ(port::folderOf("/home/u/tracks/ride.GPX"), "/home/u/tracks");
    // A dot in a folder name does not start an extension.
    EXPECT_EQ(port::extensionOf("/a.b/ride"), "");
    EXPECT_EQ(port::extensionOf("ride.tar.gz"), ".gz");
    // Exactly one slash stands at the joint, whether both sides bring one or neither does.
    EXPECT_EQ(port::joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(port::joinPath("/a", "b"), "/a/b");
    EXPECT_TRUE(port::endsWithNoCase("ride.GPX", ".gpx"));
    // The text is shorter than the suffix, which must give false.
    EXPECT_FALSE(port::endsWithNoCase("gpx", ".gpx"));
}

TEST(Paths, ExportOnlyTargetsAreJudgedByOneRule)
{
    const struct {
        const char* path;
        bool exportOnly;
        bool spotBoard;
    } rows[] = {
        {"/d/a.svg", true, false},
        {"/d/a.SHP", true, false},
        {"/d/a.csv", true, false},
        {"/d/a.js", true, false},
        {"/d/Race-SPOT-BOARD", true, true},
        {"/d/race-spot-board.gpx", true, true},
        {"/d/spot-board-notes.gpx", false, false},
        {"/d/a.gpx", false, false},
        {"/d/asvg", false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(port::isExportOnlyTarget(row.path), row.exportOnly) << row.path;
        EXPECT_EQ(port::isSpotBoardTarget(row.path), row.spotBoard) << row.path;
    }
}

// ExifTool installed under /usr/local/bin, or in the user's own bin folder, is found as a shell
// finds it; a relative PATH entry (the working folder) and a file that cannot run never count.
TEST(Paths, AProgramIsTheOneGivenElseTheFirstRunnableOneOnPath)
{
    testing_support::TempDir dir;
    const std::string local = dir.file("local-bin"), own = dir.file("own-bin"), plain = dir.file("plain");
    for (const std::string& folder : {local, own, plain})
        std::filesystem::create_directories(folder);
    // The mode is set by chmod after writing, so the umask has no say in it.
    auto program = [](const std::string& path, mode_t mode) {
        testing_support::writeFile(path, "#!/bin/sh\n");
        chmod(path.c_str(), mode);
    };
    // Same name but no execute bit: the search has to pass over this one and go on.
    program(plain + "/exiftool", 0644);
    program(own + "/exiftool", 0755);
    program(local + "/exiftool", 0755);
    program(dir.file("given"), 0755);
    const char* saved = std::getenv("PATH");
    // The value is copied because setenv may invalidate the pointer getenv returned; afterwards
    // the pointer only tells whether PATH was set at all.
    const std::string kept = saved ? saved : "";
    struct Row {
        const char* name;
        std::string path, preferred, found;
    };
    // In the second row both own and local hold a runnable program, and own wins by standing
    // earlier in PATH.
    const std::vector<Row> rows = {
        {"the given one first", local, dir.file("given"), dir.file("given")},
        {"on PATH when the given one is missing", plain + ":relative:" + own + ":" + local, "/no/such/exiftool",
            own + "/exiftool"},
        {"nowhere", plain + ":.", "/no/such/exiftool", ""},
        {"an empty PATH", "", "/no/such/exiftool", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("PATH", row.path.c_str(), 1);
        EXPECT_EQ(port::findProgram(row.preferred, "exiftool"), row.found);
    }
    if (saved)
        setenv("PATH", kept.c_str(), 1);
    else
        unsetenv("PATH");
}

TEST(LineEnds, ReadersAcceptBothEndings)
{
    // The loop ends only because each call moves text past the line it hands out. The last line
    // has no ending and is still delivered.
    std::string_view text = "one\r\ntwo\nthree";
    std::vector<std::string> lines;
    std::string_view line;
    while (port::nextLine(text, line))
        lines.emplace_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

} // namespace
