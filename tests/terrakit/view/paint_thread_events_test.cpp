// Painting runs on worker threads too (the manager, GPS and replay threads): whatever it raises
// must reach the host on the UI thread, never from the painting thread itself.
#include <thread>

#include "platform/win/messages.h"

#include "terrakit/view/map_icons.h"
#include "terrakit/view/track_drawing.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using PaintThreadEventsTest = testing::MapEngineTest;

TEST_F(PaintThreadEventsTest, EventsRaisedWhilePaintingOffTheUiThreadArePosted)
{
    setTileSetFlags(-1, -1, false);
    view.TileSet = kNoMapTileSet;
    view.viewMode = ViewMode::Build3dFailed;
    std::thread([] { Paint(1); }).join();
    EXPECT_TRUE(events.events.empty()) << "nothing fires on the painting thread";
    EXPECT_EQ(view.viewMode, ViewMode::Map2d);
    win::PumpMessages();
    ASSERT_EQ(events.ids(), std::vector<EventId>{EventId::setViewMode});
}

} // namespace
} // namespace terrakit
