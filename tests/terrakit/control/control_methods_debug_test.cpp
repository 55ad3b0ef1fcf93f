// The maintenance commands called through the dispatch interface as the host's maintenance
// dialog calls them: display switches, layer repairs, the GPS-logger import through a stand-in
// converter, and the speed-zone check of a race folder.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"

#include "terrakit/analysis/penalty_report.h"
#include "terrakit/control/dispatch_map.h"
#include "terrakit/control/maintenance_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/overlay_state.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/analysis/race_course_fixture.h"

namespace terrakit {
namespace {

using com::Variant;
using testing::pointAt;
using testing::trackOf;

// No file is made at this path: the tests push the layer straight into the store, and the path
// only serves as the key by which the commands find it.
constexpr const char* kRidePath = "/tracks/ride.gpx";

// Runs the maintenance commands against engine state that is global to the process: the layer
// list, the settings, the port list and the display switches. Each test therefore starts with an
// empty layer list and its own temporary tracks folder, and TearDown puts the shared values back
// so that the next test does not inherit them.
class MaintenanceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values are saved before the next step overwrites the tracks folder; TearDown writes
        // them back.
        savedSettings_ = maintenanceSettings;
        savedTracksDir_ = mapSettings.defaultTracksDir;
        // Commands that create track files by default put them here, so the logger import below
        // writes its numbered files into the temporary folder.
        mapSettings.defaultTracksDir = dir.path();
        clearLayers();
    }
    void TearDown() override
    {
        clearLayers();
        maintenanceSettings = savedSettings_;
        mapSettings.defaultTracksDir = savedTracksDir_;
        // The port list is changed only by the derived import fixture, which has no TearDown of
        // its own, so it is reset here for both.
        serial::setSerialPortPaths(serial::defaultSerialPortPaths());
        waypointDisplay.showTrackNames = false;
    }
    // Both steps run under one hold of the scene lock, so no other thread that takes the lock sees
    // the list between them.
    static void clearLayers()
    {
        EngineGuard lock(sceneLock);
        freeAllLayers();
        layers.clear();
    }
    // Sends a command with its five arguments in fixed order and returns the answer, which comes
    // back as a double. The third argument is an unused string. For example, debug(922, path, 10)
    // sends 922, the path, an empty string, 10.0 and 0.0. What v1 means depends on the command: a
    // switch, a spacing, a point count or a port number.
    double debug(int16_t command, const std::string& file, double v1 = 0, double v2 = 0)
    {
        shelltest::Bstr name(file), unused("");
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName("cmdDebug"),
                      {Variant::fromI2(command), name.arg(), unused.arg(), Variant::fromR8(v1), Variant::fromR8(v2)},
                      result.get()),
            com::S_OK);
        return result->r8;
    }
    // A ride north from 32 N with times, heart rate and power.
    static Layer ride(const std::string& path)
    {
        Layer layer;
        initLayer(layer);
        layer.path = path;
        std::vector<TrackPoint> pts;
        for (int i = 0; i < 30; ++i) {
            // A step of 0.0005 degrees of latitude is about 55 m, so the 30 points cover 29 steps
            // or about 1.6 km, one point every 10 seconds.
            TrackPoint p = pointAt(32 + 0.0005 * i, -111, 1700000000 + 10 * i);
            p.hr = 140;
            p.power = 200;
            // Points with an odd index lie below zero, which gives the elevation repair something
            // to change; point 1 is the one checked later.
            p.ele = i % 2 ? -3 : 5;
            pts.push_back(p);
        }
        layer.tracks.push_back(trackOf(pts));
        layer.tracks[0].list.hasHr = layer.tracks[0].list.hasPower = 1;
        // 1700000000 falls on 2023-11-14 in UTC, so the layer's time and date agree with its first
        // point.
        layer.time = 1700000000;
        layer.date = "2023-11-14";
        return layer;
    }
    // Takes the layer by value and moves it into the list. The refresh comes after the push
    // because it has to work on the stored element, not on the argument.
    static void load(Layer layer)
    {
        EngineGuard lock(sceneLock);
        layers.push_back(std::move(layer));
        refreshLayer(layers.back());
    }
    static const Layer& loaded(size_t i) { return layers.at(i); }

    shelltest::ControlHost host;
    testing_support::TempDir dir;
    MaintenanceSettings savedSettings_;
    std::string savedTracksDir_;
};

// The switch follows COM's boolean values: -1 (VARIANT_TRUE) turns the names on, while 1, which
// C++ would count as true, turns them off.
TEST_F(MaintenanceCommands, TrackNamesFollowTheHostsTrueAndFalse)
{
    EXPECT_EQ(debug(10010, "", -1), 0);
    EXPECT_TRUE(waypointDisplay.showTrackNames);
    EXPECT_EQ(debug(10010, "", 1), 0);
    EXPECT_FALSE(waypointDisplay.showTrackNames);
    // The answer is the same 0 as for a command that worked, so callers cannot tell an unknown
    // number from a success.
    EXPECT_EQ(debug(31337, "", 1), 0) << "an unknown command does nothing";
}

// The repairs run one after another on the same layer, so each check builds on what the earlier
// commands left behind. Moving a command changes the values expected after it.
TEST_F(MaintenanceCommands, LayerRepairsAndTheirAnswers)
{
    load(ride(kRidePath));
    // Drops the events raised by loading, so those collected further down come from the commands
    // alone.
    host.sink.take();
    EXPECT_EQ(debug(202, kRidePath), 0);
    EXPECT_EQ(loaded(0).tracks[0].list.points[1].ele, 0) << "negative elevations become 0";
    EXPECT_EQ(debug(12, kRidePath), 0);
    // Point 3 starts at 1700000000 + 30; minus 25200 seconds that is 1699974830.
    EXPECT_EQ(loaded(0).tracks[0].list.points[3].time, 1700000030 - 7 * 3600) << "seven hours earlier";
    // Command 2 strips only the sensor data, so the shifted time must survive it. Command 1 below
    // also strips the times, together with the layer's date.
    EXPECT_EQ(debug(2, kRidePath), 0);
    EXPECT_EQ(loaded(0).tracks[0].list.points[3].time, 1700000030 - 7 * 3600) << "times stay";
    EXPECT_EQ(loaded(0).tracks[0].list.points[3].power, kNoPower);
    EXPECT_EQ(debug(1, kRidePath), 0);
    EXPECT_EQ(loaded(0).tracks[0].list.points[3].time, kNoTime);
    EXPECT_EQ(loaded(0).tracks[0].list.hasTime, 0);
    EXPECT_EQ(loaded(0).tracks[0].list.hasHr, 0);
    EXPECT_TRUE(loaded(0).date.empty());
    EXPECT_EQ(loaded(0).modified, 1);
    // The events of all four commands are drained at once, so this shows that the host was told to
    // update its list, not which command told it.
    bool refreshed = false;
    for (const auto& f : host.sink.take())
        refreshed |= static_cast<EventId>(f.id) == EventId::updateLayer;
    EXPECT_TRUE(refreshed);

    const size_t before = loaded(0).tracks[0].list.points.size();
    EXPECT_EQ(debug(2201, kRidePath, 10), 0);
    // About 1.6 km at 10 m spacing makes some 160 points, well over the 120 asked for here.
    EXPECT_GT(loaded(0).tracks[0].list.points.size(), before * 4) << "55 m steps at 10 m";
    EXPECT_EQ(debug(2201, kRidePath, 0), -1) << "no spacing";
    EXPECT_EQ(debug(2201, "/tracks/none.gpx", 10), -1);
    EXPECT_EQ(debug(908, "/tracks/none.gpx"), -1);
    EXPECT_EQ(debug(908, kRidePath), -1) << "no waypoint";
    // Command 201 answers 0 for a file that is not loaded, where 2201 and 908 answer -1.
    EXPECT_EQ(debug(201, "/tracks/none.gpx"), 0);
}

TEST_F(MaintenanceCommands, WholeFileSimplificationCrossingsAndTheTrackExport)
{
    load(ride(kRidePath));
    Layer shortRide = ride("/tracks/short.gpx");
    // Three points leave two steps, about 110 m in all, which the export at the end treats as too
    // short.
    shortRide.tracks[0].list.points.resize(3);
    load(std::move(shortRide));
    host.sink.take();

    // The value is the number of points to keep. The others are only flagged as deleted and stay
    // in the list, so the live ones have to be counted rather than the list's size taken.
    EXPECT_EQ(debug(922, kRidePath, 10), 0);
    size_t live = 0;
    for (const TrackPoint& p : loaded(0).tracks[0].list.points)
        live += !p.isDeleted();
    EXPECT_EQ(live, 10u);
    std::vector<std::string> lines;
    for (const auto& f : host.sink.take()) {
        // The text is read from status bar events only, because std::get throws when the argument
        // holds another type. Other events become an empty string, which the prefix test below
        // drops.
        const std::string text = static_cast<EventId>(f.id) == EventId::updateStatusBar
            ? std::get<std::string>(f.args.at(0))
            : std::string();
        if (text.starts_with("Progress") || text.starts_with("Full"))
            lines.push_back(text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Progress = 0 of 1, 30 points\n", "Full File Simplification complete"}));

    // Command 923 with 1 switches the crossings on and remembers the file they belong to; 9231
    // switches them off again.
    EXPECT_EQ(debug(923, kRidePath, 1), 0);
    EXPECT_TRUE(crossingDisplay.showCrossings);
    EXPECT_EQ(crossingDisplay.crossingsLayerPath, kRidePath);
    EXPECT_EQ(debug(9231, kRidePath), 0);
    EXPECT_FALSE(crossingDisplay.showCrossings);

    maintenanceSettings.exportFolder = dir.path();
    // No file is named, so the export goes through the loaded layers. The simplified ride still
    // has its full length and is written as number 1.
    EXPECT_EQ(debug(-2, ""), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("TMP-Project-1.gpx")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("TMP-Project-2.gpx"))) << "the 110 m ride is too short";
}

// Stripping times or sensor data and simplifying every track take data from each track of the file;
// the next undo puts the file's points, time and date back as they were, every track of them. An
// undo after another change of the file's points (negative elevations raised to 0) leaves the file
// as it stands.
TEST_F(MaintenanceCommands, WhatStrippingAndSimplifyingTakeAwayComesBackWithTheNextUndo)
{
    Layer twoTracks = ride(kRidePath);
    // The second track is a copy of the first, so an undo that restored only one track would fail
    // the comparison.
    twoTracks.tracks.push_back(twoTracks.tracks[0]);
    load(std::move(twoTracks));
    // Undo answers in the 16-bit field, unlike the maintenance commands: 0 when it ran and -1 when
    // there was nothing to undo.
    const auto undo = [&] {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName("doUndo"), {}, result.get()), com::S_OK);
        return result->i2;
    };
    // Copies the points out, so a snapshot keeps its values while later commands change the layer.
    const auto pointsOf = [](const Layer& layer) {
        std::vector<std::vector<TrackPoint>> points;
        for (const Track& track : layer.tracks)
            points.push_back(track.list.points.view());
        return points;
    };
    // Compares whole points byte by byte, so a change in any field counts, the deletion flag
    // included. The sizes are compared first, which keeps memcmp inside both arrays.
    const auto same = [](const std::vector<std::vector<TrackPoint>>& a, const std::vector<std::vector<TrackPoint>>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t t = 0; t < a.size(); ++t)
            if (a[t].size() != b[t].size() || std::memcmp(a[t].data(), b[t].data(), a[t].size() * sizeof(TrackPoint)))
                return false;
        return true;
    };
    const std::vector<std::vector<TrackPoint>> asLoaded = pointsOf(loaded(0));
    struct Case {
        const char* what;
        int16_t command;
        double value;
    };
    // All three cases share the one loaded layer, so each round has to end in the loaded state for
    // the next to start from it.
    for (const Case& change :
        {Case{"strip times and sensors", 1, 0}, Case{"strip sensors", 2, 0}, Case{"simplify every track", 922, 10}}) {
        SCOPED_TRACE(change.what);
        EXPECT_EQ(debug(change.command, kRidePath, change.value), 0);
        // If the command changed nothing, the comparison after the undo would pass without proving
        // anything.
        ASSERT_FALSE(same(pointsOf(loaded(0)), asLoaded)) << "the command changed the points";
        EXPECT_EQ(undo(), 0);
        EXPECT_TRUE(same(pointsOf(loaded(0)), asLoaded));
        // The snapshots hold only points, so the track flags and the layer's time and date are
        // checked on their own, the flags on the second track.
        EXPECT_EQ(loaded(0).tracks[1].list.hasHr, 1);
        EXPECT_EQ(loaded(0).tracks[1].list.hasTime, 1);
        EXPECT_EQ(loaded(0).time, 1700000000);
        EXPECT_FALSE(loaded(0).date.empty());
        EXPECT_EQ(undo(), -1) << "one undo";
        EXPECT_TRUE(same(pointsOf(loaded(0)), asLoaded));
    }

    EXPECT_EQ(debug(1, kRidePath), 0);
    const std::vector<std::vector<TrackPoint>> stripped = pointsOf(loaded(0));
    EXPECT_EQ(debug(202, kRidePath), 0);
    const std::vector<std::vector<TrackPoint>> raised = pointsOf(loaded(0));
    ASSERT_FALSE(same(raised, stripped));
    // The undo still answers 0 here although it leaves the points alone, so the answer by itself
    // does not say that anything was restored.
    EXPECT_EQ(undo(), 0);
    EXPECT_TRUE(same(pointsOf(loaded(0)), raised)) << "the later change is not thrown away";
    EXPECT_EQ(loaded(0).tracks[0].list.points[3].time, kNoTime);
    // TearDown does not touch the edit state, so the test resets it itself.
    resetEdits();
}

// Adds a shell script in place of the converter program, so an import runs from start to end
// without a device. The script path and the port list it sets are put back by the base fixture's
// TearDown.
class GpsLoggerImport : public MaintenanceCommands {
protected:
    // Stands in for the converter: records its arguments and writes a GPX with `tracks` tracks
    // to the file after -F.
    void converter(int tracks)
    {
        Layer out = ride("/unused.gpx");
        // Counts from 1 because ride() already brings one track; converter(3) adds two copies.
        for (int t = 1; t < tracks; ++t)
            out.tracks.push_back(out.tracks[0]);
        ASSERT_EQ(writeTrack_GPX(dir.file("made.gpx"), out), kOk);
        const std::string path = dir.file("gpsbabel");
        // The script writes each argument on its own line, then shifts until -F comes first and
        // copies the prepared GPX to the name after it. It relies on -F being among the arguments.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir.file("args")
                            << "'\nwhile [ \"$1\" != -F ]; do shift; done\ncp '" << dir.file("made.gpx")
                            << "' \"$2\"\n";
        // The stream creates a plain file; without the execute right it could not be started.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        maintenanceSettings.gpsBabelPath = path;
        // Leaves a single port in the list, so port number 1 in the command means this one. The
        // device need not exist, since the script only records its name.
        serial::setSerialPortPaths({"/dev/ttyLOGGER0"});
    }
};

TEST_F(GpsLoggerImport, TheLogGoesToTheNextFreeFileAndSplitsByTrack)
{
    converter(3);
    // Numbers 1 and 2 are in use, so the import has to move on to minihomer-3.gpx.
    for (const char* taken : {"minihomer-1.gpx", "minihomer-2.gpx"})
        std::ofstream(dir.file(taken)) << "taken";
    EXPECT_EQ(debug(701, "", 1), 0);
    EXPECT_EQ(testing_support::readFile(dir.file("args")),
        "-t\n-i\nminiHomer,erase=0,no-output=0\n-f\n/dev/ttyLOGGER0\n-x\ntrack,merge,split=3m\n-o\n"
        "gpx,suppresswhite=0,logpoint=0,humminbirdextensions=0,garminextensions=0\n-F\n" +
            dir.file("minihomer-3.gpx") + "\n");
    EngineGuard lock(sceneLock);
    std::vector<std::string> opened;
    for (const Layer& l : layers)
        opened.push_back(l.path + ":" + std::to_string(l.tracks.size()));
    // Of the three tracks the first keeps the file's own name and the other two get -1 and -2
    // added, which leaves each layer with one track.
    EXPECT_EQ(opened,
        (std::vector<std::string>{dir.file("minihomer-3.gpx") + ":1", dir.file("minihomer-3-1.gpx") + ":1",
            dir.file("minihomer-3-2.gpx") + ":1"}));
}

TEST_F(GpsLoggerImport, AMissingConverterOrNoOutputIsSaid)
{
    maintenanceSettings.gpsBabelPath = dir.file("no-such-program");
    // A converter that cannot be started answers 0 and one that starts but writes nothing answers
    // -1, so only the message box reports the first case.
    EXPECT_EQ(debug(701, "", 1), 0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text,
        "Error starting gpsbabel process.  Make sure gpsbabel.exe exists and is in the correct location.");

    // This program starts and ends with success but writes no file, so the exit status alone must
    // not pass for an import.
    maintenanceSettings.gpsBabelPath = "/bin/true";
    EXPECT_EQ(debug(701, "", 1), -1);
    ASSERT_EQ(host.site.boxes.size(), 2u);
    EXPECT_NE(host.site.boxes[1].text.find("GPSBabel did not produce a GPS file."), std::string::npos);
}

TEST_F(MaintenanceCommands, SpeedZoneCheckOfARaceFolder)
{
    Layer vcps;
    initLayer(vcps);
    Waypoint w;
    initWaypoint(w);
    w.name = "VCP 1";
    // The ride's point 10 lies at 32 + 10 * 0.0005 = 32.005 on the same meridian, so the rider
    // passes exactly through this waypoint.
    w.position = pointAt(32.005, -111);
    vcps.waypoints.push_back(w);
    ASSERT_EQ(writeTrack_GPX(dir.file("vcp.gpx"), vcps), kOk);
    Layer zones;
    initLayer(zones);
    zones.tracks.push_back(trackOf({pointAt(31.9, -111.1), pointAt(31.9, -110.9), pointAt(32.1, -110.9)}));
    ASSERT_EQ(writeTrack_GPX(dir.file("speedzones.gpx"), zones), kOk);
    ASSERT_EQ(writeTrack_GPX(dir.file("rider-7.gpx"), ride("/unused.gpx")), kOk);

    // The other files are already in place, so the missing route.kml is the one reason for the
    // refusal; the same call succeeds once it is written.
    EXPECT_EQ(debug(702, dir.path()), -1) << "no course line";
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Error reading \"" + dir.file("route.kml") + "\"!");

    // KML puts longitude before latitude, the reverse of pointAt. The line runs along -111 from
    // 31.9 to 32.2 and so covers the whole ride.
    std::ofstream(dir.file("route.kml"))
        << "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><LineString>"
           "<coordinates>-111,31.9,0 -111,32.2,0</coordinates></LineString></Placemark></Document></kml>\n";
    EXPECT_EQ(debug(702, dir.path()), 0);
    // The report is named after the rider's file with -log.html added to the full name, extension
    // included.
    const std::string log = testing_support::readFile(dir.file("rider-7.gpx-log.html"));
    EXPECT_NE(log.find("Cleared vcp#1 - Lap 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Penalty Report"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("rider-7.gpx-log-status.html")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("vcp.gpx-log.html"))) << "the reference files are not riders";
    EXPECT_EQ(speedZonesLayer.tracks.size(), 1u);
}

} // namespace
} // namespace terrakit
