// Reals a host may pass that no setting can hold (not a number, infinite, far beyond any map)
// through the dispatch interface as a host calls it: each is refused or held to its range where it
// enters, and the frames drawn after it still come. Under UndefinedBehaviorSanitizer a value that
// reached an integer conversion ends the process.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/control/control_answers.h"
#include "tests/terrakit/control/engine_session.h"
#include "tests/terrakit/control/method_table.h"
#include "tests/terrakit/control/start_settings.h"

using namespace terrakit;
using com::Variant;

namespace hostile_arguments_test {

// The values come in two kinds: those that are no finite number, and finite ones too large for the
// type they may be converted to. 1e300 is a valid double but lies far beyond the largest float,
// about 3.4e38.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHuge = 1e300;
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kHugeF = std::numeric_limits<float>::max();
constexpr int32_t kAllTileSets = -2; // every bit of a tile-set mask

// Short names for the variants keep each row of the tables on a line or two. i2 narrows its int to
// 16 bits, so a row should stay within that range.
Variant i2(int v) { return Variant::fromI2(static_cast<int16_t>(v)); }
Variant i4(int32_t v) { return Variant::fromI4(v); }
Variant r4(float v) { return Variant::fromR4(v); }
Variant r8(double v) { return Variant::fromR8(v); }

// Looks the id up by name in the dispatch map, so the tables can name their methods and need no
// ids of their own.
com::DISPID idOf(const char* method) { return dispatchMap().idOfName(method); }

// One call with a bad value and the condition that must hold after it. The condition is a function
// because it reads the engine's state once the call has been made, not when the table is built.
struct HostileCall {
    const char* name;
    const char* method;
    std::vector<Variant> args;
    std::function<bool()> held; // true when the state is one a frame can be drawn from
};

bool finiteArrows() { return std::isfinite(overlaySettings.ArrowSize); }

// A NaN fails both comparisons, so the range check on the blend needs no isfinite. The other three
// have no range tested here and only have to be finite.
bool finiteImage()
{
    const PaintInputs& p = paintInputs;
    return p.alphaBlendValue >= 0 && p.alphaBlendValue <= 1 && std::isfinite(p.imageBrightness) &&
        std::isfinite(p.imageContrast) && std::isfinite(p.imageSharpness);
}

// Comparisons with NaN are false, so a zoom that is no number fails here as well.
bool zoomInRange() { return view.UTMzoom >= kMinZoom && view.UTMzoom <= kMaxZoom; }

// Most rows keep ordinary values and spoil one argument, so a failure points to that argument. The
// 3e9 in the interval rows is finite but above 2147483647, the largest 32-bit integer. Those rows
// test only the arrow size afterwards; a bad interval has to show in the call or in the frame
// drawn next.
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
        // The base class starts the engine session, which the calls below need.
        EngineSession::SetUp();
        shelltest::Bstr ride(testing_support::sourcePath("tests/app/files/fixtures/boulder-loop.gpx"));
        // An ASSERT here also keeps the test body from running: after a fatal failure in SetUp,
        // GoogleTest skips it.
        ASSERT_EQ(callI2(idOf("addTrack"), {ride.arg(), i2(0), i2(0)}), 0);
        ASSERT_EQ(callI2(idOf("setMapPos"), {r8(0), r8(0), i2(0), ride.arg()}), 0);
    }
    // The settings the calls held (or left at an extreme) go back to their start.
    void TearDown() override
    {
        EngineSession::TearDown();
        // The settings are globals and outlive the session, so without this the next test would
        // start from the extremes left here.
        terrakit_test::resetStartSettings();
    }

    // Goes through the table on one tile set: make the call, check the state, draw a frame.
    // Settings are not reset between rows, so a row also runs on top of what the earlier ones left
    // behind.
    void runTable(int16_t tileSet)
    {
        for (const HostileCall& c : hostileCalls()) {
            SCOPED_TRACE(c.name);
            // Set again for each row, so that every frame is asked for on the same tile set.
            ASSERT_EQ(host.call(idOf("setTileSet"), {i2(tileSet), i2(1)}), com::S_OK);
            // Holding or refusing a value is no dispatch error: the call still has to answer S_OK.
            ASSERT_EQ(host.call(idOf(c.method), c.args), com::S_OK);
            {
                // The lock covers only the check and is released before the frame is asked for,
                // since drawing uses the same scene.
                EngineGuard lock(sceneLock);
                EXPECT_TRUE(c.held());
            }
            EXPECT_EQ(callI2(idOf("forcepaint"), {Variant::fromBool(true)}), 0) << "the frame after the call is drawn";
        }
    }
};

TEST_F(HostileArguments, SettersHoldTheirRealsToWhatAFrameCanBeDrawnFrom) { runTable(3); }

// Runs the whole table twice more, because these maps take other ways through the drawing code
// than the first one.
TEST_F(HostileArguments, TheBlendedMapAndTheMapWithoutTilesTakeThemToo)
{
    runTable(37);
    runTable(36);
}

// An ordinary call of a method that takes a real: its arguments as a host gives them, each real
// then replaced in turn by the extremes. A method with a command gets a row for each command
// whose work reads the reals.
struct OrdinaryCall {
    const char* method;
    // Tells apart several rows of one method in a failure message; empty where the method has a
    // single row.
    const char* what;
    std::vector<method_table::Arg> args;
};

// `ride` is the loaded loop; `walk`, three points loaded beside it, stands in where a call looks
// up the elevation model all along a track, which the loop's two hours make slow.
std::vector<OrdinaryCall> ordinaryCalls(const std::string& ride, const std::string& walk)
{
    namespace mt = method_table;
    // Stands for a text argument that the call leaves empty.
    const mt::Arg none = mt::text("");
    return {
        {"SetZoom", "", {mt::r4(10)}},
        {"setMapPos", "a position", {mt::r8(476000), mt::r8(4428000), mt::i2(13), none}},
        {"getUTMPos", "", {mt::r8ref(), mt::r8ref(), mt::i2ref()}},
        {"setInitZoomAndTile", "", {mt::r8(10), mt::i2(3)}},
        {"showProfilePosition", "", {mt::text(ride), mt::i4(0), mt::r8(100)}},
        {"setZoomLimit", "", {mt::r8(0.36), mt::r8(0.5)}},
        {"doSnakes", "", {mt::text(ride), mt::i2(3), mt::r8(0.5), mt::r8(0.5), mt::r8(0.5)}},
        {"setTrackProps", "",
            {none, none, none, none, none, none, mt::text(ride), mt::i4(0), mt::r4(3), mt::i2(255), mt::i2(0),
                mt::i4(255)}},
        {"getSimStatus", "", {mt::r8ref(), mt::i4ref(), mt::i4ref(), mt::i4ref(), mt::r8ref()}},
        {"doSpline", "a uniform preview", {mt::text(ride), mt::i4(0), mt::i2(0), mt::i4(50), mt::r8(0.5)}},
        {"doSpline", "a simplification's preview", {mt::text(ride), mt::i4(0), mt::i2(4), mt::i4(50), mt::r8(0.5)}},
        {"doSpline", "the preview thrown away", {mt::text(ride), mt::i4(0), mt::i2(3), mt::i4(50), mt::r8(0.5)}},
        {"doMultiPlay", "", {mt::i2(1), mt::r8(1)}},
        {"setAlpha", "", {mt::i2(1), mt::r8(0.5)}},
        {"setImageProps", "", {mt::i4(5), mt::i4(9), mt::r8(0.5), mt::r8(1), mt::r8(1), mt::r8(1), mt::r8(0)}},
        {"addWayPoint", "",
            {mt::r8(476000), mt::r8(4428000), mt::r8(1600), mt::i2(13), mt::text("w"), none, none, none, none, none,
                none, mt::text(ride), mt::i4(-1)}},
        {"requestClimbingStats", "",
            {mt::text(walk), mt::i4(0), mt::i2(0), mt::r8(10), mt::r8(5), mt::r8(0), mt::r8(0), mt::i2(0), mt::i2(0)}},
        {"setWaypointTextDisp", "", {mt::i4(0), mt::r8(1)}},
        {"requestLapAnalysis", "fixed intervals",
            {mt::text(ride), mt::i4(0), mt::yes(false), none, mt::r8(1609), mt::r8(1609), mt::r8(0), mt::r8(0)}},
        {"requestLapAnalysis", "returns to the start",
            {mt::text(ride), mt::i4(1), mt::yes(false), none, mt::r8(1609), mt::r8(1609), mt::r8(0), mt::r8(0)}},
        {"requestLapAnalysis", "stops",
            {mt::text(ride), mt::i4(2), mt::yes(false), none, mt::r8(30), mt::r8(30), mt::r8(0), mt::r8(0)}},
        {"requestLapAnalysis", "peaks",
            {mt::text(ride), mt::i4(6), mt::yes(false), none, mt::r8(20), mt::r8(20), mt::r8(0), mt::r8(0)}},
        {"showTrackInterval", "", {mt::text(ride), mt::i4(0), mt::r8(0), mt::r8(1000), mt::r8(-1)}},
        {"findTrails", "",
            {none, none, none, none, mt::i4(0), mt::i4(0), mt::i4(0), mt::i4(0), mt::i4(0), mt::r8(1), mt::r8(1),
                mt::r8(1), mt::i4(0), mt::i4(0), mt::i4(0)}},
        {"set3dSettings", "",
            {mt::i4(100000), mt::r4(1), mt::yes(true), mt::i2(0), mt::r4(2), mt::yes(false), mt::yes(false), mt::i2(1),
                mt::r4(2), mt::i2(1), mt::i2(1)}},
        {"setShadeType", "", {mt::i4(1), mt::r8(80), mt::r8(0.36)}},
        {"setAthleteStats", "",
            {mt::text("me"), mt::r4(40), mt::i2(0), mt::r4(180), mt::r4(75), mt::i2(0), mt::text(ride), mt::r4(5),
                mt::r4(0), mt::i4(1200), mt::r4(50), mt::r4(190), mt::r4(0), mt::r4(0), none}},
        {"computeGOVSS", "", {mt::text(ride), mt::r8(0), none}},
        {"setCalibrationPoint", "", {mt::text(ride), mt::i2(0), mt::i2(0), mt::r8(40), mt::r8(-105), mt::i2(0)}},
        {"setGridProps", "", {mt::r8(1), mt::i2(255)}},
        {"attachPower", "", {mt::i2(0), mt::text(ride), none, mt::r8(0)}},
        {"cmdDebug", "arrows", {mt::i2(44), none, none, mt::r8(12), mt::r8(40)}},
        {"cmdDebug", "a simplified file", {mt::i2(922), mt::text(ride), none, mt::r8(5), mt::r8(0)}},
        {"cmdDebug", "noise marked", {mt::i2(923), mt::text(ride), none, mt::r8(1), mt::r8(0)}},
        {"cmdDebug", "noise marks cleared", {mt::i2(9231), none, none, mt::r8(0), mt::r8(0)}},
        {"cmdDebug", "segments interpolated", {mt::i2(2201), mt::text(ride), none, mt::r8(50), mt::r8(0)}},
        {"cmdDebug", "a server's tiles expired", {mt::i2(4013), none, none, mt::r8(0), mt::r8(0)}},
        {"cmdDebug", "track names", {mt::i2(10010), none, none, mt::r8(1), mt::r8(0)}},
        {"setArrowProps", "", {mt::i2(90), mt::r8(12), mt::r8(40), mt::i4(0)}},
        {"setRelief", "", {mt::i2(1), mt::i2(2), mt::r4(0.8), mt::i2(0), mt::i2(128), mt::r4(1)}},
        {"setElevTiles", "a range", {mt::i2(2), mt::i2(0), mt::i2(0), mt::r8ref(1500), mt::r8ref(3000)}},
        {"nimbo", "", {mt::i2(0), none, none, none, none, mt::i4(0), mt::r8(0)}},
    };
}

// A real passed by reference counts too, because the caller's value goes in with the call and can
// be as bad as one passed directly.
bool takesAReal(const com::MemberInfo& info)
{
    for (const com::Param& p : info.params)
        if (p.kind == com::Kind::R4 || p.kind == com::Kind::R8 || p.kind == com::Kind::RefR8)
            return true;
    return false;
}

// The largest and the smallest positive number of the parameter's kind, the most negative, and the
// three that are no finite number.
std::vector<double> extremesOf(com::Kind kind)
{
    // A float parameter gets the limits of float; the largest double would turn infinite on the
    // way and repeat a case already in the list. lowest() is used for the most negative number,
    // since min() is the smallest positive normal one.
    if (kind == com::Kind::R4)
        return {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::lowest(), kNan, kInf, -kInf};
    return {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::lowest(), kNan, kInf, -kInf};
}

// Every method of the name table that takes a real, with each real at each extreme in turn and a
// frame drawn after each call: the view keeps a zoom it can show and a centre that is a number,
// and the frame comes (under UndefinedBehaviorSanitizer a value that reached an integer
// conversion ends the process).
TEST_F(HostileArguments, EveryRealOfEveryMethodAtItsExtremesLeavesAViewAFrameIsDrawnFrom)
{
    // Both files are needed: the loop is already on the map from SetUp, and the short walk is
    // added here for the row that would be slow on the loop.
    const std::string ride = testing_support::sourcePath("tests/app/files/fixtures/boulder-loop.gpx");
    const std::string walk = testing_support::sourcePath("tests/terrakit/control/data/three-points-with-time.gpx");
    shelltest::Bstr walkArg(walk);
    ASSERT_EQ(callI2(idOf("addTrack"), {walkArg.arg(), i2(0), i2(0)}), 0);
    const std::vector<OrdinaryCall> calls = ordinaryCalls(ride, walk);
    // The loop runs over the dispatch map and not over the table of calls, so a method that gains
    // a real parameter is noticed even if nobody adds a row for it.
    for (const terrakit::DispatchMethod& m : dispatchMap().methods()) {
        if (m.reserved || !takesAReal(m.info))
            continue;
        SCOPED_TRACE(m.info.name);
        bool called = false;
        for (const OrdinaryCall& call : calls) {
            // The search goes on after a match, because a method may have several rows, one for
            // each command.
            if (m.info.name != call.method)
                continue;
            called = true;
            // Checked before the loop below, which uses the parameter's index for the row's
            // arguments as well.
            ASSERT_EQ(call.args.size(), m.info.params.size()) << call.what;
            for (size_t k = 0; k < m.info.params.size(); ++k) {
                const com::Kind kind = m.info.params[k].kind;
                if (kind != com::Kind::R4 && kind != com::Kind::R8 && kind != com::Kind::RefR8)
                    continue;
                // Each real takes six values, so a row with two reals makes 2 * 6 = 12 calls and
                // as many frames.
                for (double extreme : extremesOf(kind)) {
                    // The trace names the row, the parameter and the value. With this many calls
                    // from one line of code, a failure could not be placed without it.
                    std::ostringstream trace;
                    trace << call.what << ", " << m.info.params[k].name << " = " << extreme;
                    SCOPED_TRACE(trace.str());
                    // A fresh copy for each value, so that exactly one argument is at an extreme
                    // and the others stay ordinary.
                    std::vector<method_table::Arg> args = call.args;
                    // The value is kept as a double, which holds each of the float limits exactly.
                    args[k].number = extreme;
                    std::vector<com::DISPID> fired;
                    // Neither an answer nor the events in fired are checked: a method may refuse
                    // the value or hold it to a range. What counts is the view it leaves and the
                    // next frame.
                    method_table::callByName(host, call.method, args, fired);
                    {
                        EngineGuard lock(sceneLock);
                        // A NaN zoom fails these two comparisons too. The centre has no limits to
                        // compare with, so it is tested for being finite.
                        EXPECT_GE(view.UTMzoom, kMinZoom);
                        EXPECT_LE(view.UTMzoom, kMaxZoom);
                        EXPECT_TRUE(std::isfinite(view.UTMposX) && std::isfinite(view.UTMposY));
                    }
                    EXPECT_EQ(callI2(idOf("forcepaint"), {Variant::fromBool(true)}), 0)
                        << "the frame after the call is drawn";
                }
            }
        }
        // Fails for a method without a row in ordinaryCalls, so the table has to grow along with
        // the methods.
        EXPECT_TRUE(called) << "a method that takes a real needs its ordinary call in the table";
    }
}

// A plain test without the fixture, because here no engine session may have been started. The host
// exists, but nothing has set up a map before the download is asked for.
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
        // Only the sign is checked: the answer must not be negative, whatever number the masks
        // lead to.
        EXPECT_GE(result->i4, 0);
    }
    // The box ended and its requests dropped, as a host's cancel leaves them.
    ASSERT_EQ(host.call(idOf("startBoxDownload"), {i4(-1), i4(-1), i4(0), i2(0)}), com::S_OK);
    // The queue is global, so requests left in it would still be there for the tests that follow.
    clearQueue(true);
    host.close();
}

} // namespace hostile_arguments_test
