/*
 * Exercises the map's editing operations through the globals they share: layers, selection, edits,
 * the work track and the live track. A test fills a layer, sets the selection or the list of
 * picked pieces by hand, calls one edit and reads the same globals back. Undo is checked
 * alongside, since an edit overwrites what the single undo level holds. Points are recognised by
 * their elevation, so a list of elevations shows both which points a track holds and their order.
 */
#include "terrakit/view/map_edits.h"

#include <gtest/gtest.h>

#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_state.h"

#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

// Point i of a test track: 100 m apart eastwards, time 100 + 10 i, tagged by its elevation.
TrackPoint editPoint(int i)
{
    TrackPoint p{};
    // Easting and northing must stay positive here, because a negated coordinate is what marks a
    // point as deleted.
    p.easting = 500000 + 100.0 * i;
    p.northing = 3600000;
    p.zone = 12;
    p.lat = 32.5;
    p.lon = -111 + 0.001 * i;
    p.ele = 1000 + i;
    p.time = 100 + 10 * i;
    p.hr = 120;
    p.cad = 80;
    p.temp = 20;
    p.power = 200;
    return p;
}

// The tag shifts the whole track: editTrack(4, 10) holds points 10 to 13, so its elevations run
// from 1010 to 1013 and cannot be mistaken for those of a track that starts at 0.
Track editTrack(int count, int firstTag = 0)
{
    Track track;
    initTrack(track);
    for (int i = 0; i < count; ++i)
        track.list.points.push_back(editPoint(firstTag + i));
    return track;
}

// Deletion is a sign flip, so the magnitude survives and a second flip gives the old position
// back. The point keeps its place in the vector.
void flagDeleted(TrackPoint& p)
{
    p.easting = -p.easting;
    p.northing = -p.northing;
}

// An inserted point shows up as a fraction: halfway between 1000 and 1001 reads 1000.5.
std::vector<double> elevationsOf(const std::vector<TrackPoint>& points)
{
    std::vector<double> out;
    for (const TrackPoint& p : points)
        out.push_back(p.ele);
    return out;
}

// Holds the shared set-up. The edits work on globals, so they are reset both before and after a
// test, and a test may assume no layers, no picks and no selection. The helpers write the
// selection fields directly instead of going through mouse handling.
class MapEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        layers.clear();
        resetEdits();
        resetInteraction();
        clearPointSelection();
        // The calibration test expects this to be false after a delete that must do nothing, so it
        // has to start out false.
        selection.undoAvailable = false;
    }
    void TearDown() override
    {
        // The selection holds raw pointers into the layers' points, so it is dropped before the
        // points it refers to.
        clearPointSelection();
        layers.clear();
        resetEdits();
        resetInteraction();
    }

    // The reference points into the global vector and is good only until layers is changed again;
    // adding a second layer may move the first.
    Layer& addLayer(std::vector<Track> tracks, const std::string& path = "edits.gpx")
    {
        Layer layer;
        initLayer(layer);
        layer.path = path;
        layer.tracks = std::move(tracks);
        layers.push_back(std::move(layer));
        return layers.back();
    }
    // Sets the pointer and the three indexes together, as both describe the same point. The
    // indexes must exist, since nothing checks them. The pointer goes stale once the track's
    // vector grows or the layers are cleared, so call this again after such a change.
    void selectTrackPoint(int layer, int track, int point)
    {
        selection.selectedPoints = {&layers[static_cast<size_t>(layer)]
                                         .tracks[static_cast<size_t>(track)]
                                         .list.points[static_cast<size_t>(point)]};
        selection.numSelected = 1;
        selection.selectionKind = kTrackPointSelection;
        selection.selectedLayerIndex = layer;
        selection.selectedTrackIndex = track;
        selection.selectedPointIndex = point;
        layers[static_cast<size_t>(layer)].selected = 1;
    }
};

// A new point goes in halfway towards each neighbour of the selected one, so an end point gets one
// and a middle point gets two. With point 1 of 4 selected, 1000.5 and 1001.5 appear around 1001.
// In the last row points 6 and 7 are deleted, so the neighbour after 1005 is 1008: the new point
// is 1006.5 and the two deleted ones leave the vector.
TEST_F(MapEdits, InsertPutsHalfwayPointsBesideTheSelection)
{
    struct Row {
        const char* name;
        int count, selected;
        std::vector<int> deleted;
        std::vector<double> elevations;
    };
    const Row rows[] = {
        {"middle point", 4, 1, {}, {1000, 1000.5, 1001, 1001.5, 1002, 1003}},
        {"first point", 3, 0, {}, {1000, 1000.5, 1001, 1002}},
        {"last point", 3, 2, {}, {1000, 1001, 1001.5, 1002}},
        {"deleted points after it are dropped", 10, 5, {6, 7},
            {1000, 1001, 1002, 1003, 1004, 1004.5, 1005, 1006.5, 1008, 1009}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh layer, because the insert changes the track and sets modified,
        // which would hide a later row that failed to set it.
        layers.clear();
        Layer& layer = addLayer({editTrack(row.count)});
        for (int d : row.deleted)
            flagDeleted(layer.tracks[0].list.points[static_cast<size_t>(d)]);
        selectTrackPoint(0, 0, row.selected);
        insertPointsAtSelection();
        EXPECT_EQ(elevationsOf(layers[0].tracks[0].list.points), row.elevations);
        EXPECT_EQ(selection.numSelected, 0);
        EXPECT_EQ(layers[0].modified, 1);
    }
}

// Both neighbours carry heart rate, cadence, temperature and power, so an insert that copied a
// neighbour whole would fail here. Position and time are interpolated, while sensor values must
// read as absent.
TEST_F(MapEdits, AnInsertedPointHasNoSensorReadings)
{
    addLayer({editTrack(2)});
    // The times are now 100 and 105, whose middle is 102.5; the expected 102 shows that the
    // fraction is dropped.
    layers[0].tracks[0].list.points[1].time = 105;
    selectTrackPoint(0, 0, 1);
    insertPointsAtSelection();
    ASSERT_EQ(layers[0].tracks[0].list.count(), 3);
    const TrackPoint& mid = layers[0].tracks[0].list.points[1];
    EXPECT_EQ(mid.time, 102);
    EXPECT_DOUBLE_EQ(mid.easting, 500050);
    EXPECT_FALSE(hasHeartRate(mid));
    EXPECT_FALSE(hasCadence(mid));
    EXPECT_FALSE(hasTemperature(mid));
    EXPECT_FALSE(hasPower(mid));
}

// Each row breaks one condition of an insert: a count of exactly one, a selection of track points,
// and an index inside the track. The count of 3 must then survive.
TEST_F(MapEdits, InsertWithoutASingleTrackPointChangesNothing)
{
    struct Row {
        const char* name;
        int32_t numSelected;
        int16_t kind;
        int32_t pointIndex;
    };
    const Row rows[] = {{"nothing", 0, kTrackPointSelection, 1}, {"two points", 2, kTrackPointSelection, 1},
        {"a waypoint", 1, kWaypointSelection, 1}, {"an index past the end", 1, kTrackPointSelection, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        layers.clear();
        addLayer({editTrack(3)});
        selectTrackPoint(0, 0, 1);
        // Gives the list a second entry, so the row that claims two selected points really has two
        // to read.
        selection.selectedPoints.push_back(selection.selectedPoints[0]);
        selection.numSelected = row.numSelected;
        selection.selectionKind = row.kind;
        // Index 9 lies beyond a track of three points, while the stored pointer still refers to a
        // real point; the index alone must stop the insert.
        selection.selectedPointIndex = row.pointIndex;
        insertPointsAtSelection();
        EXPECT_EQ(layers[0].tracks[0].list.count(), 3);
    }
}

// A delete only flags the points, so index 2 can still be read afterwards. Two deletes in a row,
// of points 2 and 3, gather in the same undo step: the first undo brings both back and the next
// answers -1.
TEST_F(MapEdits, DeleteAndUndo)
{
    Layer& layer = addLayer({editTrack(5)});
    // A copy and not a reference, because the delete changes the coordinates in place and the undo
    // is compared with the old ones.
    const TrackPoint before = layer.tracks[0].list.points[2];
    selectTrackPoint(0, 0, 2);
    deleteSelectedPoints();
    EXPECT_TRUE(layers[0].tracks[0].list.points[2].isDeleted());
    EXPECT_EQ(edits.undoKind, kUndoDelete);
    selectTrackPoint(0, 0, 3);
    deleteSelectedPoints();

    EXPECT_EQ(undoLastEdit(), 0);
    for (int i : {2, 3})
        EXPECT_FALSE(layers[0].tracks[0].list.points[static_cast<size_t>(i)].isDeleted())
            << "one undo restores both steps' points";
    EXPECT_EQ(layers[0].tracks[0].list.points[2].easting, before.easting);
    EXPECT_EQ(layers[0].tracks[0].list.points[2].northing, before.northing);
    EXPECT_EQ(undoLastEdit(), -1) << "one level only";

    // A delete with nothing selected still replaces what the undo would restore, leaving it with
    // no points.
    selection.numSelected = 0;
    deleteSelectedPoints();
    EXPECT_FALSE(selection.undoAvailable);
    // Point 4 is flagged by hand and not through a delete. An undo that revived whatever it found
    // flagged would bring it back, so it must stay deleted although the undo answers 0.
    layers[0].tracks[0].list.points[4].easting = -1;
    EXPECT_EQ(undoLastEdit(), 0);
    EXPECT_TRUE(layers[0].tracks[0].list.points[4].isDeleted()) << "an empty delete leaves nothing to restore";
}

// The selected pointer refers to a local point that belongs to no layer, so the kind of the
// selection has to hold the delete back. Neither the point nor the undo state may change.
TEST_F(MapEdits, DeleteLeavesCalibrationPointsAlone)
{
    TrackPoint calibration = editPoint(0);
    for (int16_t kind : {kCalibrationPointSelection, kUserMapSelection}) {
        selection.selectedPoints = {&calibration};
        selection.numSelected = 1;
        selection.selectionKind = kind;
        deleteSelectedPoints();
        EXPECT_FALSE(calibration.isDeleted()) << kind;
        EXPECT_FALSE(selection.undoAvailable);
    }
}

// Pieces are joined in the order of pickedTracks, each turned round if its entry in pickedReversed
// is 1. The second piece therefore runs from 1013 down to 1010, and 3 + 4 points give a capacity
// of 7. Only that piece has hasHr set, which is enough for the joined track to get it.
TEST_F(MapEdits, JoinTakesThePiecesInPickOrder)
{
    Layer& layer = addLayer({editTrack(3, 0), editTrack(4, 10)});
    layer.tracks[1].list.hasHr = 1;
    // A pick names its track by layer id and track index, not by pointer, so it can outlive its
    // layer and be recognised as stale.
    edits.pickedTracks = {{layer.id, 0}, {layer.id, 1}};
    edits.pickedReversed = {0, 1};
    workingTracks.numPickedTracks = 2;
    joinPickedTracks();
    EXPECT_EQ(elevationsOf(workTrack.list.points), (std::vector<double>{1000, 1001, 1002, 1013, 1012, 1011, 1010}));
    EXPECT_EQ(edits.workTrackCapacity, 7);
    EXPECT_EQ(workTrack.list.hasHr, 1);
    EXPECT_EQ(workTrack.list.selected, 1);

    // The picks stay in place while their layer goes. Joining again must empty the work track and
    // not leave the seven points of the earlier join.
    layers.clear();
    joinPickedTracks();
    EXPECT_EQ(workTrack.list.count(), 0) << "pieces of a closed layer are left out";
}

// The steps form one sequence: each starts from the state the one before left, so their order
// matters. Operation 0 reverses the last piece, 1 removes it and 2 clears the picks. Clearing
// takes the number of pieces to 0 but leaves the points in the work track, as the expected list
// shows.
TEST_F(MapEdits, MergeToolOperationsAndTheirUndo)
{
    Layer& layer = addLayer({editTrack(2, 0), editTrack(2, 10)});
    edits.pickedTracks = {{layer.id, 0}, {layer.id, 1}};
    edits.pickedReversed = {0, 0};
    workingTracks.numPickedTracks = 2;
    // The mode decides what operation 1 removes: the last picked piece here, the last drawn point
    // in draw mode.
    paintInputs.mouseMode = kMergeMode;
    struct Step {
        const char* name;
        int16_t typ;
        bool undo;
        int32_t pieces;
        std::vector<double> workTrack;
    };
    const Step steps[] = {
        {"reverse the last piece", 0, false, 2, {1000, 1001, 1011, 1010}},
        {"remove it", 1, false, 1, {1000, 1001}},
        {"undo the removal", 1, true, 2, {1000, 1001, 1011, 1010}},
        {"clear", 2, false, 0, {1000, 1001, 1011, 1010}},
        {"undo the clear", 2, true, 2, {1000, 1001, 1011, 1010}},
        {"an unknown operation", 9, false, 2, {1000, 1001, 1011, 1010}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // For an undo step typ is not used; it only repeats which operation is being taken back.
        EXPECT_EQ(step.undo ? undoLastEdit() : applyMergeFunction(step.typ, ""), 0);
        EXPECT_EQ(workingTracks.numPickedTracks, step.pieces);
        EXPECT_EQ(elevationsOf(workTrack.list.points), step.workTrack);
    }
    // Undoing the clear used up the single level, and the unknown operation recorded nothing new.
    EXPECT_EQ(undoLastEdit(), -1);

    // Only the count is set to 0; the two reversal flags keep their values 0 and 1. Without a last
    // piece there is no flag to flip, so both must come through unchanged.
    workingTracks.numPickedTracks = 0;
    EXPECT_EQ(applyMergeFunction(0, ""), 0);
    EXPECT_EQ(edits.pickedReversed, (std::vector<uint8_t>{0, 1})) << "reverse with no pieces writes nothing";
    EXPECT_EQ(applyMergeFunction(1, ""), 0);
    EXPECT_EQ(undoLastEdit(), -1) << "removing from no pieces records nothing";
}

// The last fixed point goes and comes back, while drawing (the rubber band after it, which keeps
// a point's place rather than one at latitude 0, longitude 0) and after the right click that ended
// the drawing and dropped the band (which stays ended).
TEST_F(MapEdits, RemovingTheLastDrawnPointAndUndo)
{
    // In the first case the list is one longer than the number of fixed points, as the band
    // repeats point 2 at the end. Removing point 2 leaves two fixed points and the band, hence
    // 1000, 1001, 1002. In the second case there is no band and only 1000, 1001 remain.
    const struct {
        const char* name;
        std::vector<TrackPoint> drawn;
        std::vector<double> removed, undone;
    } cases[] = {
        {"with the rubber band", {editPoint(0), editPoint(1), editPoint(2), editPoint(2)}, {1000, 1001, 1002},
            {1000, 1001, 1002, 1002}},
        {"the drawing ended", {editPoint(0), editPoint(1), editPoint(2)}, {1000, 1001}, {1000, 1001, 1002}},
    };
    paintInputs.mouseMode = kDrawMode;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workTrack.list.points = c.drawn;
        edits.workTrackCapacity = 1024;
        // Counts the fixed points without the band, so it is 3 in both cases although the first
        // list holds four points.
        edits.workTrackPos = 3;
        EXPECT_EQ(applyMergeFunction(1, ""), 0);
        EXPECT_EQ(edits.workTrackPos, 2);
        EXPECT_EQ(elevationsOf(workTrack.list.points), c.removed);
        // The removed point is kept whole for the undo, which puts it back at the place
        // workTrackPos gives.
        EXPECT_EQ(edits.undoPoint.ele, 1002);
        EXPECT_EQ(undoLastEdit(), 0);
        EXPECT_EQ(edits.workTrackPos, 3);
        EXPECT_EQ(elevationsOf(workTrack.list.points), c.undone);
    }
}

// Operation 3 writes the work track to the path. Two points carry the sentinel values -32765 and
// -32766 as elevation; the points must reach the file, the sentinels must not come back as
// heights.
TEST_F(MapEdits, ASavedWorkTrackReadsBackWithoutSentinelElevations)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("drawn.gpx");
    // A layer with the same path is already loaded, so the save has to replace it; adding another
    // would make the size 2.
    addLayer({editTrack(1)}, path);
    workTrack.list.points = {editPoint(0), editPoint(1), editPoint(2)};
    workTrack.list.points[1].ele = -32765;
    workTrack.list.points[2].ele = -32766;
    workTrack.list.hasEle = 1;
    workingTracks.numPickedTracks = 1;
    ASSERT_EQ(applyMergeFunction(3, path), 0);

    ASSERT_EQ(layers.size(), 1u) << "the loaded layer of that path is replaced";
    EXPECT_EQ(layers[0].path, path);
    EXPECT_EQ(workingTracks.numPickedTracks, 0);
    EXPECT_EQ(workTrack.list.count(), 0);
    EXPECT_EQ(edits.workTrackCapacity, 1);

    Layer read;
    initLayer(read);
    // Reads the file itself into a separate layer, so the check covers what was written and not
    // what stayed in memory.
    ASSERT_EQ(readTrack_GPX(path, read), 0);
    ASSERT_EQ(read.numTracks(), 1);
    ASSERT_EQ(read.tracks[0].list.count(), 3);
    for (const TrackPoint& p : read.tracks[0].list.points)
        EXPECT_GT(p.ele, -30000);
}

// The folder does not exist, so the file cannot be created. Saving the work track passes on some
// negative result, while saving the live track answers exactly kFailed.
TEST_F(MapEdits, AFailedSaveAnswersTheWritersResult)
{
    testing_support::TempDir dir;
    workTrack.list.points = {editPoint(0), editPoint(1)};
    workingTracks.numPickedTracks = 1;
    EXPECT_LT(applyMergeFunction(3, dir.file("no-such-folder/drawn.gpx")), 0);
    liveTrack.list.points = {editPoint(0)};
    liveState.liveTrackRecording = 1;
    EXPECT_EQ(applyMergeFunction(4, dir.file("no-such-folder/live.gpx")), kFailed);
    // The fixture's own code does not assign the live globals, so the test puts them back. A later
    // test begins with an empty live track and would otherwise find this fix.
    liveTrack = Track{};
    liveState.liveTrackRecording = 0;
}

// Operation 4 saves the live track, and the second save has a point more. One layer, one track and
// three points show that it replaced the first save; appending would give five points or a second
// track.
TEST_F(MapEdits, SavingTheLiveTrackTwiceReplacesItsPoints)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("live.gpx");
    liveTrack.list.points = {editPoint(0), editPoint(1)};
    liveState.liveTrackRecording = 1;
    ASSERT_EQ(applyMergeFunction(4, path), 0);
    liveTrack.list.points.push_back(editPoint(2));
    ASSERT_EQ(applyMergeFunction(4, path), 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].numTracks(), 1);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 3);

    // Cleared, the track holds its points until the next fix, but none is recorded: the save
    // writes nothing and the saved track stays as it was.
    const std::string before = testing_support::readFile(path);
    // Operation 5 clears the recording. The save after it must answer kNothingRecorded, which
    // callers can tell from both success and a failed write.
    ASSERT_EQ(applyMergeFunction(5, ""), 0);
    ASSERT_EQ(applyMergeFunction(4, path), kNothingRecorded);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 3);
    EXPECT_EQ(testing_support::readFile(path), before);
    liveTrack = Track{};
    liveState.liveTrackRecording = 0;
}

// A live track that cannot be written: its fixes stay listed as unsaved; with none (cleared, or
// none yet) nothing is listed for a file that is nowhere.
TEST_F(MapEdits, ALiveTrackThatCannotBeWrittenIsKeptUnsavedOnlyWithItsFixes)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("no-such-folder/live.gpx");
    EXPECT_LT(applyMergeFunction(4, path), 0);
    EXPECT_TRUE(layers.empty()) << "no fix: nothing listed";
    liveTrack.list.points = {editPoint(0), editPoint(1)};
    liveState.liveTrackRecording = 1;
    // The write fails as before, but now there are fixes to lose: the layer is listed with
    // modified set and both points, so the track can still be saved elsewhere.
    EXPECT_LT(applyMergeFunction(4, path), 0);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].modified, 1);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 2);
    liveTrack = Track{};
    liveState.liveTrackRecording = 0;
}

} // namespace
} // namespace terrakit
