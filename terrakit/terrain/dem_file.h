#pragma once
// One USGS ASCII elevation model file (a Type A header record, then Type B profiles): its header,
// and its grid once a query has needed it. Elevations are whole metres (or whole scaled units)
// on WGS-84 positions; NAD-27 files are moved onto WGS-84 as they are read.
//
// A grid carries a margin of two cells on each side, filled lazily from neighbouring files.
// Every grid access happens under demLock (dem_query.h).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terrakit {

// Elevation answers that are not heights.
inline constexpr float kNoElevationData = -32767.0f;  // outside every source; a cell not filled yet
inline constexpr float kElevationVoid = -32766.0f;    // a known void
inline constexpr float kElevationPending = -32765.0f; // an elevation tile still being fetched

inline bool isElevationSentinel(float v) { return v == kNoElevationData || v == kElevationVoid; }

// The largest grid a file may ask for: a 1-degree file at 1 arc-second is 3601 x 3601.
inline constexpr int32_t kMaxDemProfiles = 20000;
inline constexpr int32_t kMaxDemRows = 20000;
inline constexpr int64_t kMaxDemCells = 100'000'000;
// Cells around a grid's own samples, filled from neighbouring files.
inline constexpr int32_t kDemMargin = 2;

struct DemQuery {
    int zone = 0;
    int mode = 0; // 0 bilinear, 1 cubic B-spline, 2 cubic Lagrange
    int ownIndex = -1;
    bool noFill = false;
    float boundsEasting = 0, boundsNorthing = 0; // only for the corner test
    double easting = 0, northing = 0;
};

enum class CornerKind { TopLeft, TopRight, BottomLeft, BottomRight };

class dem {
public:
    std::string path;
    std::string name;
    std::string title;
    std::string freeText;
    double seLongitude = 0, seLatitude = 0;
    int32_t processCode = 0;
    std::string sectionalIndicator;
    std::string originCode;
    int32_t demLevel = 0;
    int32_t elevationPattern = 0;
    int32_t referenceSystem = 0; // 0 geographic (arc-seconds), 1 UTM (metres)
    int32_t zone = 0;
    int32_t groundUnits = 0;
    int32_t elevationUnits = 0; // 1 feet, else metres
    int32_t polygonSides = 0;
    // South-west x, y; north-west x, y; north-east x, y; south-east x, y.
    std::array<double, 8> corners{};
    double minElevation = 0, maxElevation = 0;
    double angle = 0;
    int32_t accuracy = 0;
    double resolutionX = 0, resolutionY = 0, resolutionZ = 0;
    int32_t rows = 0, columns = 0;
    int32_t horizontalDatum = 0;
    double originX = 0, top = 0;
    float elevationScale = 1.0f;
    int32_t gridColumns = 0, gridRows = 0;
    std::vector<float> grid; // empty while not loaded
    uint32_t lastUse = 0;
    uint8_t seen = 0;
    // Interpolations of this grid under way further up the stack: a neighbour lookup that loads
    // another file must not free this one meanwhile.
    int32_t pins = 0;
    // The last load failed: the file is not read again on every query.
    bool unusable = false;

    // Reads the header; false when the file cannot be read or its header is not one we can use
    // (logged with the file's path).
    bool open();
    // Reads the header and every profile into grid; false (nothing kept) when the file cannot
    // be read, its header or a profile is unusable, or no profile holds a sample.
    bool load();
    bool loaded() const { return !grid.empty(); }
    int64_t gridBytes() const { return static_cast<int64_t>(grid.size()) * static_cast<int64_t>(sizeof(float)); }
    void unload();

    float elevationAt(const DemQuery& q);
    float cornerValue(const DemQuery& q, CornerKind corner);
    float bilinear(int zone, int ownIndex, bool noFill, double x, double y);
    float bspline(int zone, int ownIndex, bool noFill, double x, double y);
    float lagrange(int zone, int ownIndex, bool noFill, double x, double y);
    float fillVoid(int zone, double x, double y, int ownIndex);
    float groundElevation(double x, double y, int zone, int ownIndex);
    // Widens low and high by the file's own cells (not its margin) that lie within the box of
    // ground positions; false when none does. Loads the grid as a query would.
    bool widenByCellsWithin(double west, double south, double east, double north, float& low, float& high);

    float& cell(int32_t row, int32_t column)
    {
        return grid[static_cast<size_t>(row) * static_cast<size_t>(gridColumns) + static_cast<size_t>(column)];
    }
    double cellX(int32_t column) const { return originX + column * resolutionX; }
    double cellY(int32_t row) const { return top - row * resolutionY; }

private:
    bool readHeader(std::string_view text);
    void shiftToWgs84(double& x, double& y) const;
    // The query point in this file's ground units; false when the file cannot answer it.
    bool groundPoint(const DemQuery& q, double& bx, double& by, double& x, double& y) const;
    bool outsideCorners(double x, double y) const;
    bool ensureLoaded();
    float sampleOrFill(int32_t row, int32_t column, int zone);
    // The cell whose 4 x 4 neighbourhood the cubic interpolators read, with the column and row
    // rounded as each of them does; false when it reaches past the grid.
    bool cubicWindow(double x, double y, double (*round)(double), int32_t& col0, int32_t& row0) const;
};

} // namespace terrakit
