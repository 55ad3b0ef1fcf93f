// The race-tracking replay driven through the dispatch interface as the host's race window drives
// it: the event fetched on the race-tracking thread, then shown, hidden, found and cleared.
#include <gtest/gtest.h>

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/view_state.h"

#include "tests/terrakit/analysis/race_server_fixture.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Sends the commands of the replay method to a control whose race data comes from the fixture's
// server, and checks the layers, labels and view that change as a result. Commands that fetch
// answer at once and deliver their rows later as events from the worker thread, so InitThreads has
// to come first and the tests wait for the rows before looking at any state.
constexpr com::DISPID kSpotReplay = 114;

class ControlRace : public racetest::RaceServerTest {
protected:
    void TearDown() override
    {
        // The worker threads are stopped before the base class takes its part down, so none is
        // still at work on it.
        stopWorkerThreads();
        racetest::RaceServerTest::TearDown();
    }
    int16_t spotReplay(int16_t cmd, const std::string& text)
    {
        Bstr prefix(text);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kSpotReplay, {Variant::fromI2(cmd), prefix.arg()}, result.get()), com::S_OK);
        return result->i2;
    }
    // The pointer leads into the layers vector and is null when the positions layer does not
    // exist, so it is fetched anew after each command.
    const Layer* positions()
    {
        int index = findLayerByPath(kRacePositionsPath);
        return index < 0 ? nullptr : &layers[size_t(index)];
    }
    std::vector<std::string> markerNames()
    {
        std::vector<std::string> names;
        // A marker's name holds the rider's name, then " - " and more text; without that separator
        // the whole name is kept.
        if (const Layer* layer = positions())
            for (const Waypoint& marker : layer->waypoints)
                names.emplace_back(marker.name.view().substr(0, marker.name.view().find(" - ")));
        return names;
    }
    const Layer& rider(const std::string& name)
    {
        for (const Layer& layer : spotLayers)
            if (layer.name == name)
                return layer;
        // Gives the failure path a valid object to return a reference to.
        static const Layer none;
        ADD_FAILURE() << "no rider " << name;
        return none;
    }
};

TEST_F(ControlRace, EventLoadedOnTheRaceThreadThenShownHiddenFoundAndCleared)
{
    ASSERT_TRUE(InitThreads());
    testing_support::TempDir tracks;
    // The current folder is moved to an empty one so that a stray file written by the load would
    // be noticed.
    racetest::InFolder inTracks(tracks.path());

    EXPECT_EQ(spotReplay(1, "desert24"), 0);
    std::vector<std::string> racers = racerRowsUntilDone();
    ASSERT_EQ(racers.size(), 3u);
    EXPECT_EQ(racers[0].substr(0, 8), "Ann-Lee,");
    EXPECT_EQ(racers[1].substr(0, 4), "Bob,");
    EXPECT_EQ(racers[2], "done");
    EXPECT_TRUE(std::filesystem::is_empty(tracks.path())) << "nothing is written in the current folder";
    ASSERT_NE(positions(), nullptr);
    EXPECT_EQ(markerNames(), (std::vector<std::string>{"Ann-Lee", "Bob"}));

    // Hidden markers survive a purge of deleted points and come back on the second toggle.
    EXPECT_EQ(spotReplay(4, "Ann"), 0);
    EXPECT_EQ(markerNames(), std::vector<std::string>{"Bob"});
    EXPECT_EQ(rider("Ann-Lee").enabled, 0);
    purgeDeleted();
    EXPECT_EQ(spotReplay(4, "Ann"), 0);
    EXPECT_EQ(markerNames(), (std::vector<std::string>{"Ann-Lee", "Bob"}));
    EXPECT_EQ(rider("Ann-Lee").enabled, 1);

    EXPECT_EQ(spotReplay(2, ""), 0);
    EXPECT_EQ(positions()->enabled, 0);
    EXPECT_EQ(spotReplay(2, ""), 0);
    EXPECT_EQ(positions()->enabled, 1);

    int check = findGisLayer("CHECK.KML");
    ASSERT_GE(check, 0);
    EXPECT_EQ(spotReplay(5, ""), 0);
    EXPECT_EQ(gisLayers[size_t(check)].enabled, 0);

    // The flag is 1 after "whole names" and 0 after "initials", so take its meaning from these two
    // calls.
    EXPECT_EQ(spotReplay(6, "whole names"), 0);
    EXPECT_EQ(playbackLabels.spotRiderInitials, 1);
    EXPECT_EQ(spotReplay(6, "initials"), 0);
    EXPECT_EQ(playbackLabels.spotRiderInitials, 0);

    // Copied before the view is moved; index 1 is Bob, as the marker list above has established.
    const TrackPoint bob = positions()->waypoints[1].position;
    EXPECT_EQ(spotReplay(3, "Bob"), 0);
    EXPECT_NEAR(view.UTMposX, bob.easting, 0.01);
    EXPECT_NEAR(view.UTMposY, bob.northing, 0.01);

    // Set by hand so that the clearing command has something to switch off.
    playback.multiPlaySpotMode = true;
    EXPECT_EQ(spotReplay(-1, ""), 0);
    EXPECT_FALSE(playback.multiPlaySpotMode);
    EXPECT_EQ(positions(), nullptr);
    for (const Layer& overlay : gisLayers)
        EXPECT_EQ(overlay.spotFlag, 0) << overlay.path;
    EXPECT_EQ(spotLayers.size(), 2u) << "the riders stay until the next event";
    EXPECT_EQ(spotReplay(3, "Bob"), 0) << "nothing to find once cleared";
    // An unknown command answers 0 too, so the result does not tell whether anything was done.
    EXPECT_EQ(spotReplay(99, ""), 0);
}

TEST_F(ControlRace, EventListRowsArriveFromTheRaceThread)
{
    ASSERT_TRUE(InitThreads());
    EXPECT_EQ(spotReplay(0, "active"), 0);
    std::vector<std::string> rows;
    // Up to 600 rounds of 100 ms, about a minute. Messages must be pumped because the rows are
    // posted to this thread from the race thread.
    for (int tries = 0; tries < 600 && rows.empty(); ++tries) {
        win::PumpMessagesFor(100);
        rows = postedTexts(EventId::returnSPOTEventString);
    }
    EXPECT_EQ(rows, std::vector<std::string>{"Desert 24,desert24,2026-01-01\n"});
}

} // namespace
