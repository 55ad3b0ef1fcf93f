#pragma once
// Active-contour correction of a track: each point of a file's first track is pulled towards a
// band of uniform colour in a map image around it, its move continuing the previous point's move
// along straight stretches. The corrected track goes to the work track for the user to keep or
// drop; the file's own track is left as it is.
#include <cstdint>
#include <string>
#include <vector>

namespace terrakit {

// A byte raster of the map around the track, one cell per square metre, brighter = larger. The
// cell of a position lies in row floor(easting) - originEasting and column originNorthing -
// floor(northing); positions outside read as empty cells.
struct ContourImage {
    static constexpr int kSide = 600;
    std::vector<uint8_t> cells = std::vector<uint8_t>(kSide * kSide, 0);
    int32_t originEasting = 0, originNorthing = 0;
    int cell(double easting, double northing) const;
};
// Nothing renders the map into it yet, so every cell reads 0 and the image terms add nothing.
extern ContourImage contourImage;

// The candidate window is (2 delta + 1) metres square; its score tables hold 100 x 100 positions.
inline constexpr int16_t kLargestContourDelta = 49;

// The number of cells on both sides of the cell at (easting, northing), along a step chosen by
// the direction (radians, 0 to 2 pi), that are not brighter than it by 4 or more; 0 to 160.
int imageTerm(double easting, double northing, double direction);

// Corrects the first track of the loaded file layerPath into workTrack (sceneLock taken). 0; -1
// when no loaded file has the path or delta lies outside 0..kLargestContourDelta. The caller
// shows the work track.
int fitActiveContour(const std::string& layerPath, int16_t delta, double beta, double zeta, double omega);

} // namespace terrakit
