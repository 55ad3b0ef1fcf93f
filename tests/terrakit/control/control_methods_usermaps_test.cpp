// The user-map methods called through the dispatch interface as the host's user-map window calls
// them: adding a picture once, its calibration points and their fit, reset, remove.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/view/user_maps.h"

#include "tests/support/control_host.h"

namespace terrakit {
namespace {

using com::Variant;

// No such file is created in this test; the path serves as the key under which the map is added
// and found.
constexpr const char* kPlan = "/maps/park-plan.png";

class UserMapMethods : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The user maps are global and would otherwise still be there for the next test.
        EngineGuard lock(sceneLock);
        clearUserMaps();
    }
    // The last argument selects the action. As used below, 1 adds the picture, 0 changes the alpha
    // and enabled values of a known one, 4 resets its calibration and 5 removes it.
    int16_t addUserMap(const char* path, int16_t alpha, int16_t enabled, int16_t command)
    {
        shelltest::Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName("addUserMap"),
                      {file.arg(), Variant::fromI2(alpha), Variant::fromI2(enabled), Variant::fromI2(0),
                          Variant::fromI2(command)},
                      result.get()),
            com::S_OK);
        return result->i2;
    }
    // Ties pixel (x, y) of the picture to a latitude and longitude as calibration point 0, 1 or 2.
    int16_t setPoint(const char* path, int16_t x, int16_t y, double lat, double lon, int16_t number)
    {
        shelltest::Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName("setCalibrationPoint"),
                      {file.arg(), Variant::fromI2(x), Variant::fromI2(y), Variant::fromR8(lat), Variant::fromR8(lon),
                          Variant::fromI2(number)},
                      result.get()),
            com::S_OK);
        return result->i2;
    }
    shelltest::ControlHost host;
};

TEST_F(UserMapMethods, AddCalibrateResetAndRemove)
{
    EXPECT_EQ(addUserMap(kPlan, 180, 1, 1), 0);
    // The second add answers -2 and shows exactly one message box; the count is asserted before
    // the box is read.
    EXPECT_EQ(addUserMap(kPlan, 180, 1, 1), -2);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Image has already been added to the user map library.");
    EXPECT_EQ(addUserMap("/maps/other.png", 180, 1, 2), -1) << "an unknown map";

    // The map was added with alpha 180 and enabled 1, so both values must change.
    EXPECT_EQ(addUserMap(kPlan, 90, 0, 0), 0);
    {
        EngineGuard lock(sceneLock);
        ASSERT_NE(findUserMap(kPlan), nullptr);
        EXPECT_EQ(findUserMap(kPlan)->alpha, 90);
        EXPECT_EQ(findUserMap(kPlan)->enabled, 0);
    }

    EXPECT_EQ(setPoint(kPlan, 0, 0, 32.01, -111.01, 0), 0);
    EXPECT_EQ(setPoint(kPlan, 1000, 0, 32.01, -111.0, 1), 0);
    // From pixel (0, 0), the other two points lie 1000 to the right and 800 down, so both
    // directions of the picture are fixed.
    EXPECT_EQ(setPoint(kPlan, 0, 800, 32.0, -111.01, 2), 0) << "three points that span the picture";
    // Moving point 2 to (500, 0) puts all three on the row y = 0, which says nothing about the
    // picture's vertical direction, so no fit exists.
    EXPECT_EQ(setPoint(kPlan, 500, 0, 32.01, -111.005, 2), -1) << "three points on one line";
    EXPECT_EQ(setPoint(kPlan, 0, 0, 32.0, -111.0, 3), -1) << "only points 0 to 2";
    EXPECT_EQ(setPoint("/maps/other.png", 0, 0, 32.0, -111.0, 0), -1);

    // Drops the events of the earlier calls, so that only those of the reset are counted.
    host.sink.take();
    EXPECT_EQ(addUserMap(kPlan, 90, 1, 4), 0);
    std::vector<int32_t> points;
    for (const auto& f : host.sink.take())
        if (static_cast<EventId>(f.id) == EventId::returnCalibrationPoint)
            points.push_back(static_cast<int32_t>(f.args.size()));
    EXPECT_EQ(points.size(), 3u) << "the reset sends the three points";

    EXPECT_EQ(addUserMap(kPlan, 90, 1, 5), 0);
    EXPECT_EQ(addUserMap(kPlan, 90, 1, 2), -1) << "removed";
}

} // namespace
} // namespace terrakit
