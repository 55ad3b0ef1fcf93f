#pragma once
// The map frame kept while the profile marker moves along its track. A frame with the marker is
// the map up to the profiled track, that track's segments up to the marker (it is cut there), and
// everything drawn after it. The part up to the track and the track's whole segments are kept
// as pictures: a move of the marker draws only the segments between the kept picture nearest
// before it and the marker, then what lies over the track, and the pixels are those of the
// whole frame drawn again. Checkpoints along the track keep a move back as cheap.
//
// Kept only while nothing else is drawn: any other frame presented, or the view, the window, the
// loaded files or the track's look changed, and the next marker frame is drawn whole and kept
// anew. Guarded by sceneLock.
#include <cstdint>
#include <vector>

#include "platform/gfx/surface.h"

namespace terrakit {

// How far the track renderer's walk along a track has gone: what it carries from one segment to
// the next.
struct TrackWalk {
    int i = 0, j = 0, segStart = 0, previousSegStart = 0, arrowStart = 0, pendingSkip = 0;
    double arrowGap = 0;
    bool arrowPending = false, segmentDrawn = false;
    double stoppedTime = 0;
    double lastDotX = -100, lastDotY = -100;
    // The end point of the last segment walked whole (-1 before the first); true once the walk
    // has passed the last point.
    int lastEnd = -1;
    bool finished = false;
};

// A sprite the track asked for, drawn again in the same order whenever the frame is: the track's
// sprites go over all of its lines.
struct TrackSprite {
    bool arrow = false;
    int x = 0, y = 0;
    uint32_t colour = 0;
    double angle = 0;
};

// A picture of the frame with the track walked so far, and where the walk stood.
struct KeptWalk {
    gfx::SurfacePtr picture;
    TrackWalk walk;
    size_t sprites = 0;
};

// What the kept pictures were drawn for.
struct MarkerFrameKey {
    double viewLeftX = 0, viewTopY = 0, viewMetersPerPixel = 0;
    double viewLeftLon = 0, viewTopLat = 0, viewDegPerPixel = 0;
    int geographicTiles = 0, width = 0, height = 0, tileSet = 0, mouseMode = 0;
    size_t layerCount = 0;
    int layerIndex = -1, trackIndex = -1;
    const void* points = nullptr;
    int pointCount = 0;
    uint32_t colour = 0;
    int trackWidth = 0, alpha = 0, pattern = 0;
    bool showTracks = false, shadeTracks = false, breakTrackSegs = false;
    int shadeType = 0, arrowInterval = 0;
    int32_t framesPresented = 0;
    bool operator==(const MarkerFrameKey&) const = default;
};

struct MarkerFrameState {
    // Off: frames are drawn whole. Keep: this frame draws the profiled track over kept pictures
    // and keeps the part before it; Resume: it starts from the kept part.
    enum class Mode { Off, Keep, Resume } mode = Mode::Off;
    bool valid = false;
    // Set by the track when it was drawn over the kept pictures in this frame.
    bool drawnOverKept = false;
    MarkerFrameKey key;
    KeptWalk walked;                    // the picture the walk is extended on
    std::vector<KeptWalk> checkpoints;  // [0]: the frame up to the track
    std::vector<KeptWalk> nearPictures; // closer together, kept on the walk after a move back
    int checkpointCount = 8;            // besides [0]
    int checkpointSpacing = 1;          // points between checkpoints
    std::vector<TrackSprite> sprites;
    // What the frames cost: frames drawn from kept pictures, and the profiled track's segments
    // walked in all (the whole track each frame when nothing is kept).
    int64_t framesResumed = 0;
    int64_t trackSegmentsWalked = 0;
};

MarkerFrameState& markerFrame();
// This frame starts from the kept pictures, which hold the map, the relief and the user maps.
inline bool resumingMarkerFrame() { return markerFrame().mode == MarkerFrameState::Mode::Resume; }
// Lets the kept pictures go: the device is reset, resized or released.
void forgetMarkerFrame();
// At the start of a frame, under sceneLock: a frame about to resume from the kept pictures keeps
// them anew instead when something they were drawn for changed since the marker frame was asked
// for (another thread may have changed the files in between).
void confirmMarkerFrameMode();

// The frame after the profile marker moved: over the kept pictures where they still hold, drawn
// whole (and kept) otherwise. Caller: the UI thread, without sceneLock.
void paintMarkerFrame();

// Draws the profiled track of this frame over the kept pictures (Keep or Resume); false when
// the track cannot be kept (the caller draws it as usual).
struct TrackLook;
struct PointList;
bool drawProfileTrackOverKept(const TrackLook& look, int layerIndex, int trackIndex, const PointList& list);

} // namespace terrakit
