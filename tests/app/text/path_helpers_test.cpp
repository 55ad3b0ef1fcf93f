// Cutting paths into their parts, finding and removing loaded-file records, and the registry of
// per-file windows, which holds its windows by path and never by a slot that may be reused.
#include "app/text/path_helpers.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

#include "app/shell/app_records.h"

namespace {

using namespace mapwright;

TEST(GetFilename, CutsAPathIntoItsFourParts)
{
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

class PathHelpers : public forms_test::FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        DimensionApplicationTables();
        LayerCount = 0;
        TrackWindows.clear();
        CurrentTrackWindow = -1;
    }
    void TearDown() override
    {
        TrackWindows.clear();
        FormsTest::TearDown();
    }
    static void addRecord(const std::string& path)
    {
        Layers[static_cast<size_t>(LayerCount)].Path = path;
        ++LayerCount;
    }
};

TEST_F(PathHelpers, AWrongPartNumberShowsTheErrorBoxAndGivesNothing)
{
    EXPECT_EQ(GetFilename("/a/b.gpx", 4), "");
    EXPECT_EQ(GetFilename("/a/b.gpx", -1), "");
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[0].prompt.substr(0, boxes->asked()[0].prompt.find("\r\nDescription")),
        "Module: modMain\r\nProcedure: GetFilename\r\nLine Number: 0\r\nError Number: 1");
}

TEST_F(PathHelpers, RecordsAreFoundExactlyAndTheLastTakesARemovedPlace)
{
    addRecord("/t/a.gpx");
    addRecord("/t/b.gpx");
    addRecord("/t/c.gpx");
    EXPECT_EQ(FindLayerIndex("/t/b.gpx"), 1);
    EXPECT_EQ(FindLayerIndex("/t/B.gpx"), -1);
    RemoveLayerRecord("/t/a.gpx");
    EXPECT_EQ(LayerCount, 2);
    EXPECT_EQ(Layers[0].Path, "/t/c.gpx");
    EXPECT_EQ(Layers[1].Path, "/t/b.gpx");
    RemoveLayerRecord("/t/b.gpx");
    EXPECT_EQ(LayerCount, 1);
    RemoveLayerRecord("/t/none.gpx");
    EXPECT_EQ(LayerCount, 1);
}

class TrackWindowForm : public forms::Form {
public:
    TrackWindowForm() : Form("frmTrack") { }
    forms::Label lblPath{this, "lblPath"};
    forms::Label lblName{this, "lblName"};
};

TEST_F(PathHelpers, WindowsAreHeldByPathAndAClosedOneIsNeverReused)
{
    std::vector<TrackWindowForm*> windows;
    // More than the hundred slots a fixed table would have wrapped over.
    for (int i = 0; i < 120; ++i) {
        windows.push_back(forms::NewForm<TrackWindowForm>());
        AddTrackWindow("/t/" + std::to_string(i) + ".gpx", windows.back());
    }
    EXPECT_EQ(TrackWindowCount(), 120);
    EXPECT_EQ(TrackWindows[static_cast<size_t>(FindTrackWindow("/t/5.gpx"))].window.get(), windows[5]);
    EXPECT_EQ(TrackWindows[static_cast<size_t>(FindTrackWindow("/t/119.gpx"))].window.get(), windows[119]);

    forms::Unload(*windows[5]);
    EXPECT_EQ(FindTrackWindow("/t/5.gpx"), -1) << "a closed window is not found";
    EXPECT_EQ(TrackWindowCount(), 119);

    RemoveTrackWindow("/t/0.gpx");
    EXPECT_EQ(FindTrackWindow("/t/0.gpx"), -1);
    EXPECT_EQ(TrackWindowCount(), 118);

    MoveTrackWindows("/t/7.gpx", "/t/renamed.kml");
    const int moved = FindTrackWindow("/t/renamed.kml");
    ASSERT_NE(moved, -1);
    EXPECT_EQ(FindTrackWindow("/t/7.gpx"), -1);
    EXPECT_EQ(windows[7]->Caption(), "/t/renamed.kml");
    EXPECT_EQ(windows[7]->lblPath.Caption(), "/t/renamed.kml");
    EXPECT_EQ(windows[7]->lblName.Caption(), "renamed");
}

} // namespace
