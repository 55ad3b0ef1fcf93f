#pragma once
// Building the trail network from the tracks of the enabled layers: combine them into one point
// list, find where they cross, cut them into edges between the crossings and reduce the graph.
// Runs on the manager thread; the texts go to the host as returnMakeNetworkMessage.
#include <cstdint>
#include <vector>

#include "terrakit/analysis/trail_network.h"

namespace terrakit {

struct NetworkBuildParams {
    double parallelThreshold = 0; // metres
    double faceThreshold = 0;
    double contractionThreshold = 0;
    bool showConstruction = false;
    bool showReduction = false;
};

// Every track of the enabled layers end to end. Separators stand between tracks and at gaps;
// a separator has easting and northing -1 and zone 255, and separatorTrack holds the number of
// the track that follows it (-1 for other points). The final separator lies at index count.
struct CombinedTracks {
    std::vector<TrackPoint> points; // count points, then the final separator
    std::vector<int32_t> separatorTrack;
    int32_t count = 0;
    int32_t trackCount = 0;
    std::vector<uint8_t> trackOverlap; // trackCount x trackCount
    int32_t firstTrack = 0;            // the number of the first track that gave points

    bool isSeparator(size_t i) const { return separatorTrack[i] >= 0; }
    bool overlap(int32_t t, int32_t u) const;
};

// 0: a crossing; 1: a piece of track ends here; 2: a piece of track starts here.
struct IntersectionRecord {
    uint8_t kind = 0;
    TrackPoint position{};
    double along1 = 0;
    double along2 = 0;
};

// A jump between consecutive points longer than this splits a track.
inline constexpr double kTrackGapMetres = 1200;

// 0 with the node table in result (slots of degree 0 included); -1 when cancelled, out of memory
// or there is no track to build from.
int buildTrailNetwork(const NetworkBuildParams& params, NodeTable& result);

CombinedTracks combineTracks();
// 0, or -1 when the list found no memory; a cancel returns 0 with what was found.
int findIntersections(const CombinedTracks& combined, std::vector<IntersectionRecord>& out);
// 1 with the crossing point when segment a-b meets c-d (ends included), else 0.
int segmentIntersection(const TrackPoint& a, const TrackPoint& b, const TrackPoint& c, const TrackPoint& d,
    TrackPoint& out, double& ua, double& ub);
// Whether the latitude and longitude boxes of two tracks overlap (touching counts).
bool tracksOverlap(const Track& t, const Track& u);
// Cuts the combined track into edges between the records' nodes in graph.
int buildGraph(
    TrailGraph& graph, bool show, const CombinedTracks& combined, const std::vector<IntersectionRecord>& records);
// Clears what the merged passes no longer mean (times and sensor values) and fills elevations.
void finishNetworkEdges(TrailGraph& graph);

// Sends a status text of the build to the host.
void sendNetworkMessage(const std::string& text);

} // namespace terrakit
