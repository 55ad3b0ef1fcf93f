// Finding and removing loaded-file records by path.
#include "app/shell/app_records.h"

#include <gtest/gtest.h>

namespace {

using namespace mapwright;

// Runs lookup and removal by path against the shared Layers table and LayerCount, which the
// fixture sets to zero around each test so that records left by one test do not count in the next.
class LayerRecords : public testing::Test {
protected:
    void SetUp() override
    {
        DimensionApplicationTables();
        LayerCount = 0;
    }
    void TearDown() override { LayerCount = 0; }
    static void addRecord(const std::string& path)
    {
        Layers[static_cast<size_t>(LayerCount)].Path = path;
        ++LayerCount;
    }
};

TEST_F(LayerRecords, RecordsAreFoundExactlyAndTheLastTakesARemovedPlace)
{
    addRecord("/t/a.gpx");
    addRecord("/t/b.gpx");
    addRecord("/t/c.gpx");
    EXPECT_EQ(FindLayerIndex("/t/b.gpx"), 1);
    EXPECT_EQ(FindLayerIndex("/t/B.gpx"), -1);
    // With three records, index 2 moves into the freed index 0 and index 1 stays, so an index held
    // across a removal can go stale.
    RemoveLayerRecord("/t/a.gpx");
    EXPECT_EQ(LayerCount, 2);
    EXPECT_EQ(Layers[0].Path, "/t/c.gpx");
    EXPECT_EQ(Layers[1].Path, "/t/b.gpx");
    RemoveLayerRecord("/t/b.gpx");
    EXPECT_EQ(LayerCount, 1);
    RemoveLayerRecord("/t/none.gpx");
    EXPECT_EQ(LayerCount, 1);
}

} // namespace
