/*
 * Implements the shared point arrays behind tracks, and the defaults and release of layers, tracks
 * and waypoints. Each non-empty PointArray points to a counted Block: copying adds a holder,
 * release() takes one away and the last one deletes it. Changes go through edit(), which calls
 * makeOwn() unless this holder is alone and is the owner. The owner is told by its address, so
 * moves have to hand it on.
 */
#include "terrakit/model/records.h"

#include "terrakit/model/selection.h"

#ifndef MW_MAKER_WEB_HOST
#define MW_MAKER_WEB_HOST "www.mapwright.example"
#endif

namespace terrakit {

std::atomic<int32_t> nextLayerId{0};
std::atomic<int32_t> nextWaypointId{0};
std::array<std::atomic<int32_t>, 26> defaultColors{};

const PointArray::Vector PointArray::kNoPoints;

// The source keeps the block alive meanwhile, so a relaxed increment is enough. The copy does not
// become the owner.
PointArray::PointArray(const PointArray& other) noexcept : block_(other.block_)
{
    if (block_)
        block_->holders.fetch_add(1, std::memory_order_relaxed);
}

PointArray::PointArray(PointArray&& other) noexcept : block_(other.block_)
{
    other.block_ = nullptr;
    // Without this the moved array would have no matching owner, and a later copy on change would
    // leave the selection's pointers behind.
    if (block_ && block_->owner.load(std::memory_order_relaxed) == &other)
        block_->owner.store(this, std::memory_order_relaxed);
}

PointArray::PointArray(Vector points) : block_(new Block{std::move(points)})
{
    block_->owner.store(this, std::memory_order_relaxed);
}

PointArray::~PointArray() { release(); }

PointArray& PointArray::operator=(const PointArray& other) noexcept
{
    // Also covers self-assignment and two holders of the same block, where the count must not
    // change.
    if (other.block_ != block_) {
        if (other.block_)
            other.block_->holders.fetch_add(1, std::memory_order_relaxed);
        release();
        block_ = other.block_;
    }
    return *this;
}

PointArray& PointArray::operator=(PointArray&& other) noexcept
{
    if (&other != this) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
        if (block_ && block_->owner.load(std::memory_order_relaxed) == &other)
            block_->owner.store(this, std::memory_order_relaxed);
    }
    return *this;
}

PointArray& PointArray::operator=(Vector points)
{
    // A shared block is dropped first; otherwise edit() would copy points that are overwritten at
    // once.
    letGoIfShared();
    edit() = std::move(points);
    return *this;
}

void PointArray::release() noexcept
{
    if (!block_)
        return;
    // Cleared because a later PointArray at the same address would otherwise pass for the owner.
    if (block_->owner.load(std::memory_order_relaxed) == this)
        block_->owner.store(nullptr, std::memory_order_relaxed);
    // acq_rel makes the other holders' last use of the block happen before the delete.
    if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete block_;
    block_ = nullptr;
}

void PointArray::letGoIfShared() noexcept
{
    if (shared())
        release();
}

// Three cases: no block gets an empty one, a shared block is copied, and a sole holder that is not
// the owner just claims the block.
void PointArray::makeOwn()
{
    if (!block_) {
        block_ = new Block{};
    } else if (block_->holders.load(std::memory_order_acquire) != 1) {
        // Built before anything is released, so a failed allocation leaves this holder as it was.
        // The copy's change count starts again at 0.
        Block* own = new Block{block_->points};
        // The selection's pointers belong to the owner's points, wherever they go.
        if (block_->owner.load(std::memory_order_relaxed) == this)
            followMovedPoints(block_->points.data(), block_->points.size(), own->points.data());
        // Comes after the selection has followed, since releasing may free the old points.
        release();
        block_ = own;
    }
    block_->owner.store(this, std::memory_order_relaxed);
}

Layer gpsLayer;
Layer searchResultsLayer;
Track workTrack;
Track liveTrack;

// Path, names and readProblem are not touched, so a reused layer would keep them.
void initLayer(Layer& layer)
{
    layer.id = nextLayerId.fetch_add(1);
    layer.waypoints.clear();
    layer.tracks.clear();
    layer.nodes.clear();
    layer.url = std::string("http://") + MW_MAKER_WEB_HOST;
    layer.urlname = "Mapwright Home Page";
    layer.time = 0;
    layer.spotFlag = 0;
    layer.isGraph = 0;
    layer.selected = 0;
    layer.color = defaultColors[0].load();
    layer.north = layer.south = layer.east = layer.west = 0;
    layer.wrapNorth = layer.wrapSouth = layer.wrapEast = layer.wrapWest = 0;
    layer.enabled = 1;
    layer.modified = 0;
    layer.modifiedTold = Layer::kNeverTold;
    layer.mergeFlag = 0;
    layer.picDirectory.clear();
    layer.picHTMLDirectory.clear();
    layer.picOffset = 0;
    layer.photos.clear();
    layer.stats = LayerStatistics{};
}

void initTrack(Track& track)
{
    // Lets go of the track's points; its texts and bounds stay.
    track.list = PointList{};
    track.list.color = defaultColors[0].load();
    track.isRoute = 0;
}

void initWaypoint(Waypoint& waypoint)
{
    waypoint.cmt = "";
    waypoint.desc.clear();
    waypoint.url = "";
    waypoint.urlname = "";
    waypoint.type = "";
    waypoint.symbol = "";
    waypoint.position = TrackPoint{};
    waypoint.position.ele = kNoElevation;
    // Time 0 would be a real moment in 1970.
    waypoint.position.time = kNoTime;
    waypoint.screenRect[0] = waypoint.screenRect[1] = waypoint.screenRect[2] = waypoint.screenRect[3] = 0;
    waypoint.id = nextWaypointId.fetch_add(1);
    waypoint.popStep = 180;
    waypoint.thumbWidth = 512;
    waypoint.thumbHeight = 512;
    waypoint.orientation = 0;
}

// Copies every field, the id included, so both layers carry the same one.
void duplicateLayer(const Layer& source, Layer& target) { target = source; }

void freeLayer(Layer& layer)
{
    layer.tracks.clear();
    // clear() alone would keep the capacity.
    layer.tracks.shrink_to_fit();
    layer.waypoints.clear();
    layer.waypoints.shrink_to_fit();
    layer.photos.clear();
    layer.picDirectory.clear();
    layer.picHTMLDirectory.clear();
}

} // namespace terrakit
