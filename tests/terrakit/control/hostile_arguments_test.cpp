// Reals a host may pass that no setting can hold (not a number, infinite, far beyond any map)
// through the dispatch interface as a host calls it: each is refused or held to its range where it
// enters, and the frames drawn after it still come. Under UndefinedBehaviorSanitizer a value that
// reached an integer conversion ends the process.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/control/control_answers.h"
#include "tests/terrakit/control/engine_session.h"

using namespace terrakit;
using com::Variant;

namespace hostile_arguments_test {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHuge = 1e300;
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kHugeF = std::numeric_limits<float>::max();
constexpr int32_t kAllTileSets = -2; // every bit of a tile-set mask

Variant i2(int v) { return Variant::fromI2(static_cast<int16_t>(v)); }
Variant i4(int32_t v) { return Variant::fromI4(v); }
Variant r4(float v) { return Variant::fromR4(v); }
Variant r8(double v) { return Variant::fromR8(v); }

com::DISPID idOf(const char* method) { return dispatchMap().idOfName(method); }

struct HostileCall {
    const char* name;
    const char* method;
    std::vector<Variant> args;
    std::function<bool()> held; // true when the state is one a frame can be drawn from
};

bool finiteArrows() { return std::isfinite(overlaySettings.ArrowSize); }

bool finiteImage()
{
    const PaintInputs& p = paintInputs;
    return p.alphaBlendValue >= 0 && p.alphaBlendValue <= 1 && std::isfinite(p.imageBrightness) &&
        std::isfinite(p.imageContrast) && std::isfinite(p.imageSharpness);
}

bool zoomInRange() { return view.UTMzoom > 0 && view.UTMzoom <= 25000; }

std::vector<HostileCall> hostileCalls()
{
    return {
        {"arrow size NaN", "setArrowProps", {i2(90), r8(kNan), r8(40), i4(0)}, finiteArrows},
        {"arrow size infinite", "setArrowProps", {i2(90), r8(kInf), r8(40), i4(0)}, finiteArrows},
        {"arrow size beyond a float", "setArrowProps", {i2(90), r8(kHuge), r8(40), i4(0)}, finiteArrows},
        {"arrow size below a float", "setArrowProps", {i2(90), r8(-kHuge), r8(40), i4(0)}, finiteArrows},
        {"arrow interval NaN", "setArrowProps", {i2(90), r8(12), r8(kNan), i4(0)}, finiteArrows},
        {"arrow interval infinite", "setArrowProps", {i2(90), r8(12), r8(kInf), i4(0)}, finiteArrows},
        {"arrow interval minus infinite", "setArrowProps", {i2(90), r8(12), r8(-kInf), i4(0)}, finiteArrows},
        {"arrow interval beyond an integer", "setArrowProps", {i2(90), r8(12), r8(3e9), i4(0)}, finiteArrows},
        {"arrow interval below an integer", "setArrowProps", {i2(90), r8(12), r8(-3e9), i4(0)}, finiteArrows},
        {"blend NaN", "setImageProps", {i4(5), i4(9), r8(kNan), r8(1), r8(1), r8(1), r8(0)}, finiteImage},
        {"blend infinite", "setImageProps", {i4(5), i4(9), r8(kInf), r8(1), r8(1), r8(1), r8(0)}, finiteImage},
        {"blend below zero", "setImageProps", {i4(5), i4(9), r8(-kHuge), r8(1), r8(1), r8(1), r8(0)}, finiteImage},
        {"blend huge", "setImageProps", {i4(5), i4(9), r8(kHuge), r8(1), r8(1), r8(1), r8(0)}, finiteImage},
        {"brightness NaN", "setImageProps", {i4(5), i4(9), r8(0.5), r8(kNan), r8(1), r8(1), r8(0)}, finiteImage},
        {"brightness infinite", "setImageProps", {i4(5), i4(9), r8(0.5), r8(kInf), r8(1), r8(1), r8(0)}, finiteImage},
        {"brightness huge", "setImageProps", {i4(5), i4(9), r8(0.5), r8(kHuge), r8(1), r8(1), r8(0)}, finiteImage},
        {"brightness minus huge", "setImageProps", {i4(5), i4(9), r8(0.5), r8(-kHuge), r8(1), r8(1), r8(0)},
            finiteImage},
        {"contrast NaN", "setImageProps", {i4(5), i4(9), r8(0.5), r8(1), r8(kNan), r8(1), r8(0)}, finiteImage},
        {"contrast infinite", "setImageProps", {i4(5), i4(9), r8(0.5), r8(1), r8(-kInf), r8(1), r8(0)}, finiteImage},
        {"sharpness NaN", "setImageProps", {i4(5), i4(9), r8(0.5), r8(1), r8(1), r8(kNan), r8(kNan)}, finiteImage},
        {"tile sets beyond the catalogue", "setImageProps",
            {i4(1 << 20), i4(-1 << 20), r8(0.5), r8(1), r8(1), r8(1), r8(0)}, finiteImage},
        {"zoom NaN", "SetZoom", {r4(kNanF)}, zoomInRange},
        {"zoom infinite", "SetZoom", {r4(kInfF)}, zoomInRange},
        {"zoom minus infinite", "SetZoom", {r4(-kInfF)}, zoomInRange},
        {"zoom largest float", "SetZoom", {r4(kHugeF)}, zoomInRange},
        {"zoom far out", "SetZoom", {r4(1e12f)}, zoomInRange},
        {"zoom smallest float", "SetZoom", {r4(std::numeric_limits<float>::denorm_min())}, zoomInRange},
        {"zoom zero", "SetZoom", {r4(0)}, zoomInRange},
        {"zoom negative", "SetZoom", {r4(-3)}, zoomInRange},
    };
}

class HostileArguments : public engine_session::EngineSession {
protected:
    // A track on the map, so that its arrows, the blended tiles and the grid are drawn.
    void SetUp() override
    {
        EngineSession::SetUp();
        shelltest::Bstr ride(testing_support::sourcePath("tests/app/files/fixtures/boulder-loop.gpx"));
        ASSERT_EQ(callI2(idOf("addTrack"), {ride.arg(), i2(0), i2(0)}), 0);
        ASSERT_EQ(callI2(idOf("setMapPos"), {r8(0), r8(0), i2(0), ride.arg()}), 0);
    }

    void runTable(int16_t tileSet)
    {
        for (const HostileCall& c : hostileCalls()) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(host.call(idOf("setTileSet"), {i2(tileSet), i2(1)}), com::S_OK);
            ASSERT_EQ(host.call(idOf(c.method), c.args), com::S_OK);
            {
                EngineGuard lock(sceneLock);
                EXPECT_TRUE(c.held());
            }
            EXPECT_EQ(callI2(idOf("forcepaint"), {Variant::fromBool(true)}), 0) << "the frame after the call is drawn";
        }
    }
};

TEST_F(HostileArguments, SettersHoldTheirRealsToWhatAFrameCanBeDrawnFrom) { runTable(3); }

TEST_F(HostileArguments, TheBlendedMapAndTheMapWithoutTilesTakeThemToo)
{
    runTable(37);
    runTable(36);
}

TEST(HostileArgumentsBeforeStart, ABoxDownloadBeforeTheEngineStartsIsAnswered)
{
    shelltest::ControlHost host;
    struct Masks {
        const char* name;
        int32_t first, second;
        int16_t elevation;
    } const rows[] = {
        {"no tile set", 0, 0, 0},
        {"every tile set", kAllTileSets, kAllTileSets, 1},
        {"elevation only", 0, 0, 1},
        {"the first set", 1, 0, 0},
    };
    for (const Masks& row : rows) {
        SCOPED_TRACE(row.name);
        com::ScopedVariant result;
        ASSERT_EQ(host.call(idOf("startBoxDownload"), {i4(row.first), i4(row.second), i4(0), i2(row.elevation)},
                      result.get()),
            com::S_OK);
        EXPECT_GE(result->i4, 0);
    }
    // The box ended and its requests dropped, as a host's cancel leaves them.
    ASSERT_EQ(host.call(idOf("startBoxDownload"), {i4(-1), i4(-1), i4(0), i2(0)}), com::S_OK);
    clearQueue(true);
    host.close();
}

} // namespace hostile_arguments_test
