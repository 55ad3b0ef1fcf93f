// The place-search answer reader.
#include "terrakit/formats/search_results.h"

#include <gtest/gtest.h>

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

std::string searchAnswerFixture(const std::string& name)
{
    // The answers come from the fuzzing corpus, so a change to one of those files also changes
    // what is tested here.
    return testing_support::readFile(testing_support::sourcePath("tests/fuzz/corpus/search_results/" + name));
}

TEST(SearchResults, ThreePlacesGiveThreeWaypointsInAnswerOrder)
{
    Layer layer;
    ASSERT_EQ(ReadSearchResults(searchAnswerFixture("three-places.xml"), layer), 0);
    // The answer comes from memory and not from a file, so the layer carries this fixed label as
    // its path.
    EXPECT_EQ(layer.path, "nom convert xml");
    EXPECT_EQ(layer.numTracks(), 0);
    ASSERT_EQ(layer.numWaypoints(), 3);
    EXPECT_EQ(layer.waypoints[0].name.view(), "Flagstaff, Coconino County, Arizona, United States");
    EXPECT_EQ(layer.waypoints[1].name.view(), "Sydney & Surrounds, New South Wales, Australia");
    EXPECT_EQ(layer.waypoints[2].name.view(), "Gstaad, Bern, Schweiz");
    const TrackPoint& flagstaff = layer.waypoints[0].position;
    EXPECT_DOUBLE_EQ(flagstaff.lat, 35.1987522);
    EXPECT_DOUBLE_EQ(flagstaff.lon, -111.6518229);
    // Zones are 6 degrees wide and counted from -180: (-111.65 + 180) / 6 = 11.39, which falls in
    // the twelfth zone.
    EXPECT_EQ(flagstaff.zone, 12);
    // Reference: echo "35.1987522 -111.6518229" | cs2cs EPSG:4326 +to +proj=utm +zone=12 +datum=WGS84
    EXPECT_NEAR(flagstaff.easting, 440663.83, 0.5);
    EXPECT_NEAR(flagstaff.northing, 3895278.84, 0.5);
    EXPECT_EQ(layer.waypoints[1].position.zone, 56);
    // South of the equator the northing stays negative here; the usual 10,000,000 m offset is not
    // added.
    EXPECT_LT(layer.waypoints[1].position.northing, 0);
}

TEST(SearchResults, MissingAttributesAndLongNames)
{
    Layer layer;
    const std::string longName(400, 'n');
    // The first place has neither coordinates nor a name and still becomes a waypoint, with -1 for
    // both coordinates. The second has a name of 400 characters, which is cut to the capacity of
    // the text field.
    ASSERT_EQ(
        ReadSearchResults("<searchresults><place place_id=\"9\"></place><place lat=\"1\" lon=\"2\" display_name=\"" +
                longName + "\"></place></searchresults>",
            layer),
        0);
    ASSERT_EQ(layer.numWaypoints(), 2);
    EXPECT_EQ(layer.waypoints[0].position.lat, -1);
    EXPECT_EQ(layer.waypoints[0].position.lon, -1);
    EXPECT_TRUE(layer.waypoints[0].name.empty());
    EXPECT_EQ(layer.waypoints[1].name.size(), WaypointText::capacity());
}

TEST(SearchResults, ARejectedAttributeListFailsAndNoAnswerGivesNoPlaces)
{
    Layer layer;
    // A rejected attribute list fails the whole answer, while an answer without places, even an
    // empty text, is a success with none. The same layer is used throughout, so the zero counts
    // also show that nothing of the rejected answer stays in it.
    EXPECT_EQ(ReadSearchResults(searchAnswerFixture("rejected-attributes.xml"), layer), -1);
    EXPECT_EQ(ReadSearchResults("<searchresults/>", layer), 0);
    EXPECT_EQ(layer.numWaypoints(), 0);
    EXPECT_EQ(ReadSearchResults("", layer), 0);
    EXPECT_EQ(layer.numWaypoints(), 0);
}

TEST(SearchResults, NeverMorePlacesThanClosingTags)
{
    Layer layer;
    ASSERT_EQ(ReadSearchResults(searchAnswerFixture("nested-and-out-of-range.xml"), layer), 0);
    // countSearchPlaces is an upper bound on what the reader may add, also for nested places and
    // for positions out of range.
    EXPECT_LE(layer.numWaypoints(), countSearchPlaces(searchAnswerFixture("nested-and-out-of-range.xml")));
    // Only a closing tag counts: the self-closed place adds nothing, and the pair after it gives
    // the 1.
    EXPECT_EQ(countSearchPlaces("<place lat=\"1\"/><place></place>"), 1);
}

} // namespace
} // namespace terrakit
