// Moving the map to a kept place-search result.
#include "terrakit/view/search_result_view.h"

#include "terrakit/tiles/place_search.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

class SearchResultView : public testing::MapEngineTest {
protected:
    void TearDown() override
    {
        // The kept results outlive a test unless they are emptied here.
        placeSearchState = {};
        MapEngineTest::TearDown();
    }
};

TEST_F(SearchResultView, MovesToAKeptResultAndRefusesOthers)
{
    view.TileSet = kNoMapTileSet;
    placeSearchState.searchResultCount = 3;
    for (size_t i = 0; i < 3; ++i) {
        TrackPoint& p = placeSearchState.searchResultPositions[i];
        // The results lie 1000 metres apart, so only index 1 gives 441663.83 and a lookup that is
        // off by one shows.
        p.easting = 440663.83 + 1000.0 * static_cast<double>(i);
        p.northing = 3895278.84;
        p.zone = 12;
    }
    EXPECT_EQ(centreOnSearchResult(1), 0);
    EXPECT_NEAR(view.UTMposX, 441663.83, 1e-3);
    EXPECT_NEAR(view.UTMposY, 3895278.84, 1e-3);
    EXPECT_EQ(view.UTMzone, 12);
    // With three results the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(centreOnSearchResult(3), -1);
    EXPECT_EQ(centreOnSearchResult(-1), -1);
}

} // namespace
} // namespace terrakit
