/*
 * Checks that view parameters survive being written as text and parsed again, and that a bad value
 * makes the parser refuse the whole text. Both tests start from savedView() and pass a predicate
 * that tells the parser which tile set ids exist. The window size is handed to the writer
 * separately and comes back as optional values.
 */
#include "terrakit/formats/view_file.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace terrakit;

namespace {

// Only ids 0 and 7 exist here. TileSet=65543 is 65536 + 7, so an id cut to 16 bits before this
// check would wrongly pass as 7.
bool viewTestTileSet(int id) { return id == 0 || id == 7; }

ViewParameters savedView()
{
    ViewParameters v;
    v.utmPosX = 494714.44;
    v.utmPosY = 5234567.5;
    v.utmZone = 32;
    v.utmZoom = 2.5;
    v.tileSet = 7;
    v.arrowInterval = 250;
    v.arrowSize = 1.75f;
    v.arrowAlpha = 128;
    v.waypointIconSize = 0.5;
    return v;
}

TEST(ViewFile, RoundTripAndLowerCaseKeys)
{
    const std::string text = viewFileText(savedView(), 1280, 800);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Mapwright viewport parameters");
    // The text is parsed as written and again in lower case, title line included. The cast to
    // unsigned char is needed because std::tolower is undefined for negative values other than
    // EOF.
    for (std::string file : {text, [&] {
                                 std::string lower = text;
                                 for (char& c : lower)
                                     c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                                 return lower;
                             }()}) {
        ViewParameters back;
        ASSERT_EQ(parseViewFile(file, back, viewTestTileSet), kOk) << file;
        EXPECT_NEAR(back.utmPosX, 494714.44, 1e-6);
        EXPECT_EQ(back.utmPosY, 5234567.5);
        EXPECT_EQ(back.utmZone, 32);
        EXPECT_EQ(back.utmZoom, 2.5);
        EXPECT_EQ(back.tileSet, 7);
        EXPECT_EQ(back.arrowInterval, 250);
        EXPECT_FLOAT_EQ(back.arrowSize, 1.75f);
        EXPECT_EQ(back.arrowAlpha, 128);
        EXPECT_EQ(back.waypointIconSize, 0.5);
        EXPECT_EQ(back.windowWidth, 1280);
        EXPECT_EQ(back.windowHeight, 800);
    }
    ViewParameters twice;
    ASSERT_EQ(parseViewFile("UTMzone=10\r\nUTMzone=11\r\n", twice, viewTestTileSet), kOk);
    EXPECT_EQ(twice.utmZone, 11) << "the last value of a key";
    EXPECT_FALSE(twice.windowWidth.has_value()) << "no window line, no size";
}

TEST(ViewFile, RejectedValuesChangeNothing)
{
    // Some values catch narrowing: 4294967297 is 2^32 + 1 and would become 1 in 32 bits, and 1e300
    // does not fit a float.
    const char* rejected[] = {
        "UTMzone=0",
        "UTMzone=61",
        "UTMzone=x",
        "UTMzoom=0",
        "UTMzoom=-1",
        "UTMzoom=nan",
        "UTMzoom=inf",
        "UTMposX=inf",
        "UTMposY=nan",
        "TileSet=3",
        "TileSet=-1",
        "TileSet=65543",
        "WindowWidth=0",
        "WindowWidth=40000",
        "WindowHeight=-5",
        "ArrowInterval=0",
        "ArrowInterval=4294967297",
        "ArrowSize=0",
        "ArrowSize=1e300",
        "ArrowAlpha=256",
        "ArrowAlpha=-1",
        "WaypointIconSize=-2",
    };
    for (const char* line : rejected) {
        ViewParameters view = savedView();
        // The valid zone 5 comes before the bad line, so a parser that applied values as it went
        // would leave 5 instead of 32.
        EXPECT_EQ(parseViewFile(std::string("UTMzone=5\n") + line + "\n", view, viewTestTileSet), kFailed) << line;
        EXPECT_EQ(view.utmZone, 32) << line << ": nothing applied";
    }
}

} // namespace
