// Opening a large file and unloading it again, over and over, as a host does through the dispatch
// interface: what the engine holds afterwards does not grow with the cycles. Memory is counted as
// the bytes the allocator has handed out and not had back (the sanitizers' count where they
// replace the allocator, the C library's otherwise), not as resident pages.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "terrakit/control/dispatch_map.h"

#include "tests/support/live_heap.h"
#include "tests/terrakit/control/control_answers.h"
#include "tests/terrakit/control/engine_session.h"

namespace open_unload_memory_test {

using com::Variant;

constexpr int kPoints = 100000;
constexpr int kWarmUpCycles = 3, kCycles = 12;
// Far less than a point array kept once (a point is 72 bytes), or a few kilobytes kept a cycle.
constexpr size_t kAllowedGrowth = 64 * 1024;

// A receiver's track of kPoints points with elevation and time.
void writeTrack(const std::string& path)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<trk><name>long ride</name><trkseg>\n";
    char line[160];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(line, sizeof line,
            "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele><time>2021-09-12T%02d:%02d:%02dZ</time></trkpt>\n",
            40.0 + i * 1e-5, -105.0 + i * 1e-5, 1600.0 + i % 100, i / 3600 % 24, i / 60 % 60, i % 60);
        out << line;
    }
    out << "</trkseg></trk>\n</gpx>\n";
}

class OpenAndUnload : public engine_session::EngineSession { };

TEST_F(OpenAndUnload, RepeatedCyclesKeepNothing)
{
    const std::string path = dir.file("long-ride.gpx");
    writeTrack(path);
    shelltest::Bstr file(path);
    const com::DISPID addTrack = terrakit::dispatchMap().idOfName("addTrack");
    const com::DISPID removeTrack = terrakit::dispatchMap().idOfName("removeTrack");
    auto cycle = [&] {
        ASSERT_EQ(callI2(addTrack, {file.arg(), Variant::fromI2(1), Variant::fromI2(0)}), 0);
        ASSERT_EQ(callI2(removeTrack, {file.arg()}), 0);
        host.sink.take();
    };
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle();
    const size_t before = testing_support::liveHeapBytes();
    for (int i = 0; i < kCycles; ++i)
        cycle();
    const size_t after = testing_support::liveHeapBytes();
    EXPECT_LT(after > before ? after - before : 0, kAllowedGrowth)
        << (after - before) / kCycles << " bytes kept a cycle";
}

} // namespace open_unload_memory_test
