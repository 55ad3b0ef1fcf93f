#pragma once
// The photo layer: each photo waypoint's picture as a small framed thumbnail beside its
// position, with a leader line back to it, kept from covering the others, faded in when it
// arrives, and the photo under the mouse (or at the profile marker) drawn enlarged on top.
// Thumbnails are made by the download threads into photo slots of the texture pool; a missing one
// is queued as a photo request.
//
// drawPhotoLayer runs inside Paint under sceneLock and holds the request-queue lock for its walk.
#include <cstdint>
#include <vector>

namespace terrakit {

inline constexpr int kFullyShown = 180;

// The fade-in step a newly queued photo starts at, and its growth per frame, for n zoom steps.
int photoQueuedPopStep(int zoomSteps);
int photoPopIncrement(int zoomSteps);

struct ThumbnailCorner {
    double left = 0, top = 0;
};
// Whether a w x h box at (left, top) overlaps none of the boxes placed so far.
bool thumbnailSpotFree(const std::vector<ThumbnailCorner>& placed, double left, double top, double w, double h);

// Where a thumbnail of w x h anchored at (ax, ay) goes, and the try that found the spot (the
// leader's frame corner is that number mod 4); the box is added to placed.
struct ThumbnailPlacement {
    double left = 0, top = 0;
    int leaderCorner = 0;
};
ThumbnailPlacement placeThumbnail(std::vector<ThumbnailCorner>& placed, double ax, double ay, double w, double h);

// One framed thumbnail of pool slot `slot`: the picture (thumbWidth x thumbHeight texels of the
// slot's texture) at scale, turned and mirrored upright by its Exif orientation, with the box's
// top-left corner at (left, top); a leader from frame corner leaderCorner mod 4 to the anchor
// unless leaderCorner is negative.
void drawPhotoThumbnail(int slot, double scale, int leaderCorner, double ax, double ay, int alpha, int thumbWidth,
    int thumbHeight, int orientation, double left, double top);

void drawPhotoLayer();

// What the download threads recorded of a thumbnail they made into a slot, until the photo layer
// hands it to its waypoint.
struct PhotoThumbnailResult {
    int32_t layerId = 0, waypointId = 0;
    int16_t width = 0, height = 0, orientation = 0;
};
void recordPhotoThumbnail(int slot, const PhotoThumbnailResult& result);
// Forgets every recorded result (pool reset, tests).
void clearPhotoThumbnailResults();

} // namespace terrakit
