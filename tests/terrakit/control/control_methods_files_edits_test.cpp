// The point and waypoint methods driven through the dispatch interface: opening a waypoint's
// link, the waypoint dialog, areas, and the edit methods whose operations are not in the engine
// yet, which must say so rather than report a success.
#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/control/gps_jobs.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"

#include "tests/support/control_host.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// These number the events sent to the host, not the methods it calls: event 24 has nothing to do
// with method 24, which the waypoint tests call below.
constexpr com::DISPID kUpdateLayer = 3, kUpdateLayerP2 = 24;

// Drives the edit methods by dispatch number on one layer built in memory, with a single track of
// four points. A test reads the method's answer, then the layer list and selection it changed, and
// last the events and addresses that reached the host.
class EditMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        // Held to the end of SetUp, so the layer is complete before another thread that takes the
        // lock can see it.
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = path_;
        layer.tracks.resize(1);
        initTrack(layer.tracks[0]);
        // A square of 100 m sides.
        for (auto [e, n] : {std::pair{500000.0, 0.0}, {500100.0, 0.0}, {500100.0, 100.0}, {500000.0, 100.0}}) {
            TrackPoint p{};
            p.easting = e;
            p.northing = n;
            p.zone = 32;
            p.ele = -1;
            p.time = -1;
            layer.tracks[0].list.points.push_back(p);
        }
        layers.push_back(std::move(layer));
    }
    void TearDown() override
    {
        freeAllLayers();
        layers.clear();
        // The selection is shared by the whole process, so what a test leaves pending or selected
        // is cleared for the next one.
        selection.pendingWaypointTime = -1;
        clearPointSelection();
        closeLogFile();
    }

    // Appends to the first layer, so the newest waypoint's number is numWaypoints() - 1.
    void addWaypointWithLink(const std::string& link)
    {
        EngineGuard lock(sceneLock);
        Waypoint w;
        initWaypoint(w);
        w.name = "w";
        w.url = link;
        w.position.easting = 500000;
        w.position.zone = 32;
        layers[0].waypoints.push_back(w);
    }
    // The methods answer in different fields, so all of them are copied out before the variant is
    // released. A test reads the one its method fills.
    struct Answer {
        com::Kind kind;
        int16_t i2;
        int32_t i4;
        double r8;
    };
    Answer call(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK) << id;
        return {result->kind, result->i2, result->i4, result->r8};
    }
    std::string log() { return shelltest::readFile(dir_.file("Mapwright.log")); }

    const std::string path_ = "/data/square.gpx";
    shelltest::ScratchDir dir_;
    shelltest::ControlHost host;
};

TEST_F(EditMethods, AWaypointsLinkReachesTheHostOnlyAsAWebAddressOrAnImageFile)
{
    const std::string photo = dir_.file("summit photo.JPG");
    testing_support::writeFile(photo, "not really a jpeg, but a file");
    const std::string script = dir_.file("run.sh");
    testing_support::writeFile(script, "#!/bin/sh\n");
    struct Case {
        const char* name;
        std::string link;
        std::string opened; // "" when nothing may be opened
    };
    const Case cases[] = {
        {"http", "http://example.org/a", "http://example.org/a"},
        {"https", "HTTPS://example.org/b?q=1", "HTTPS://example.org/b?q=1"},
        {"an existing image file", photo, "file://" + dir_.path() + "/summit%20photo.JPG"},
        {"an image file that is not there", dir_.file("gone.jpg"), ""},
        {"an existing file that is no image", script, ""},
        {"a relative image path", "summit photo.JPG", ""},
        {"a file address", "file:///etc/passwd", ""},
        {"another scheme", "javascript:alert(1)", ""},
        {"a command", "xterm -e sh", ""},
        {"no link", "", ""},
    };
    // A negative number asks for the link of a waypoint, and minus 0 is the same as 0, which asks
    // for the dialog. A first waypoint is therefore put in front, so the cases start at number 1.
    addWaypointWithLink("waypoint 0 is never opened this way");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addWaypointWithLink(c.link);
        host.site.urls.clear();
        Bstr file(path_);
        // The waypoint just added is the last one: with two in the list the first case sends -1,
        // the next one -2.
        auto result = call(24, {file.arg(), Variant::fromI4(-(layers[0].numWaypoints() - 1))});
        // A refused link also answers 0, so only the list of opened addresses shows the
        // difference.
        EXPECT_EQ(result.i2, 0);
        EXPECT_EQ(host.site.urls, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    }
    EXPECT_TRUE(host.sink.take().empty()) << "opening a link shows no dialog";
}

TEST_F(EditMethods, WaypointDialogRequestsAndRefusals)
{
    addWaypointWithLink("http://example.org");
    // A value other than -1 is needed to see that opening the dialog resets it.
    selection.pendingWaypointTime = 1234;
    Bstr file(path_), missing("/data/none.gpx");
    EXPECT_EQ(call(24, {file.arg(), Variant::fromI4(0)}).i2, 0);
    auto fired = host.sink.take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::requestWPDialog));
    // The host reads the dialog's fields by position: name at 4, link at 8, file at 12.
    EXPECT_EQ(std::get<std::string>(fired[0].args[4]), "w");
    EXPECT_EQ(std::get<std::string>(fired[0].args[8]), "http://example.org");
    EXPECT_EQ(std::get<std::string>(fired[0].args[12]), path_);
    EXPECT_EQ(selection.pendingWaypointTime, -1) << "the dialog edits an existing waypoint";

    struct Case {
        const char* name;
        const Bstr* file;
        int32_t number;
    };
    // The layer has one waypoint, number 0, so both 1 and -1 point past the end. INT32_MIN has no
    // positive counterpart in 32 bits, so it must be refused without being negated.
    for (const Case& c : {Case{"file not loaded", &missing, 0}, Case{"waypoint past the end", &file, 1},
             Case{"link of a waypoint past the end", &file, -1}, Case{"most negative", &file, INT32_MIN}}) {
        EXPECT_EQ(call(24, {c.file->arg(), Variant::fromI4(c.number)}).i2, -1) << c.name;
    }
    EXPECT_TRUE(host.sink.take().empty());
    EXPECT_TRUE(host.site.urls.empty());
}

TEST_F(EditMethods, ComputeAreaOfATrackAndOfWhatIsNotThere)
{
    Bstr file(path_), missing("/data/none.gpx");
    struct Case {
        const char* name;
        const Bstr* file;
        int32_t track;
        double area;
    };
    // The side from the last point back to the first is implied, which gives 100 * 100 = 10000. A
    // missing track or file answers 0 as a double, with no error.
    for (const Case& c : {Case{"the square", &file, 0, 10000.0}, Case{"track past the end", &file, 1, 0.0},
             Case{"negative track", &file, -1, 0.0}, Case{"file not loaded", &missing, 0, 0.0}}) {
        auto result = call(60, {c.file->arg(), Variant::fromI4(c.track)});
        ASSERT_EQ(result.kind, com::Kind::R8);
        EXPECT_DOUBLE_EQ(result.r8, c.area) << c.name;
    }
}

TEST_F(EditMethods, GetTrackNeedsAFileName)
{
    Bstr empty(""), file(path_);
    EXPECT_EQ(call(12, {empty.arg(), Variant::fromI4(0)}).i2, -1);
    EXPECT_TRUE(host.sink.take().empty());
    EXPECT_EQ(call(12, {file.arg(), Variant::fromI4(0)}).i2, 0);
    auto fired = host.sink.take();
    // Every point is sent as its own event, so the square gives 1 + 4 + 1.
    EXPECT_EQ(fired.size(), 6u) << "the start marker, four points and the end marker";
}

TEST_F(EditMethods, DeletePointFlagsThePointAndOffersUndo)
{
    // Cleared first, so that finding it set below proves the deletion offered the undo.
    selection.undoAvailable = false;
    Bstr file(path_);
    EXPECT_EQ(call(52, {file.arg(), Variant::fromI4(0), Variant::fromI4(1)}).i2, 0);
    // The point is flagged and keeps its place, so the numbers of the points after it do not
    // shift.
    EXPECT_TRUE(layers[0].tracks[0].list.points[1].isDeleted());
    EXPECT_TRUE(selection.undoAvailable);
    EXPECT_EQ(call(52, {file.arg(), Variant::fromI4(0), Variant::fromI4(9)}).i2, -1);
}

TEST_F(EditMethods, AddWayPointAppendsAndCopyWaypointCopies)
{
    {
        // The lock is released at the end of this block, before any method is called.
        EngineGuard lock(sceneLock);
        Layer other;
        initLayer(other);
        other.path = "/data/other.gpx";
        layers.push_back(std::move(other));
    }
    Bstr file(path_), other("/data/other.gpx"), name("Hut"), empty("");
    auto added = call(59,
        {Variant::fromR8(500050), Variant::fromR8(50), Variant::fromR8(1200), Variant::fromI2(32), name.arg(),
            empty.arg(), empty.arg(), empty.arg(), empty.arg(), empty.arg(), empty.arg(), file.arg(),
            Variant::fromI4(-1)});
    EXPECT_EQ(added.i4, 0);
    ASSERT_EQ(layers[0].numWaypoints(), 1);
    EXPECT_EQ(layers[0].waypoints[0].name.view(), "Hut");
    // The source file comes first, then the target, then the waypoint's number in the source. The
    // copy lands in the second layer.
    EXPECT_EQ(call(54, {file.arg(), other.arg(), Variant::fromI4(0)}).i4, 0);
    ASSERT_EQ(layers[1].numWaypoints(), 1);
    EXPECT_EQ(layers[1].waypoints[0].name.view(), "Hut");
}

// addDLTracks hands the GPS thread the folder import with its age option.
TEST_F(EditMethods, AddDownloadedTracksStoresTheFolderImportJob)
{
    Bstr file(path_);
    EXPECT_EQ(call(111, {file.arg(), Variant::fromI2(1)}).i2, 0) << "addDLTracks";
    const GpsJobRequest job = currentGpsJob();
    EXPECT_EQ(job.job, kGpsJobImportFolder);
    // The number passed with the call comes back as the job's port.
    EXPECT_EQ(job.port, 1);
    EXPECT_EQ(job.path, path_);
    EXPECT_TRUE(job.mergeActive);
}

TEST_F(EditMethods, DeletingAWholeTrackFlagsEveryPointAndUndoBringsItBack)
{
    Bstr file(path_);
    // Both the mark and the waiting events are cleared, so what is seen after the deletion was
    // caused by it.
    layers[0].modified = 0;
    host.sink.take();
    // A negative number means a whole track rather than one point: -1 is the first track, and -2
    // further down is a second one, which this layer lacks.
    host.call(33, {file.arg(), Variant::fromI4(-1)});
    {
        const std::vector<TrackPoint>& points = layers[0].tracks[0].list.points;
        ASSERT_EQ(points.size(), 4u);
        for (const TrackPoint& p : points)
            EXPECT_TRUE(p.isDeleted());
    }
    // The host's list shows the new figures and closing offers to save.
    EXPECT_TRUE(layers[0].modified);
    std::vector<com::DISPID> layerEvents;
    // Only these two events are compared, so others may come between them, but each must arrive
    // once and in this order.
    for (const auto& f : host.sink.takeWithoutScale())
        if (f.id == kUpdateLayer || f.id == kUpdateLayerP2)
            layerEvents.push_back(f.id);
    EXPECT_EQ(layerEvents, (std::vector<com::DISPID>{kUpdateLayer, kUpdateLayerP2}));
    EXPECT_EQ(call(9, {}).i2, 0) << "undo";
    for (const TrackPoint& p : layers[0].tracks[0].list.points)
        EXPECT_FALSE(p.isDeleted());
    EXPECT_EQ(call(9, {}).i2, -1) << "one level of undo";

    // Starts again from an empty selection, so a count of 0 at the end means that neither bad
    // number selected anything.
    clearPointSelection();
    host.call(33, {file.arg(), Variant::fromI4(-2)});
    host.call(33, {file.arg(), Variant::fromI4(INT32_MIN)});
    EXPECT_EQ(selection.numSelected, 0) << "a track the file does not have";
}

} // namespace
