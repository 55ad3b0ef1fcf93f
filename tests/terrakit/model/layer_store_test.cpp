/*
 * Checks how the store opens, removes, saves, shows, hides and recolours layers, working on the
 * process-wide lists layers and gisLayers with files in a temporary folder. The LayerStore cases
 * swap entries of the format registry for small readers and writers that turn a file's text into a
 * layer and note what was saved, while a sink records events and a scripted host answers
 * questions. The KilledSave cases keep the registered formats and start this program again as a
 * child that dies in mid-save. Both groups end by emptying the layers and closing the log, because
 * the next case starts from the same globals.
 */
#include "terrakit/model/layer_store.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/port/paths.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/format_registry.h"

#include "tests/support/child_test.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A stand-in track format for the store's tests: the file holds "<points> <power>" or "fail".
int readTestTrack(const std::string& path, Layer& layer)
{
    // "4 250" gives one track of four points, each with power 250. A number the text lacks leaves
    // its variable at 0.
    std::string text = readFile(path);
    // Both failures return before the layer is touched.
    if (text.empty() || text == "fail")
        return kFailed;
    initLayer(layer);
    // The name carries the file's text on to the writer, so a file read from "3 0" is saved as
    // "saved read:3 0" and a test can see what was written.
    layer.name = "read:" + text;
    int points = 0, power = 0;
    std::sscanf(text.c_str(), "%d %d", &points, &power);
    layer.tracks.resize(1);
    initTrack(layer.tracks[0]);
    layer.tracks[0].list.allocate(static_cast<size_t>(points));
    for (TrackPoint& p : layer.tracks[0].list.points) {
        // Deleted points are held with a negative easting, so a positive one keeps these counted
        // as live.
        p.easting = 500000;
        p.power = static_cast<int16_t>(power);
        p.hr = 0;
        p.cad = 255;
    }
    // Power stands in the points and in the statistics alike, so the layer has power whichever of
    // the two is asked.
    layer.stats.maxPower = power;
    return 0;
}

// The whole document becomes the layer's name, which tells a test which archive member was handed
// over. The text "bad" answers with a code other than kFailed, so that a caller replacing the
// reader's code with its own would show.
int readTestKml(std::string_view document, const std::string&, Layer& layer)
{
    initLayer(layer);
    layer.name = std::string(document);
    return document == "bad" ? kLinkedDocumentUnavailable : kOk;
}

// Paths handed to the test writers, in the order of the calls. SetUp empties the list, and a test
// that checks one save empties it again just before.
std::vector<std::string> writes;

// Notes the path before writing, so a save that fails later still counts as an attempt. The text
// goes through SafeFileWriter, which lets an injected failure reach this writer and leaves the old
// file in place until commit.
int writeTestTrack(const std::string& path, const Layer& layer)
{
    writes.push_back(path);
    port::SafeFileWriter out(path);
    out.printf("saved %s", layer.name.c_str());
    return out.commit() ? kOk : kFailed;
}

// Puts the test formats in place of the real ones and restores them afterwards.
class LayerStore : public ::testing::Test {
protected:
    // replaceFormat hands back the functions it displaced, and these are kept with their extension
    // for TearDown. Everything set here is process-wide, so a case that did not restore it would
    // change the cases after it.
    void SetUp() override
    {
        for (const char* ext : {".gpx", ".tcx", ".csv", ".log", ".upt"})
            saved_.emplace_back(ext, replaceFormat(ext, {.read = readTestTrack, .write = writeTestTrack}));
        // The .kml entry has a buffer reader alone, for documents taken out of an archive. The
        // .fit entry is empty: a known ending with no reader behind it.
        saved_.emplace_back(".kml", replaceFormat(".kml", {.readBuffer = readTestKml}));
        saved_.emplace_back(".fit", replaceFormat(".fit", {}));
        setHostServices(&host_);
        writes.clear();
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
    }
    // Runs before the fixture's members are destroyed, so the host is detached while host_ still
    // exists and the log is closed while its folder is still there.
    void TearDown() override
    {
        freeAllLayers();
        for (auto& [ext, functions] : saved_)
            replaceFormat(ext, functions);
        setHostServices(nullptr);
        closeLogFile();
    }

    // Writes the file and returns its full path. The default text reads as three points without
    // power.
    std::string track(const std::string& name, const std::string& contents = "3 0")
    {
        std::string path = dir_.file(name);
        writeFile(path, contents);
        return path;
    }

    // Packs the (member, text) pairs in the order given. That order matters to a test that asks
    // which of several KML members is chosen.
    std::string kmz(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members)
    {
        std::string path = dir_.file(name);
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        for (const auto& [member, text] : members) {
            zipOpenNewFileInZip64(zip, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
            zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return path;
    }

    TempDir dir_;
    ScriptedHost host_;
    RecordingSink sink_;
    // Each replaced extension with the functions it had before SetUp.
    std::vector<std::pair<std::string, FormatFunctions>> saved_;
};

// Opens a file with events on, the last argument being false, and checks the order in which they
// arrive. The first three are fixed; later ones are free except for the pairing checked in the
// loop.
TEST_F(LayerStore, OpeningFiresScaleThenTheLayerPair)
{
    std::string path = track("ride.gpx", "5 0");
    ASSERT_EQ(AddLayer(path, false, false, false), 0);
    std::vector<EventId> ids = sink_.ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<EventId>(ids.begin(), ids.begin() + 3),
        (std::vector<EventId>{EventId::updateScale, EventId::updateLayer, EventId::updateLayerP2}));
    // An updateLayer as the very last event fails too, because the index of its partner must
    // exist.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == EventId::updateLayer) {
            EXPECT_TRUE(i + 1 < ids.size() && ids[i + 1] == EventId::updateLayerP2) << "the pair is never split";
        }
    }
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 5);
    const EngineEvent& first = sink_.events[1];
    ASSERT_EQ(first.args.size(), 12u);
    EXPECT_EQ(std::get<std::string>(first.args[0]), path);
    EXPECT_EQ(std::get<int16_t>(first.args[9]), 1) << "enabled";
}

// The rows run in order on one growing list, so layersAfter is the running total: it stays at 1
// for the file loaded beforehand, rises with each success and stands still on a failure. A new row
// in the middle shifts the counts below it.
TEST_F(LayerStore, OpeningTable)
{
    struct Row {
        const char* name;
        std::string contents;
        bool gis;
        int16_t expected;
        size_t layersAfter;
    };
    std::string ride = track("ride.gpx");
    ASSERT_EQ(AddLayer(ride, false, false, false), 0);
    // Hidden first, so that the enabled check after the loop proves the first row showed it again.
    hideLayer(ride);
    const Row rows[] = {
        {"ride.gpx", "3 0", false, kAlreadyLoaded, 1}, // loaded already: shown again
        {"RIDE.gpx", "3 0", false, kOk, 2},            // exact comparison in layers
        {"upper.GPX", "2 0", false, kOk, 3},           // extension tests ignore case
        {"notes.xyz", "3 0", false, kFailed, 3},       // no reader matches
        {"broken.gpx", "fail", false, kFailed, 3},     // the reader fails
        {"activity.fit", "1 0", false, kFailed, 3},    // a format whose reader is not there
        {"log.upt", "1 0", false, kOk, 4},
    };
    for (const Row& row : rows) {
        // The loaded file keeps its path and is not written anew; the other rows create their file
        // here.
        std::string path = row.name == std::string("ride.gpx") ? ride : track(row.name, row.contents);
        EXPECT_EQ(AddLayer(path, false, row.gis, false), row.expected) << row.name;
        EXPECT_EQ(layers.size(), row.layersAfter) << row.name;
    }
    EXPECT_EQ(layers[0].enabled, 1) << "opening a loaded file shows it again";
    EXPECT_NE(readFile(dir_.file("Mapwright.log")).find("AddLayer: Unable to open\n"), std::string::npos);

    // No file is written under the upper-case name, so the second answer rests on comparing its
    // path with that of the loaded GIS layer.
    std::string gis = track("Overlay.gpx");
    EXPECT_EQ(AddLayer(gis, false, true, false), 0);
    EXPECT_EQ(AddLayer(dir_.file("OVERLAY.gpx"), false, true, false), kAlreadyLoaded) << "GIS paths ignore case";
    EXPECT_EQ(gisLayers.size(), 1u);
}

// In the first archive doc.kml comes second and still wins over the earlier other.kml. The second
// has no doc.kml, so the search passes over the picture and takes the KML in a subfolder. The
// third holds no KML at all and fails.
TEST_F(LayerStore, KmzReadsDocKmlFirstElseTheFirstKmlMember)
{
    std::string both = kmz("both.kmz", {{"other.kml", "second"}, {"doc.kml", "main"}});
    std::string nested = kmz("nested.kmz", {{"images/a.png", "png"}, {"files/route.kml", "inner"}});
    std::string none = kmz("none.kmz", {{"readme.txt", "x"}});
    std::string failing = kmz("bad.kmz", {{"doc.kml", "bad"}});
    EXPECT_EQ(AddLayer(both, false, false, true), 0);
    EXPECT_EQ(AddLayer(nested, false, false, true), 0);
    EXPECT_EQ(AddLayer(none, false, false, true), kFailed);
    EXPECT_EQ(AddLayer(failing, false, false, true), kLinkedDocumentUnavailable) << "the KML reader's own code";
    // The two failed opens added no layer.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "main");
    EXPECT_EQ(layers[1].name, "inner");
    EXPECT_TRUE(sink_.events.empty()) << "quiet opens fire nothing";
}

// Positions close up after a removal: c moves from index 2 to 1 while a stays at 0. A second
// removal of the same path finds nothing and fails.
TEST_F(LayerStore, RemovingKeepsTheOrderOfTheOthers)
{
    std::string a = track("a.gpx"), b = track("b.gpx"), c = track("c.gpx");
    for (const std::string& p : {a, b, c})
        ASSERT_EQ(AddLayer(p, false, false, true), 0);
    EXPECT_EQ(removeLayer(b), 0);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(findLayerByPath(a.c_str()), 0);
    EXPECT_EQ(findLayerByPath(c.c_str()), 1);
    EXPECT_EQ(removeLayer(b), kFailed);

    std::string g = track("g.gpx");
    ASSERT_EQ(AddLayer(g, false, true, false), 0);
    EXPECT_EQ(removeLayer(g), kFailed) << "a GIS layer is removed but the answer is still kFailed";
    EXPECT_TRUE(gisLayers.empty());
}

// Each step starts from the state the one before left, in particular from the path the layer goes
// by at that point, so the order of the calls matters.
TEST_F(LayerStore, SavingTable)
{
    std::string a = track("a.gpx"), b = track("b.gpx");
    ASSERT_EQ(AddLayer(a, false, false, true), 0);
    ASSERT_EQ(AddLayer(b, false, false, true), 0);
    // Set by hand, so that an export, which keeps the flag, can be told from a save, which clears
    // it.
    layers[0].modified = 1;

    EXPECT_EQ(writeLayerFile(a, dir_.file("report.csv")), 0);
    EXPECT_EQ(layers[0].path, a) << "an export keeps the layer's path";
    EXPECT_EQ(layers[0].modified, 1) << "and its modified flag";

    // Saving to another .gpx name moves the layer to that name, and the next call must ask for it
    // by the new path.
    EXPECT_EQ(writeLayerFile(a, dir_.file("renamed.gpx")), 0);
    EXPECT_EQ(layers[0].path, dir_.file("renamed.gpx"));
    EXPECT_EQ(layers[0].modified, 0);

    // Saving over another loaded file's path removes that layer; the saved one takes the path.
    EXPECT_EQ(writeLayerFile(dir_.file("renamed.gpx"), b), 0);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].path, b);
    EXPECT_EQ(readFile(b), "saved read:3 0");

    // Two separate refusals: no layer has the first path, and no writer answers to the ending in
    // the second call.
    EXPECT_EQ(writeLayerFile(dir_.file("nothing.gpx"), ""), kFailed);
    EXPECT_EQ(writeLayerFile(b, dir_.file("x.unknown")), kFailed);
}

// Writers that note which format ran, for the save table below.
std::string writtenFormat;
// Each instance notes its own Extension, so a test learns which registry entry was picked as well
// as which path it was given. Nothing is written to disk.
template <const char* Extension>
int writeNotingFormat(const std::string& path, const Layer&)
{
    writtenFormat = Extension;
    writes.push_back(path);
    return kOk;
}
// Named arrays are needed here because a string literal cannot be a template argument.
constexpr char kShp[] = ".shp", kCsv[] = ".csv", kJs[] = ".js", kSpot[] = ".spot", kGpx[] = ".gpx";

// Saving with no new path: the writer comes from the ending of the layer's own path, the file
// written is that path (a spot board without its ".gpx"), and a save clears modified.
TEST_F(LayerStore, SaveWithoutANewPathTableOfPathEndings)
{
    // For .csv and .gpx this keeps the fixture's own test functions, which TearDown later
    // exchanges for the real ones. The other three endings are unknown to the fixture, so the loop
    // at the end of the test is what restores them.
    std::vector<std::pair<std::string, FormatFunctions>> kept;
    kept.emplace_back(".shp", replaceFormat(".shp", {.write = writeNotingFormat<kShp>}));
    kept.emplace_back(".csv", replaceFormat(".csv", {.write = writeNotingFormat<kCsv>}));
    kept.emplace_back(".js", replaceFormat(".js", {.write = writeNotingFormat<kJs>}));
    kept.emplace_back(".spot", replaceFormat(".spot", {.write = writeNotingFormat<kSpot>}));
    kept.emplace_back(".gpx", replaceFormat(".gpx", {.write = writeNotingFormat<kGpx>}));
    struct Case {
        const char* ending;
        const char* writer; // "" when none may run
        const char* written;
        int16_t result;
        uint8_t modifiedAfter;
    };
    // The spot board rows show that the ending of the name before ".gpx" decides:
    // race-spot-board.gpx goes to the .spot writer, not the .gpx one, and reaches it without
    // ".gpx". The last two rows find no writer, so nothing is written and modified stays set.
    const Case cases[] = {
        {"roads.shp", ".shp", "roads.shp", kOk, 0},
        {"ROADS.SHP", ".shp", "ROADS.SHP", kOk, 0},
        {"report.csv", ".csv", "report.csv", kOk, 0},
        {"markers.js", ".js", "markers.js", kOk, 0},
        {"race-spot-board.gpx", ".spot", "race-spot-board", kOk, 0},
        {"race-spot-board", ".spot", "race-spot-board", kOk, 0},
        {"race.spot", ".spot", "race.spot", kOk, 0},
        {"ride.gpx", ".gpx", "ride.gpx", kOk, 0},
        {"notes.json", "", "", kFailed, 1},
        {"notes.xyz", "", "", kFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        const std::string path = dir_.file(c.ending);
        {
            // Added to the list directly, so the ending needs neither a reader nor a file on disk.
            Layer layer;
            initLayer(layer);
            layer.path = path;
            layer.modified = 1;
            layers.push_back(std::move(layer));
        }
        writes.clear();
        writtenFormat.clear();
        EXPECT_EQ(writeLayerFile(path, ""), c.result);
        EXPECT_EQ(writtenFormat, c.writer);
        // An empty written name stands for no call to a writer at all.
        EXPECT_EQ(writes, *c.written ? std::vector<std::string>{dir_.file(c.written)} : std::vector<std::string>{});
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].path, path) << "saving under the own path renames nothing";
        EXPECT_EQ(layers[0].modified, c.modifiedAfter);
        // Each row must start from an empty list for the size check above to hold.
        freeAllLayers();
    }
    for (auto& [ext, functions] : kept)
        replaceFormat(ext, functions);
}

// Declining the question ends the save before a writer runs, which the empty list of writes shows.
// The second save goes to .tcx, and the count of boxes staying at 1 shows that it asked nothing.
TEST_F(LayerStore, PowerWarningAsksBeforeFormatsThatDropPower)
{
    std::string p = track("power.gpx", "4 250");
    ASSERT_EQ(AddLayer(p, false, false, true), 0);
    writes.clear();
    // One answer for the one question expected.
    host_.answers = {IDNO};
    EXPECT_EQ(writeLayerFile(p, ""), kPowerWarningDeclined);
    EXPECT_TRUE(writes.empty());
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].title, "Mapwright");
    EXPECT_EQ(host_.boxes[0].style, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(host_.boxes[0].text,
        "Warning, this file has Power values, which are only saved in .TCX and .CRS formats.  Save anyway?");

    EXPECT_EQ(writeLayerFile(p, dir_.file("power.tcx")), 0);
    EXPECT_EQ(host_.boxes.size(), 1u) << ".tcx keeps power: no question";
}

TEST_F(LayerStore, FailedSaveKeepsTheOldFileAndModified)
{
    std::string p = track("keep.gpx");
    ASSERT_EQ(AddLayer(p, false, false, true), 0);
    layers[0].modified = 1;
    // A limit of 0 bytes makes the writer fail at once, and -1 turns the failure off again. The
    // setting belongs to the class, not to one writer, so it is put back before anything else
    // saves.
    port::SafeFileWriter::injectFailureAfterBytes(0);
    int16_t result = writeLayerFile(p, "");
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_LT(result, 0);
    EXPECT_EQ(layers[0].modified, 1);
    EXPECT_EQ(readFile(p), "3 0");
}

// A writer that holds its snapshot until the test has edited the layer, then writes the snapshot's
// latitudes.
std::promise<void> snapshotHeld, layerEdited;

// Runs on the saving thread and splits the save in two: it reports that it holds the layer, then
// waits for the edit before reading a point. A promise takes its value once, so both must be fresh
// for each save through this writer.
int writeLatitudesAfterTheEdit(const std::string& path, const Layer& layer)
{
    snapshotHeld.set_value();
    layerEdited.get_future().wait();
    port::SafeFileWriter out(path);
    for (const TrackPoint& p : layer.tracks.at(0).list.points)
        out.printf("%g ", p.lat);
    return out.commit() ? kOk : kFailed;
}

// The main thread and the saver take turns: the writer reports its snapshot, the main thread edits
// the layer, then the writer writes what it holds. Latitudes 0, 1 and 2 make the two versions easy
// to tell apart.
TEST_F(LayerStore, EditsWhileASaveHoldsItsSnapshotReachTheLayerOnly)
{
    const std::string path = track("ride.log", "3 0");
    ASSERT_EQ(AddLayer(path, false, false, true), 0);
    for (size_t i = 0; i < 3; ++i)
        layers[0].tracks[0].list.points[i].lat = static_cast<double>(i);
    // Replaced before the thread starts, since the writer uses them as soon as it runs.
    snapshotHeld = {};
    layerEdited = {};
    replaceFormat(".log", {.read = readTestTrack, .write = writeLatitudesAfterTheEdit});

    int16_t saved = kFailed;
    std::thread saver([&] { saved = writeLayerFile(path, ""); });
    snapshotHeld.get_future().wait();
    {
        // The writer is waiting inside the save at this moment. If the save kept sceneLock while
        // writing, this line would wait for the writer and the writer for the edit, and the test
        // would hang.
        EngineGuard lock(sceneLock);
        PointArray& points = layers[0].tracks[0].list.points;
        EXPECT_TRUE(points.shared()) << "the writer holds the layer's own points";
        // The first change to a shared array gives the layer points of its own, leaving the
        // writer's as they were. The added point then makes four in the layer against three in the
        // file.
        points[1].lat = 9;
        points.push_back(points[2]);
    }
    layerEdited.set_value();
    // The thread sets saved, so it is read after the join.
    saver.join();

    EXPECT_EQ(saved, kOk);
    EXPECT_EQ(readFile(path), "0 1 2 ") << "the file has the points as they were when the save began";
    const PointArray& points = layers[0].tracks[0].list.points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[1].lat, 9);
    EXPECT_FALSE(points.shared()) << "the snapshot is gone with the save";
}

// The new layer has no name, so the test writer leaves "saved " and nothing after it. The second
// call is turned away by the loaded path and adds no layer.
TEST_F(LayerStore, CreateEmptyLayerRefusesALoadedPath)
{
    std::string p = dir_.file("new.gpx");
    EXPECT_EQ(createEmptyLayer(p), 0);
    EXPECT_EQ(readFile(p), "saved ");
    EXPECT_EQ(createEmptyLayer(p), kAlreadyLoaded);
    EXPECT_EQ(layers.size(), 1u);
}

// The layer is opened quietly and the sink cleared, so the events looked at come from hideLayer.
TEST_F(LayerStore, ShowAndHide)
{
    std::string p = track("s.gpx");
    ASSERT_EQ(AddLayer(p, false, false, true), 0);
    sink_.clear();
    EXPECT_EQ(hideLayer(p), 0);
    EXPECT_EQ(layers[0].enabled, 0);
    EXPECT_EQ(sink_.ids().back(), EventId::updateLayerP2) << "hiding refreshes the layer";
    EXPECT_EQ(showLayer(p), 0);
    EXPECT_EQ(layers[0].enabled, 1);
    EXPECT_EQ(showLayer(dir_.file("none.gpx")), kFailed);
}

// Sets one colour twice. The first call must reach the layer and its tracks, set modified and
// raise events; the second finds nothing to change and must do none of this.
TEST_F(LayerStore, ColourReachesEveryTrackAndIsReportedOnlyWhenItChanged)
{
    std::string path = track("ride.gpx", "5 0");
    ASSERT_EQ(AddLayer(path, false, false, false), 0);
    Layer& layer = layers[0];
    // A copy of the first track gives the layer two, so a colour set on the first alone would
    // show.
    layer.tracks.push_back(layer.tracks[0]);
    layer.modified = 0;
    sink_.events.clear();

    EXPECT_EQ(setLayerColor(path, 0x123456), 0);
    EXPECT_EQ(layer.color, 0x123456);
    for (const Track& t : layer.tracks)
        EXPECT_EQ(t.list.color, 0x123456);
    EXPECT_EQ(layer.modified, 1);
    std::vector<EventId> ids = sink_.ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), EventId::updateLayer), ids.end());

    // Both traces of the first call are wiped, so anything found below comes from the second.
    layer.modified = 0;
    sink_.events.clear();
    EXPECT_EQ(setLayerColor(path, 0x123456), 0);
    EXPECT_TRUE(sink_.events.empty()) << "the same colour again";
    EXPECT_EQ(layer.modified, 0);
    // A path that is not loaded answers 0 here, whereas showLayer answers kFailed.
    EXPECT_EQ(setLayerColor(dir_.file("other.gpx"), 0xFF), 0);
    EXPECT_TRUE(sink_.events.empty());
}

// Events raised on another thread wait in a queue until this one pumps its messages. The values 0
// to 99 show that none is lost and that they keep their order.
TEST_F(LayerStore, EventsRaisedOnAWorkerArriveOnTheUiThreadInOrder)
{
    std::thread worker([] {
        for (int i = 0; i < 100; ++i)
            raise(EventId::updateZoom, double(i));
    });
    // With the worker finished, the empty sink means the events are waiting, not that they are
    // still to be raised.
    worker.join();
    EXPECT_TRUE(sink_.events.empty()) << "nothing fires off the UI thread";
    win::PumpMessages();
    ASSERT_EQ(sink_.events.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(std::get<double>(sink_.events[static_cast<size_t>(i)].args[0]), double(i));
}

} // namespace

// A save killed on its way keeps the old file and leaves its hidden copy beside it. The copy goes
// at the next save of that file and when a run opens a file of its folder; names that only look
// like such a copy, a copy a live save holds and a link in a copy's name stay. The killed save is
// this test program itself, started with a filter for its one case, killed in the middle of
// writing the file by the save's own seam.
namespace terrakit {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Environment variable that carries the path of the file to the child. Its absence marks an
// ordinary run.
constexpr const char* kKilledSaveVariable = "MW_KILLED_SAVE_FILE";
// Past the writer's first 64 KiB, which reach the copy, and before the file's end.
constexpr long long kBytesBeforeKill = 100000;
// At 94 bytes a point, rideGpx makes about 376,000 bytes of text, far more than kBytesBeforeKill.
constexpr int kTrackPoints = 4000;

std::string rideGpx()
{
    // The offsets keep each number at a fixed width without padding: minutes run from 10 to 16 and
    // seconds from 10 to 59, so the times have two digits throughout.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
                       "<trk><name>Ride</name><trkseg>\n";
    for (int i = 0; i < kTrackPoints; ++i)
        text += "<trkpt lat=\"47." + std::to_string(100000 + i) + "\" lon=\"8." + std::to_string(200000 + i) +
            "\"><ele>" + std::to_string(400 + i % 50) + "</ele><time>2021-06-01T10:" + std::to_string(10 + i / 600) +
            ":" + std::to_string(10 + i / 10 % 50) + "Z</time></trkpt>\n";
    return text + "</trkseg></trk>\n</gpx>\n";
}

// The half that runs in the child. Started without the variable it skips itself; with it, it opens
// the file and saves it under its own path, and the process is killed once kBytesBeforeKill bytes
// are written. Reaching the last line means no kill happened, which the parent also sees from the
// exit status.
TEST(KilledSave, ChildSavesUntilKilled)
{
    const char* path = std::getenv(kKilledSaveVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of AKilledSavesCopyGoesAndNothingElse";
    ASSERT_EQ(AddLayer(path, false, false, true), 0);
    port::SafeFileWriter::injectFailureAfterBytes(kBytesBeforeKill, testing_support::killThisProcess);
    writeLayerFile(path, "");
    ADD_FAILURE() << "the save ended before the kill";
}

// Runs the child on the file and answers how it ended.
int saveKilledInChild(const std::string& path)
{
    // The text must match the suite and name of the case above; renaming that case means changing
    // it here.
    return testing_support::endOfChildCase("KilledSave.ChildSavesUntilKilled", kKilledSaveVariable, path);
}

std::set<std::string> namesIn(const std::string& folder)
{
    // A set, so that two listings compare equal whatever order the folder gives. Hidden files and
    // links are listed under their own names.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The copies of ride.gpx that saves made, the names the test planted left out.
std::vector<std::string> savesCopiesOfRide(const std::string& folder, const std::set<std::string>& planted)
{
    std::vector<std::string> copies;
    // A search that may match at position 0 alone, which makes it a test for the prefix.
    for (const std::string& name : namesIn(folder))
        if (name.rfind(".ride.gpx.tmp-", 0) == 0 && !planted.count(name))
            copies.push_back(name);
    return copies;
}

// Runs the same scene twice, once per occasion for cleaning up. A child is killed in mid-save, a
// second writer holds a live copy of the same file, and then the file is opened, or opened and
// saved. Comparing the full listing of the folder at the end catches a file removed wrongly as
// well as one left behind.
TEST(KilledSave, AKilledSavesCopyGoesAndNothingElse)
{
    struct Case {
        const char* name;
        bool atNextSave; // else when a run opens the file
    };
    for (const Case c : {Case{"the file's next save", true}, Case{"a run that opens the file", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
        const std::string ride = dir.file("ride.gpx");
        const std::string original = rideGpx();
        writeFile(ride, original);
        const std::string precious = dir.file("precious.txt");
        writeFile(precious, "keep");
        // Names like a copy's that are none, and a link in a copy's name.
        const std::set<std::string> planted = {".ride.gpx.tmp-abc12", ".ride.gpx.tmp-abc1234", ".ride.gpx.tmp-ab_d12",
            "ride.gpx.tmp-abc123", ".notes.odt.tmp-abc123", ".ride.gpx.tmp-lnk123"};
        for (const std::string& name : planted)
            if (name != ".ride.gpx.tmp-lnk123")
                writeFile(dir.file(name), "look-alike");
        // Names the link exactly as a copy would be named. Both the link and precious.txt, which
        // it leads to, must still be there at the end.
        std::filesystem::create_symlink(precious, dir.file(".ride.gpx.tmp-lnk123"));
        // A folder is swept once in a run. Using that up here means the later AddLayer sweeps
        // nothing, so what disappears in this case is the work of the save.
        if (c.atNextSave) // this run opened the folder before the kill
            port::removeStaleSaveCopiesOnceIn(dir.path());

        const int status = saveKilledInChild(ride);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Another file's copy, left by a save of that file killed as well.
        writeFile(dir.file(".other.gpx.tmp-abc123"), "<gpx>");
        EXPECT_EQ(readFile(ride), original) << "the killed save kept the old file";
        const std::vector<std::string> killed = savesCopiesOfRide(dir.path(), planted);
        ASSERT_EQ(killed.size(), 1u);
        // A beginning without the closing tag shows that the kill fell between the first bytes
        // reaching the copy and the end of the file.
        const std::string cut = readFile(dir.file(killed[0]));
        EXPECT_EQ(cut.rfind("<?xml", 0), 0u);
        EXPECT_EQ(cut.find("</gpx>"), std::string::npos) << "the copy was cut in the middle of the file";

        // Its copy lies in the folder from here on and must outlast the cleaning, so it is opened
        // before the file is opened or saved.
        port::SafeFileWriter live(ride);
        ASSERT_TRUE(live.write("a save under way"));
        const std::set<std::string> beforeOpening = namesIn(dir.path());
        ASSERT_EQ(AddLayer(ride, false, false, true), 0);
        if (c.atNextSave) {
            EXPECT_EQ(namesIn(dir.path()), beforeOpening)
                << "opening a file of a folder swept in this run sweeps nothing";
            EXPECT_EQ(writeLayerFile(ride, ""), 0);
        }
        const std::vector<std::string> copies = savesCopiesOfRide(dir.path(), planted);
        ASSERT_EQ(copies.size(), 1u) << "the killed save's copy went, the live save's stays";
        // One copy is left of two, and this makes sure it is not the killed one.
        EXPECT_NE(copies[0], killed[0]);
        std::set<std::string> expected = planted;
        expected.insert({"ride.gpx", "precious.txt", "Mapwright.log", copies[0]});
        if (c.atNextSave)
            expected.insert(".other.gpx.tmp-abc123");
        EXPECT_EQ(namesIn(dir.path()), expected);
        EXPECT_EQ(readFile(precious), "keep");
        // The live writer can still finish after the cleaning, and its text replaces whatever the
        // save above wrote.
        EXPECT_TRUE(live.commit());
        EXPECT_EQ(readFile(ride), "a save under way");
        freeAllLayers();
        closeLogFile();
    }
}

// The hidden copies in the folder, whoever's.
std::vector<std::string> hiddenCopiesIn(const std::string& folder)
{
    // Looks for the marks alone and not for the saved file's name, because a long name does not
    // fit whole into its copy's.
    std::vector<std::string> copies;
    for (const std::string& name : namesIn(folder))
        if (name.front() == '.' && name.find(".tmp-") != std::string::npos)
            copies.push_back(name);
    return copies;
}

// The track points of a saved GPX as xmllint counts them.
std::string trackPointsCounted(const std::string& path)
{
    // Answers as text, so that a missing or failing tool makes the comparison fail with the reason
    // in the message.
    const std::string xmllint = testing_support::findTool("xmllint");
    if (xmllint.empty())
        return "(no xmllint)";
    // Matching on local-name() finds the points whatever namespace the file declares; a plain
    // trkpt would miss those in a default namespace.
    auto run = testing_support::runTool({xmllint, "--xpath", "count(//*[local-name()='trkpt'])", path});
    while (!run.output.empty() && run.output.back() == '\n')
        run.output.pop_back();
    return run.status == 0 ? run.output : "(xmllint failed) " + run.output;
}

// A save through a symbolic link writes the file the link leads to and keeps the link; a file
// whose name leaves no room for the copy's marks is saved in place all the same. Killed in the
// middle, either keeps the old file whole and leaves a copy beside the file written, which the
// next save through the same name removes.
TEST(KilledSave, ThroughALinkOrUnderALongNameTheFileItselfIsSavedAndTheKilledCopyGoes)
{
    // 240 letters and ".gpx"; 125 two-byte letters, "x" and ".gpx".
    const std::string longName = std::string(240, 'r') + ".gpx";
    std::string twoByteName;
    for (int i = 0; i < 125; ++i)
        twoByteName += "\xC3\xA9";
    twoByteName += "x.gpx";
    ASSERT_EQ(longName.size(), 244u);
    ASSERT_EQ(twoByteName.size(), 255u);
    struct Case {
        const char* name;
        std::string saved;                                      // under the folder: the name the save is asked for
        std::string real;                                       // under the folder: the file that holds the track
        std::vector<std::pair<std::string, std::string>> links; // (link, what it names) under the folder
    };
    // A link's target is read from the folder the link is in. The chain goes from a.gpx to b.gpx
    // and on through a path with ".." in it, so the copy has to land in real/, not beside the link
    // that was asked for.
    const Case cases[] = {
        {"a link beside the file, by a relative name", "link.gpx", "ride.gpx", {{"link.gpx", "ride.gpx"}}},
        {"a chain of links into another folder", "a.gpx", "real/ride.gpx",
            {{"a.gpx", "b.gpx"}, {"b.gpx", "real/../real/ride.gpx"}}},
        {"a name of 244 bytes", longName, longName, {}},
        {"a name of 255 bytes in two-byte letters", twoByteName, twoByteName, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
        // Made for each case, even where no file goes into it, because listing a folder that does
        // not exist throws.
        std::filesystem::create_directories(dir.file("real"));
        const std::string saved = dir.file(c.saved), real = dir.file(c.real);
        const std::string realFolder(port::folderOf(real));
        const std::string original = rideGpx();
        writeFile(real, original);
        for (const auto& [link, target] : c.links)
            std::filesystem::create_symlink(target, dir.file(link));

        const int status = saveKilledInChild(saved);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ended before the kill: " << status;
        EXPECT_EQ(readFile(real), original) << "the killed save kept the old file";
        // Looked for in the folder of the real file, which for the chain differs from the folder
        // of the name given to the save.
        const std::vector<std::string> killed = hiddenCopiesIn(realFolder);
        ASSERT_EQ(killed.size(), 1u) << "the killed save's copy lies beside the file written";
        // The copy's name has to be cut to stay within the limit that the file's own name nearly
        // fills.
        EXPECT_LE(killed[0].size(), size_t{NAME_MAX});

        ASSERT_EQ(AddLayer(saved, false, false, true), 0);
        ASSERT_EQ(writeLayerFile(saved, ""), 0);
        EXPECT_TRUE(hiddenCopiesIn(dir.path()).empty()) << "the next save removed the killed save's copy";
        EXPECT_TRUE(hiddenCopiesIn(dir.file("real")).empty());
        // Putting a new file in place under the link's name would turn the link into a plain file,
        // so both its kind and its target are checked.
        for (const auto& [link, target] : c.links) {
            if (std::filesystem::is_symlink(dir.file(link)))
                EXPECT_EQ(std::filesystem::read_symlink(dir.file(link)).string(), target);
            else
                ADD_FAILURE() << link << " is no longer a link";
        }
        EXPECT_NE(readFile(real), original) << "the file itself took the save";
        // Different contents alone could be a partial save; the count of 4000 shows the whole
        // track arrived.
        EXPECT_EQ(trackPointsCounted(real), std::to_string(kTrackPoints));
        freeAllLayers();
        closeLogFile();
    }
}

} // namespace
} // namespace terrakit
