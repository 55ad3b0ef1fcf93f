// Cutting paths into their parts.
#include "app/text/path_helpers.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

namespace {

using namespace mapwright;

TEST(GetFilename, CutsAPathIntoItsFourParts)
{
    // The name ends at the last dot after the last slash, so "archive.tar.gz" gives ".gz" and the
    // dot in "/my.maps/readme" starts no extension. A closing slash stays with the name, and a
    // backslash does not separate folders.
    const struct {
        std::string path;
        std::string drive, folder, name, extension;
    } rows[] = {
        {"/home/ann/maps/trail.gpx", "", "/home/ann/maps/", "trail", ".gpx"},
        {"C:/maps/trail.gpx", "C:", "/maps/", "trail", ".gpx"},
        {"archive.tar.gz", "", "", "archive.tar", ".gz"},
        {"/data/README", "", "/data/", "README", ""},
        {"notes.", "", "", "notes", ""},
        {"/my.maps/readme", "", "/my.maps/", "readme", ""},
        {"/maps/", "", "/", "maps/", ""},
        {"//server/share/f.kml", "", "//server/share/", "f", ".kml"},
        {"C:\\maps\\t.gpx", "C:", "", "\\maps\\t", ".gpx"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetFilename(row.path, 0), row.drive) << row.path;
        EXPECT_EQ(GetFilename(row.path, 1), row.folder) << row.path;
        EXPECT_EQ(GetFilename(row.path, 2), row.name) << row.path;
        EXPECT_EQ(GetFilename(row.path, 3), row.extension) << row.path;
    }
}

using PathHelpers = forms_test::FormsTest;

// The forms fixture records the message boxes, so the test can read what was shown.
TEST_F(PathHelpers, AWrongPartNumberShowsTheErrorBoxAndGivesNothing)
{
    EXPECT_EQ(GetFilename("/a/b.gpx", 4), "");
    EXPECT_EQ(GetFilename("/a/b.gpx", -1), "");
    // Stops the test here on a wrong count, since the next check reads the first box.
    ASSERT_EQ(boxes->asked().size(), 2u);
    // The description after this point is left out of the comparison.
    EXPECT_EQ(boxes->asked()[0].prompt.substr(0, boxes->asked()[0].prompt.find("\r\nDescription")),
        "Module: modMain\r\nProcedure: GetFilename\r\nLine Number: 0\r\nError Number: 1");
}

} // namespace
