/*
 * Shows photo waypoints on the map as small framed pictures and makes those pictures for the
 * download threads. drawPhotoLayer looks each photo up as a request and as a pool slot, and queues
 * what is missing. A download thread then runs makeRequestThumbnail, which fills the slot's
 * texture and records size and orientation in a mutex-guarded map. A later walk moves that record
 * into the waypoint before drawing. The photo to be enlarged is skipped in the walk and drawn
 * last, after the queue lock is released.
 */
#include "terrakit/view/photo_layer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <string>

#include "platform/gfx/line.h"
#include "platform/gfx/sprite.h"

#include "terrakit/analysis/exif_reader.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/image_surfaces.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr double kThumbnailScale = 0.2;
constexpr double kEnlargedScale = 0.75;
constexpr double kLayoutWidth = 512, kLayoutHeight = 384;
constexpr uint32_t kFrameColour = 0x33111111u;
constexpr uint32_t kLeaderColour = 0xAA000000u;
constexpr float kPhotoLineWidth = 4.0f;
constexpr int32_t kPhotoRequestRetries = 40;
constexpr int kPlacementTries = 16;
constexpr int kTopographicAlpha = 230, kOtherAlpha = 200, kMarkerAlpha = 225;
constexpr int16_t kLastTopographicTileSet = 7;

// Guards thumbnailResults, which download threads write and the paint walk empties. The walk takes
// it while holding requestQueueLock, so code holding this mutex must not wait for the queue lock.
std::mutex thumbnailResultsMutex;
std::map<int, PhotoThumbnailResult> thumbnailResults;

// Hands what a download thread recorded for the slot to the waypoint it was made for.
void applyThumbnailResult(int slot, int32_t layerId, Waypoint& waypoint)
{
    std::lock_guard<std::mutex> lock(thumbnailResultsMutex);
    auto it = thumbnailResults.find(slot);
    if (it == thumbnailResults.end())
        return;
    // The slot may have gone to another photo since the result was recorded, so both ids must
    // match before the sizes are taken. The entry is erased either way, and a waypoint without a
    // match keeps its old values.
    if (it->second.layerId == layerId && it->second.waypointId == waypoint.id) {
        waypoint.thumbWidth = it->second.width;
        waypoint.thumbHeight = it->second.height;
        waypoint.orientation = it->second.orientation;
    }
    thumbnailResults.erase(it);
}

bool turnedQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

// Exif orientations 2, 4, 5 and 7 are mirror images; each is mirrored left to right first,
// then turned clockwise by the angle.
struct Uprighting {
    bool mirrored = false;
    double angle = 0;
};

// Positive angles turn clockwise on screen. Values outside 2 to 8 leave the picture as stored.
Uprighting uprightingFor(int orientation)
{
    constexpr double quarter = 1.570796325, half = 3.14159265;
    switch (orientation) {
    case 2: return {true, 0};
    case 3: return {false, half};
    case 4: return {true, half};
    case 5: return {true, -quarter};
    case 6: return {false, quarter};
    case 7: return {true, quarter};
    case 8: return {false, -quarter};
    default: return {false, 0};
    }
}

// The layer and waypoint ids travel in x and y, the key drawPhotoLayer looks requests up by and
// makeRequestThumbnail copies into its result. The caller must hold requestQueueLock.
void queuePhotoRequest(const Layer& layer, Waypoint& waypoint)
{
    auto* request = new TileRequest;
    request->x = layer.id;
    request->y = waypoint.id;
    request->tileSet = 0;
    request->zone = kPhotoZone;
    request->retriesLeft = kPhotoRequestRetries;
    request->isPhoto = 1;
    request->photoPath = waypoint.url.str();
    pushFront(request);
}

struct EnlargedPhoto {
    bool remembered = false;
    double left = 0, top = 0;
};

int thumbnailAlpha()
{
    return view.TileSet >= 0 && view.TileSet <= kLastTopographicTileSet ? kTopographicAlpha : kOtherAlpha;
}

// The thumbnail of a photo request, made by a download thread into the pool slot with poolLock
// held: 0, -1 (try again) or -2 (give up).
int makeRequestThumbnail(const TileRequest& request, int slot, int thread)
{
    gfx::TexturePtr texture = sharedPoolTexture(slot);
    if (!texture)
        return -1;
    std::vector<uint8_t> bytes;
    std::string reason;
    const PhotoSource read = readPhotoSource(request.photoPath, thread, bytes, reason);
    if (read != PhotoSource::Read) {
        logPrintf("Photo thumbnail %s: %s\n", request.photoPath.c_str(), reason.c_str());
        return read == PhotoSource::FetchFailed ? -1 : -2;
    }
    // Clears the texture first, since a thumbnail smaller than it would leave texels of the slot's
    // former picture beside it.
    if (gfx::SurfacePtr level = texture->surfaceLevel(0))
        std::fill(level->pixels(), level->pixels() + static_cast<size_t>(level->width()) * level->height(), 0u);
    int width = kThumbnailBox, height = kThumbnailBox;
    const int result = createThumbnail(width, height, texture, "", bytes.data(), bytes.size());
    if (result != 0)
        return result;
    // Recorded only after createThumbnail succeeded, with the size it left in width and height.
    // The orientation comes from the photo's own bytes, as the texture holds only pixels.
    recordPhotoThumbnail(slot,
        {request.x, request.y, static_cast<int16_t>(width), static_cast<int16_t>(height), readExifOrientation(bytes)});
    return 0;
}

// Initialising this constant registers the callback; its value has no use of its own.
const bool photoThumbnailerInstalled = [] {
    setPhotoThumbnailer(makeRequestThumbnail);
    return true;
}();

} // namespace

// With one zoom step a photo starts at 180 / 3 = 60 and grows by 180 / 5 = 36 a frame: it is drawn
// at alpha 60, 96, 132 and 168, then at its normal alpha.
int photoQueuedPopStep(int zoomSteps) { return kFullyShown / (2 * zoomSteps + 1); }
int photoPopIncrement(int zoomSteps) { return kFullyShown / (2 * zoomSteps + 3); }

// One w and h serve for the new box and the placed ones, so a list must hold boxes of a single
// size. Touching edges count as overlap: with w 100 and a box at left 0, left 100 in the same row
// is refused.
bool thumbnailSpotFree(const std::vector<ThumbnailCorner>& placed, double left, double top, double w, double h)
{
    for (const ThumbnailCorner& box : placed) {
        const bool apart = left + w < box.left || left > box.left + w || top + h < box.top || top > box.top + h;
        if (!apart)
            return false;
    }
    return true;
}

ThumbnailPlacement placeThumbnail(std::vector<ThumbnailCorner>& placed, double ax, double ay, double w, double h)
{
    ThumbnailPlacement spot{ax + 10, ay + 10, 0};
    bool found = thumbnailSpotFree(placed, spot.left, spot.top, w, h);
    for (int k = 1; !found && k <= kPlacementTries; ++k) {
        // Integer division widens the ring: r is 10 for k 1 to 7, 30 for 8 to 15 and 50 for 16. k
        // mod 4 also names the frame corner for the leader, so the cases cannot be renumbered
        // freely: k = 2 puts the box up and left, and corner 2 is its bottom right.
        const double r = 20.0 * (k / 8) + 10;
        switch (k % 8) {
        case 0: spot = {ax + r, ay + r, k}; break;
        case 1: spot = {ax - w - 3 - r, ay + r, k}; break;
        case 2: spot = {ax - w - 3 - r, ay - h - 3 - r, k}; break;
        case 3: spot = {ax + r + 3, ay - h - 3 + r, k}; break;
        case 4: spot = {ax + r + 3, ay - h / 2, k}; break;
        case 5: spot = {ax - w / 2, ay + r, k}; break;
        case 6: spot = {ax - w - 3 - r, ay - h / 2, k}; break;
        default: spot = {ax - w / 2, ay - h - 3 - r, k}; break;
        }
        found = thumbnailSpotFree(placed, spot.left, spot.top, w, h);
    }
    // With every try taken, the box goes above and right of the anchor and may cover others;
    // corner 3, its bottom left, is the nearest to the anchor.
    if (!found)
        spot = {ax + 5, ay - h - 5, 3};
    placed.push_back({spot.left, spot.top});
    return spot;
}

// Needs lineDrawer between begin and end, and a sprite batch ready to draw. A size of 0 or less
// draws nothing, not even the frame.
void drawPhotoThumbnail(int slot, double scale, int leaderCorner, double ax, double ay, int alpha, int thumbWidth,
    int thumbHeight, int orientation, double left, double top)
{
    gfx::TexturePtr texture = sharedPoolTexture(slot);
    if (!texture || thumbWidth <= 0 || thumbHeight <= 0)
        return;
    const Uprighting upright = uprightingFor(orientation);
    const double w = thumbWidth, h = thumbHeight;
    const double boxW = (turnedQuarter(orientation) ? h : w) * scale;
    const double boxH = (turnedQuarter(orientation) ? w : h) * scale;
    const gfx::Vec2 frame[5] = {
        {static_cast<float>(left - 1), static_cast<float>(top - 1)},
        {static_cast<float>(left + boxW + 1), static_cast<float>(top - 1)},
        {static_cast<float>(left + boxW + 1), static_cast<float>(top + boxH + 1)},
        {static_cast<float>(left - 1), static_cast<float>(top + boxH + 1)},
        {static_cast<float>(left - 1), static_cast<float>(top - 1)},
    };
    MW_DX_CHECK(dx.lineDrawer->draw(frame, 5, kFrameColour));
    if (leaderCorner >= 0) {
        const gfx::Vec2 leader[2] = {frame[leaderCorner % 4], {static_cast<float>(ax), static_cast<float>(ay)}};
        MW_DX_CHECK(dx.lineDrawer->draw(leader, 2, kLeaderColour));
    }
    // A picture turned a quarter about its own centre must still fill its box: move it by half
    // the difference of its sides (signed, so that tall pictures move the other way).
    if (turnedQuarter(orientation)) {
        // For 128 x 96 texels at scale 0.5 the box is 48 x 64 and d is 8. Turned about its centre,
        // the 64 x 48 picture lands 8 pixels too far right and 8 too high, which this shift
        // undoes.
        const double d = std::trunc((w - h) / 2) * scale;
        left -= d;
        top += d;
    }
    const auto f = [](double v) { return static_cast<float>(v); };
    const gfx::Vec2 scaling{f(scale), f(scale)};
    // The rotation centre is in scaled pixels because scaling comes before the turn.
    const gfx::Vec2 centre{f(w / 2 * scale), f(h / 2 * scale)};
    const gfx::Vec2 corner{f(left), f(top)};
    gfx::Matrix matrix = gfx::Matrix::transformation2D(nullptr, &scaling, &centre, f(upright.angle), &corner);
    // Mirrors in texels, ahead of scale and turn: x becomes w - x, so the picture stays between 0
    // and w.
    if (upright.mirrored)
        matrix = gfx::Matrix::scaling(-1, 1, 1) * gfx::Matrix::translation(f(w), 0, 0) * matrix;
    const gfx::Rect source{0, 0, std::min(thumbWidth, texture->width()), std::min(thumbHeight, texture->height())};
    dx.spriteBatch->setTransform(matrix);
    MW_DX_CHECK(dx.spriteBatch->draw(
        texture, &source, nullptr, nullptr, static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFFu));
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
}

void drawPhotoLayer()
{
    const double s = kThumbnailScale * overlaySettings.symbolScale;
    const double boxW = kLayoutWidth * s, boxH = kLayoutHeight * s;
    const int n = std::max(1, view.numZoomSteps);
    const double t = profileMarker.highlightAnimStep;
    // Scale and alpha grow with the animation step over a span of 10 * n. With n = 1, s = 0.2 and
    // step 5 the scale is 0.2 + 0.5 * 0.55 = 0.475 and ha is 180 + 37 = 217.
    const double hs = s + t / (10.0 * n) * (kEnlargedScale - s);
    const int ha = std::min(255, 180 + (75 * profileMarker.highlightAnimStep) / (10 * n));
    const int viewW = windowWidth(), viewH = windowHeight();

    dx.lineDrawer->setWidth(kPhotoLineWidth);
    dx.lineDrawer->begin();
    bool downloadsPending = false;
    EnlargedPhoto enlarged;
    const Waypoint* markerWaypoint = nullptr;
    {
        EngineGuard queueLock(requestQueueLock);
        std::vector<ThumbnailCorner> placed;
        for (Layer& layer : layers) {
            if (!layer.enabled)
                continue;
            for (Waypoint& waypoint : layer.waypoints) {
                if (!waypoint.isPhoto() || !waypoint.position.isWalked())
                    continue;
                int ax = 0, ay = 0;
                worldToScreen(ax, ay, waypoint.position);
                // One box of margin keeps photos whose anchor is just outside the window. Those
                // farther out are neither requested nor drawn, and their rectangle is emptied so
                // no old place remains.
                if (ax < -kLayoutWidth * s || ax > viewW + kLayoutWidth * s || ay < -kLayoutHeight * s ||
                    ay > viewH + kLayoutHeight * s) {
                    std::fill(std::begin(waypoint.screenRect), std::end(waypoint.screenRect), 0);
                    continue;
                }
                RequestState state = RequestState::NotQueued;
                TileRequest* found = lookupRequest(kPhotoZone, state, 0, layer.id, waypoint.id);
                if (state == RequestState::HeadOrTaken) {
                    paintState.viewComplete = false;
                    downloadsPending = true;
                    continue;
                }
                const int slot = findPoolSlot(kPhotoZone, layer.id, waypoint.id, 0, frameStamp());
                // An Unlinked request is freed here and replaced by a new one even if a slot was
                // found. NotQueued leads to a new request only without a slot.
                if (state == RequestState::Unlinked || (state == RequestState::NotQueued && slot < 0)) {
                    if (state == RequestState::Unlinked)
                        delete found;
                    waypoint.popStep = static_cast<uint8_t>(photoQueuedPopStep(n));
                    std::fill(std::begin(waypoint.screenRect), std::end(waypoint.screenRect), 0);
                    queuePhotoRequest(layer, waypoint);
                    paintState.viewComplete = false;
                    downloadsPending = true;
                    continue;
                }
                if (slot < 0)
                    continue;
                // Must come before the sizes and the orientation are used below.
                applyThumbnailResult(slot, layer.id, waypoint);
                int alpha = thumbnailAlpha();
                const ThumbnailPlacement spot = placeThumbnail(placed, ax, ay, boxW, boxH);
                const bool turned = turnedQuarter(waypoint.orientation);
                waypoint.screenRect[0] = static_cast<int32_t>(std::lround(spot.left));
                waypoint.screenRect[1] = static_cast<int32_t>(std::lround(spot.top));
                waypoint.screenRect[2] = static_cast<int32_t>(std::lround(spot.left + (turned ? boxH : boxW)));
                waypoint.screenRect[3] = static_cast<int32_t>(std::lround(spot.top + (turned ? boxW : boxH)));
                // The step serves as alpha before it advances, and another frame is asked for so
                // that the fade goes on.
                if (waypoint.popStep < kFullyShown) {
                    alpha = waypoint.popStep;
                    waypoint.popStep =
                        static_cast<uint8_t>(std::min(kFullyShown, waypoint.popStep + photoPopIncrement(n)));
                    paintState.animateNextFrame = true;
                }
                // Compares addresses: only this waypoint's own position matches, not another at
                // the same coordinates.
                const bool atMarker = paintInputs.profileMarkerPoint == &waypoint.position;
                if (slot == profileMarker.hoverPhotoSlot || atMarker) {
                    enlarged = {true, spot.left, spot.top};
                    profileMarker.hoverPhotoSlot = slot;
                    if (atMarker)
                        markerWaypoint = &waypoint;
                    // Its spot stays in placed, so the other thumbnails do not move while it is
                    // enlarged.
                    continue;
                }
                drawPhotoThumbnail(slot, s, spot.leaderCorner, ax, ay, alpha, waypoint.thumbWidth, waypoint.thumbHeight,
                    waypoint.orientation, spot.left, spot.top);
            }
        }
    }
    dx.lineDrawer->end();
    if (downloadsPending)
        wakeDownloadThreads();

    if (profileMarker.hoverPhotoSlot < 0 || !enlarged.remembered)
        return;
    // Half the growth goes to each side: from 0.2 to 0.475 the corner moves 70.4 pixels left and
    // 52.8 up.
    double left = enlarged.left - (hs - s) * kLayoutWidth / 2;
    double top = enlarged.top - (hs - s) * kLayoutHeight / 2;
    // Sends the batched small thumbnails out first, so the enlarged photo and its frame land on
    // top of them.
    MW_DX_CHECK(dx.spriteBatch->flush());
    dx.lineDrawer->begin();
    if (markerWaypoint) {
        profileMarker.highlightAnimStep = std::min(profileMarker.highlightAnimStep, 10 * n);
        const double step = profileMarker.highlightAnimStep;
        profileMarker.highlightAnimStep += 4;
        // Glides the photo from near its own spot to (5, 5). From step 0 with n = 1, successive
        // frames use steps 0, 4, 8 and 10, and f is 1, 0.6, 0.2 and 0.
        const double f = 1 - step / (10.0 * n);
        left = left * f + 5;
        top = top * f + 5;
        drawPhotoThumbnail(profileMarker.hoverPhotoSlot, hs + 0.3, -1, 0, 0, kMarkerAlpha, markerWaypoint->thumbWidth,
            markerWaypoint->thumbHeight, markerWaypoint->orientation, left, top);
    } else if (const Waypoint* hovered = selection.hoverWaypoint) {
        drawPhotoThumbnail(profileMarker.hoverPhotoSlot, hs, -1, 0, 0, ha, hovered->thumbWidth, hovered->thumbHeight,
            hovered->orientation, left, top);
    }
    dx.lineDrawer->end();
}

// A later result for the same slot replaces one not yet collected.
void recordPhotoThumbnail(int slot, const PhotoThumbnailResult& result)
{
    std::lock_guard<std::mutex> lock(thumbnailResultsMutex);
    thumbnailResults[slot] = result;
}

void clearPhotoThumbnailResults()
{
    std::lock_guard<std::mutex> lock(thumbnailResultsMutex);
    thumbnailResults.clear();
}

} // namespace terrakit
