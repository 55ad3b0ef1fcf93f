#include "terrakit/core/event_firing.h"

#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/events.h"

#include "tests/support/control_host.h"

using namespace terrakit;

namespace {

// Every firing function's arguments must match its event's parameters, or the control refuses
// to fire it: one call each, and every one must arrive.
TEST(EventFiring, EachFunctionFiresItsEventWithTheEventsKinds)
{
    shelltest::ControlHost host;
    FireUpdateStatusBar("--- step");
    FireReturnLayerProp("n", "d", "a", "e", "l", "lt", "", "k");
    FireRequestWPDialog(1, 2, 3, 12, WaypointTexts{"wp"}, "/data/a.gpx");
    FireReturnTracks(TrackSummary{"track", 10.0, 3});
    FireUpdateTileSet(7);
    FireRequestPopup(1, "/data/a.gpx", "caption", 0, 0);
    FireSetViewMode(true);
    FireReturnMinMax(ValueRanges{});
    FireReturnMakeNetworkMessage("Reducing graph", 0.5);
    auto fired = host.sink.take();
    std::vector<int> ids;
    for (const auto& f : fired)
        ids.push_back(f.id);
    std::vector<int> expected = {1, 11, 21, 49, 5, 6, 26, 37, 38};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(std::get<std::string>(fired[3].args[4]), ""); // returnTracks' time text
}

TEST(EventFiring, NetworkMessagesFromTheManagerThreadArriveInOrderOnTheUiThread)
{
    shelltest::ControlHost host;
    std::thread([] {
        for (int i = 0; i < 5; ++i)
            FireReturnMakeNetworkMessage("status " + std::to_string(i), i);
    }).join();
    EXPECT_TRUE(host.sink.take().empty()); // nothing fires off the UI thread
    win::PumpMessages();
    auto fired = host.sink.take();
    ASSERT_EQ(fired.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(fired[i].onUiThread);
        EXPECT_EQ(std::get<std::string>(fired[i].args[0]), "status " + std::to_string(i));
    }
}

} // namespace
