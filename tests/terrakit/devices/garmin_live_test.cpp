/*
 * Runs the live-position loop against a scripted receiver and checks the events, the progress
 * value and the recorded track that come out. A test queues packets with script() and calls
 * GarminLivePosition, which blocks until the stop flag or a failure ends it. An accepted fix asks
 * for a repaint, the installed hook answers with reportLivePosition(), and that puts a ReturnLive
 * event in the sink. Flags, port paths, hook, liveState and liveTrack are globals, so SetUp resets
 * them or swaps them for the test's own before each case.
 */
#include "terrakit/devices/garmin_live.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/geodesy.h"

#include "tests/support/recording_sink.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"

namespace terrakit {
namespace {

using testing::FakeGarminReceiver;
using Bytes = std::vector<uint8_t>;

// These digits fall short of pi by about 9e-11. At 40.102 degrees that is a shift of some 1.1e-9,
// just over the 1e-9 tolerance in the recording test, so adding digits here can tip that check.
constexpr double kTestPi = 3.1415926535;

// Builds a 64-byte position report, with the angles in radians. Bytes not written stay zero. The
// doubles at 26 and 34 and the floats at 46 and 54 are unaligned, hence memcpy instead of a cast
// pointer.
Bytes pvt(double latDegrees, double lonDegrees, float epe = 3.5f)
{
    Bytes r(64, 0);
    const float alt = 1200.0f, msl = -18.0f, vn = 1.25f;
    std::memcpy(&r[0], &alt, 4);
    std::memcpy(&r[4], &epe, 4);
    r[16] = 3;
    const double lat = latDegrees * kTestPi / 180.0, lon = lonDegrees * kTestPi / 180.0;
    std::memcpy(&r[26], &lat, 8);
    std::memcpy(&r[34], &lon, 8);
    std::memcpy(&r[46], &vn, 4);
    std::memcpy(&r[54], &msl, 4);
    return r;
}

// The repaint the loop asks for after each accepted fix doubles as the host's poll.
int reportsOnRepaint = 0;
void reportOnRepaint(uint8_t)
{
    // Counts the call whether or not the report succeeds, so the total is the number of repaints,
    // not of events.
    ++reportsOnRepaint;
    reportLivePosition();
}

class GarminLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        gpsJob.livePositionActive = false;
        setGarminSerialTimeouts(testing::patientTimeouts());
        savedPaths_ = serial::serialPortPaths();
        serial::setSerialPortPaths({unit.path()});
        savedHook_ = installRepaintHook({reportOnRepaint, nullptr});
        reportsOnRepaint = 0;
        // The painter in the recording test reads liveTrack under sceneLock alone, so replacing
        // the track takes that lock as well as liveTrackLock.
        EngineGuard live(liveTrackLock);
        EngineGuard scene(sceneLock);
        liveState = LiveState{};
        liveTrack = Track{};
    }
    void TearDown() override
    {
        // Comes first because the script's last step may set gpsAbort; clearing the flag before
        // the unit has ended could leave it set for the next test. A test may already have called
        // finish() itself.
        unit.finish();
        installRepaintHook(savedHook_);
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
        jobFlags.gpsAbort = false;
        gpsJob.livePositionActive = false;
    }
    RepaintHook savedHook_;
    // Starts position reports, sends the records, then stops the loop and takes the stop command.
    void script(const std::vector<std::pair<uint8_t, Bytes>>& packets, bool stop = true)
    {
        unit.expect(10);
        for (const auto& [id, data] : packets)
            unit.send(id, data);
        // As a script step, the stop keeps its place after the records. Pass false when the loop
        // is expected to end by itself.
        if (stop)
            unit.then([] { jobFlags.gpsAbort = true; });
        unit.start();
    }
    std::vector<terrakit::EngineEvent> liveEvents() const
    {
        std::vector<terrakit::EngineEvent> out;
        for (const auto& e : sink.events) {
            if (e.id == EventId::ReturnLive)
                out.push_back(e);
        }
        return out;
    }

    testing_support::RecordingSink sink;
    FakeGarminReceiver unit;

private:
    std::vector<std::string> savedPaths_;
};

TEST_F(GarminLive, ReportsTheFixesOfAStream)
{
    // Seven packets hold three usable fixes. The 114 records carry no position, the point a hair
    // from 0/0 is not reported, and the 40-byte report ends inside the longitude, which takes
    // bytes 34 to 41.
    script({{114, Bytes(10, 0)}, {51, pvt(-33.9, -70.6)}, {51, pvt(0.00001, -0.00002)}, {114, Bytes(10, 0)},
        {51, pvt(45.5, 9.2, 7.0f)}, {52, pvt(46.0, 9.3, 7.0f)}, {51, Bytes(40, 0)}});
    EXPECT_EQ(GarminLivePosition(1, false), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    // The stop command is the last thing sent, so the unit has to finish before its received list
    // is read.
    unit.finish();
    EXPECT_EQ(unit.receivedIds().front(), 10);
    EXPECT_EQ(unit.received.front().data, (Bytes{49, 0}));
    EXPECT_EQ(unit.received.back().data, (Bytes{50, 0}));

    struct Want {
        double lat, lon;
        float epe;
    };
    // The usable fixes (a whole report is one whatever id it comes with; one too short holds
    // none), then the last one again from the repaint after the stop.
    const Want wants[] = {{-33.9, -70.6, 3.5f}, {45.5, 9.2, 7.0f}, {46.0, 9.3, 7.0f}, {46.0, 9.3, 7.0f}};
    std::vector<terrakit::EngineEvent> events = liveEvents();
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& args = events[i].args;
        ASSERT_EQ(args.size(), 13u);
        double lat = 0, lon = 0;
        utmToWgs84LatLon(std::get<double>(args[0]), std::get<double>(args[1]), std::get<int16_t>(args[2]), lat, lon);
        EXPECT_NEAR(lat, wants[i].lat, 1e-6) << i;
        EXPECT_NEAR(lon, wants[i].lon, 1e-6) << i;
        // The altitude and the record's last float are added: 1200 + (-18) = 1182.
        EXPECT_FLOAT_EQ(std::get<float>(args[3]), 1182.0f);
        EXPECT_EQ(std::get<int16_t>(args[4]), 3);
        EXPECT_FLOAT_EQ(std::get<float>(args[5]), wants[i].epe);
        EXPECT_FLOAT_EQ(std::get<float>(args[9]), 1.25f);
        EXPECT_EQ(std::get<std::string>(args[11]), "");
        EXPECT_EQ(std::get<int16_t>(args[12]), -1);
    }
    EXPECT_EQ(reportsOnRepaint, 4); // three fixes and the last repaint after the stop
    // The second argument was false, so fixes are reported but none is recorded.
    EXPECT_TRUE(liveTrack.list.points.empty());
}

TEST_F(GarminLive, SixUnusableRecordsInARowEndTheLoop)
{
    script({{114, Bytes(10, 0)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)},
               {51, pvt(10, 10)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)}, {114, Bytes(10, 0)},
               {114, Bytes(10, 0)}, {114, Bytes(10, 0)}},
        false);
    EXPECT_EQ(GarminLivePosition(1, false), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoRecords);
    EXPECT_FALSE(gpsJob.livePositionActive);
    // The one event shows that five unusable records in a row are tolerated, since the fix after
    // them still gets through. It also shows that this ending, unlike a stop, brings no closing
    // report.
    EXPECT_EQ(liveEvents().size(), 1u);
}

// If the short 99 packet counted as unusable it would be the sixth in a row, and if it were
// skipped the next 114 would be. Either way the loop would end before the whole report, and the
// single event expected below would be absent.
TEST_F(GarminLive, AnyOtherPacketIsTakenAsAReportAndStartsTheCountAgain)
{
    const std::vector<std::pair<uint8_t, Bytes>> fiveSatelliteRecords(5, {114, Bytes(10, 0)});
    std::vector<std::pair<uint8_t, Bytes>> packets = fiveSatelliteRecords;
    packets.push_back({99, Bytes(10, 0)}); // too short to hold a position, but no failure
    packets.insert(packets.end(), fiveSatelliteRecords.begin(), fiveSatelliteRecords.end());
    packets.push_back({99, pvt(20.0, 30.0)}); // a whole report under another id
    packets.insert(packets.end(), fiveSatelliteRecords.begin(), fiveSatelliteRecords.end());
    packets.push_back({114, Bytes(10, 0)});
    script(packets, false);
    EXPECT_EQ(GarminLivePosition(1, false), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoRecords);
    const std::vector<terrakit::EngineEvent> events = liveEvents();
    ASSERT_EQ(events.size(), 1u);
    double lat = 0, lon = 0;
    const auto& args = events[0].args;
    utmToWgs84LatLon(std::get<double>(args[0]), std::get<double>(args[1]), std::get<int16_t>(args[2]), lat, lon);
    EXPECT_NEAR(lat, 20.0, 1e-6);
    EXPECT_NEAR(lon, 30.0, 1e-6);
}

TEST_F(GarminLive, RecordingGrowsTheLiveTrackByDoubling)
{
    std::vector<std::pair<uint8_t, Bytes>> fixes;
    // 1021 is the first count that needs the larger buffer: 1020 fixes still fit a capacity of
    // 1024, as the next test checks, and one more doubles it to 2048.
    for (int i = 0; i < 1021; ++i)
        fixes.push_back({51, pvt(40.0 + i * 1e-4, -105.0)});
    script(fixes);
    // A painter drawing the live track the whole time, as the map does, under sceneLock only.
    std::atomic<bool> stopPainting{false};
    std::atomic<int> frames{0};
    // Walks the points while the loop appends to them. Growth moves the vector's storage, so the
    // loop must hold sceneLock when it changes the list, or this iteration would read freed
    // memory.
    std::thread painter([&] {
        while (!stopPainting) {
            EngineGuard scene(sceneLock);
            double sum = 0;
            for (const TrackPoint& p : liveTrack.list.points)
                sum += p.lat;
            // True for an empty track too, as the sum is then 0, so each pass counts as a frame.
            if (sum >= 0)
                ++frames;
        }
    });
    // EXPECT rather than ASSERT: an early return would destroy the painter while still joinable,
    // which terminates the program.
    EXPECT_EQ(GarminLivePosition(1, true), 0);
    stopPainting = true;
    painter.join();
    EXPECT_GT(frames.load(), 0);
    EngineGuard live(liveTrackLock);
    EXPECT_EQ(liveState.liveTrackCount, 1021);
    EXPECT_EQ(liveState.liveTrackCapacity, 2048);
    EXPECT_GE(liveTrack.list.points.capacity(), 2048u);
    EXPECT_EQ(liveTrack.list.count(), 1021);
    EXPECT_EQ(liveState.liveTrackRecording, 1);
    // The last fix has i = 1020, so its latitude is 40 + 1020 * 0.0001 = 40.102.
    EXPECT_NEAR(liveTrack.list.points.back().lat, 40.102, 1e-9);
}

TEST_F(GarminLive, CapacityHoldsAtTheThousandTwentiethFix)
{
    // All fixes are the same point, and all 1020 are still counted: repeated positions are not
    // dropped.
    std::vector<std::pair<uint8_t, Bytes>> fixes(1020, {51, pvt(40.0, -105.0)});
    script(fixes);
    EXPECT_EQ(GarminLivePosition(1, true), 0);
    EngineGuard live(liveTrackLock);
    EXPECT_EQ(liveState.liveTrackCount, 1020);
    EXPECT_EQ(liveState.liveTrackCapacity, 1024);
}

// The loop never runs here. Between the two polls just liveNumSats changes, so that field, not
// livePositionActive, decides whether there is something to report.
TEST_F(GarminLive, PollWithoutALoop)
{
    EXPECT_EQ(reportLivePosition(), -1);
    EXPECT_TRUE(liveEvents().empty());
    {
        EngineGuard live(liveTrackLock);
        liveState.liveNumSats = 0;
    }
    EXPECT_EQ(reportLivePosition(), 0);
    EXPECT_EQ(liveEvents().size(), 1u);
}

TEST_F(GarminLive, NoLinkNoLoop)
{
    // The return value is -1 here as it is when records run out; xferProgress is what tells the
    // two failures apart.
    serial::setSerialPortPaths({unit.path() + "-missing"});
    EXPECT_EQ(GarminLivePosition(1, true), -1);
    EXPECT_EQ(xferProgress.load(), kXferNoLink);
}

} // namespace
} // namespace terrakit
