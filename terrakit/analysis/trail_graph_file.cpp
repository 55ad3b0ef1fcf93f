#include "terrakit/analysis/trail_graph_file.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "platform/port/safe_file.h"

#include "terrakit/analysis/network_layers.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"
#include "terrakit/model/writer_refusal.h"

namespace terrakit {
namespace {

constexpr size_t kIntBytes = 4;
constexpr size_t kPointBytes = sizeof(TrackPoint);
constexpr size_t kSlotBytes = 9;
constexpr size_t kNodeHeadBytes = kIntBytes + kPointBytes + kIntBytes;

void putInt(std::string& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

void putPoint(std::string& out, const TrackPoint& p)
{
    // The point's own layout is the file's (little-endian, pads included), byte for byte.
    char raw[kPointBytes];
    std::memcpy(raw, &p, kPointBytes);
    out.append(raw, kPointBytes);
}

class TgfCursor {
public:
    explicit TgfCursor(std::string_view bytes) : bytes_(bytes) { }
    size_t left() const { return bytes_.size() - at_; }
    bool readInt(int32_t& v)
    {
        if (left() < kIntBytes)
            return false;
        uint32_t u = 0;
        for (size_t k = 0; k < 4; ++k)
            u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_ + k])) << (8 * k);
        at_ += kIntBytes;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool readByte(uint8_t& v)
    {
        if (left() < 1)
            return false;
        v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool readPoint(TrackPoint& p)
    {
        if (left() < kPointBytes)
            return false;
        std::memcpy(&p, bytes_.data() + at_, kPointBytes);
        at_ += kPointBytes;
        return true;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

constexpr uint8_t kFirstZone = 1, kLastZone = 60;
// 9999-12-31 23:59:59 UTC, the last second a four-digit year names: python3 -c "import calendar;
// print(calendar.timegm((9999,12,31,23,59,59)))"
constexpr int64_t kLatestTgfTime = 253'402'300'799;

// No time, or one from 1970 to the end of the year 9999: the differences of two such times, which
// durations, speeds and every export reckon with, never overflow.
bool isTgfPointTime(int64_t time) { return time == kNoTime || (time >= 0 && time <= kLatestTgfTime); }

// A point the graph can use: on the earth, in a UTM zone, with finite grid coordinates,
// elevation, speed and temperature (no elevation is -1, never a NaN that every climb summed over
// the edge would carry), a time in range and a fraction of a second from 0 to 1.
bool isSoundTgfPoint(const TrackPoint& p)
{
    return isOnEarth(p.lat, p.lon) && p.zone >= kFirstZone && p.zone <= kLastZone && std::isfinite(p.easting) &&
        std::isfinite(p.northing) && std::isfinite(p.ele) && std::isfinite(p.speed) && std::isfinite(p.temp) &&
        isTgfPointTime(p.time) && p.fraction >= 0 && p.fraction <= 1;
}

// The two slots naming one edge, as read.
struct EdgeUse {
    int ownedBy = -1, ownedNeighbour = -1;
    int heldBy = -1, heldNeighbour = -1;
    int uses = 0;
};

constexpr const char* kNoNetworkToWrite = "the file has no trail network, and a .tgf file holds trail networks only";

int readLayerFile_TGF(const std::string& path, Layer& layer)
{
    if (readGraph_TGF(layer, path) != 0)
        return kFailed;
    networkToLayer(layer);
    return kOk;
}

// A layer loaded from a file holds waypoints and tracks, not its node table: the table is built
// again from them so the file written is one the reader takes. A layer without edges would give
// a file the reader refuses, so it is not written.
int writeLayerFile_TGF(const std::string& path, const Layer& layer)
{
    const NodeTable& table = layer.nodes.empty() ? networkFromLayer(layer) : layer.nodes;
    if (!hasTrailEdges(table))
        return refuseToWrite("writeGraph_TGF", path, kNoNetworkToWrite, kFailed);
    return writeGraph_TGF(table, layer.color, path) == 0 ? kOk : kFailed;
}

const FormatRegistration tgfFormat{".tgf", {.read = readLayerFile_TGF, .write = writeLayerFile_TGF}};

} // namespace

std::string encodeGraph_TGF(const NodeTable& nodes, int32_t layerColour)
{
    std::unordered_map<const GraphNode*, int32_t> nodeNumber;
    std::unordered_map<const PointList*, int32_t> edgeNumber;
    std::vector<const PointList*> edges;
    for (const auto& node : nodes) {
        if (!node || node->degree <= 0)
            continue;
        nodeNumber.emplace(node.get(), static_cast<int32_t>(nodeNumber.size()));
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s)
            if (node->owned[s] && edgeNumber.emplace(node->edges[s].get(), static_cast<int32_t>(edges.size())).second)
                edges.push_back(node->edges[s].get());
    }
    std::string out;
    putInt(out, layerColour);
    putInt(out, static_cast<int32_t>(edges.size()));
    for (const PointList* edge : edges) {
        putInt(out, edge->count());
        for (const TrackPoint& p : edge->points)
            putPoint(out, p);
    }
    putInt(out, static_cast<int32_t>(nodeNumber.size()));
    for (const auto& node : nodes) {
        if (!node || node->degree <= 0)
            continue;
        putInt(out, node->color);
        putPoint(out, node->position);
        putInt(out, node->degree);
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s) {
            const auto n = nodeNumber.find(node->neighbors[s]);
            const auto e = edgeNumber.find(node->edges[s].get());
            putInt(out, n == nodeNumber.end() ? -1 : n->second);
            out.push_back(node->owned[s] ? 1 : 0);
            putInt(out, e == edgeNumber.end() ? -1 : e->second);
        }
    }
    return out;
}

int writeGraph_TGF(const NodeTable& nodes, int32_t layerColour, const std::string& path)
{
    return port::saveFileSafely(path, encodeGraph_TGF(nodes, layerColour)) ? 0 : -1;
}

int decodeGraph_TGF(std::string_view bytes, Layer& layer)
{
    layer.nodes.clear();
    TgfCursor in(bytes);
    int32_t colour = 0, edgeCount = 0, nodeCount = 0;
    if (!in.readInt(colour) || !in.readInt(edgeCount) || edgeCount <= 0 ||
        static_cast<size_t>(edgeCount) > in.left() / kIntBytes)
        return -1;
    std::vector<EdgeRef> edges;
    edges.reserve(static_cast<size_t>(edgeCount));
    for (int32_t e = 0; e < edgeCount; ++e) {
        int32_t n = 0;
        if (!in.readInt(n) || n < 0 || static_cast<size_t>(n) > in.left() / kPointBytes)
            return -1;
        std::vector<TrackPoint> points(static_cast<size_t>(n));
        for (TrackPoint& p : points)
            if (!in.readPoint(p) || !isSoundTgfPoint(p))
                return -1;
        edges.push_back(makeEdge(std::move(points)));
    }
    if (!in.readInt(nodeCount) || nodeCount <= 0 || static_cast<size_t>(nodeCount) > in.left() / kNodeHeadBytes)
        return -1;
    NodeTable table = makeNodeTable(static_cast<size_t>(nodeCount));
    std::vector<EdgeUse> uses(edges.size());
    for (int32_t k = 0; k < nodeCount; ++k) {
        GraphNode& node = *table[static_cast<size_t>(k)];
        int32_t nodeColour = 0, degree = 0;
        if (!in.readInt(nodeColour) || !in.readPoint(node.position) || !isSoundTgfPoint(node.position) ||
            !in.readInt(degree) || degree < 0 || static_cast<size_t>(degree) > in.left() / kSlotBytes)
            return -1;
        node.color = nodeColour;
        for (int32_t s = 0; s < degree; ++s) {
            int32_t neighbour = 0, edge = 0;
            uint8_t owned = 0;
            if (!in.readInt(neighbour) || !in.readByte(owned) || !in.readInt(edge))
                return -1;
            if (neighbour < 0 || neighbour >= nodeCount || edge < 0 || edge >= edgeCount)
                return -1;
            EdgeUse& use = uses[static_cast<size_t>(edge)];
            if (++use.uses > 2)
                return -1;
            if (owned) {
                if (use.ownedBy >= 0)
                    return -1;
                use.ownedBy = k;
                use.ownedNeighbour = neighbour;
            } else {
                if (use.heldBy >= 0)
                    return -1;
                use.heldBy = k;
                use.heldNeighbour = neighbour;
            }
            appendNeighbor(
                node, table[static_cast<size_t>(neighbour)].get(), edges[static_cast<size_t>(edge)], owned != 0);
        }
    }
    for (const EdgeUse& use : uses)
        if (use.uses != 2 || use.ownedNeighbour != use.heldBy || use.heldNeighbour != use.ownedBy)
            return -1;
    layer.color = colour;
    layer.isGraph = 1;
    layer.enabled = 1;
    layer.tracks.clear();
    layer.nodes = std::move(table);
    return 0;
}

int readGraph_TGF(Layer& layer, const std::string& path)
{
    // Only a regular file: a named pipe would block the open and a device read for ever.
    FileBytes bytes;
    if (path.empty() || loadFileBytes("readGraph_TGF", path, bytes) != kOk)
        return -1;
    if (decodeGraph_TGF(bytes.view(), layer) != 0) {
        logPrintf("readGraph_TGF: Unable to read '%s'\n", path.c_str());
        return -1;
    }
    layer.path = path;
    return 0;
}

} // namespace terrakit
