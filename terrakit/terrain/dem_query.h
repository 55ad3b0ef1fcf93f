#pragma once
// The list of elevation model files and the queries that run over it. The UI, 3-D model and
// analysis threads all ask; one lock, demLock, guards the list, every grid, the loaded total and
// the last-hit indexes, so that a grid is never freed or loaded while another query reads it.
// It is taken after every engine lock and no engine lock is taken under it.
#include <cstdint>
#include <mutex>
#include <vector>

#include "terrakit/terrain/dem_file.h"

namespace terrakit {

struct DemState {
    std::vector<dem> demList; // sorted by path
    int64_t demLoadedBytes = 0;
    int32_t lastNeighbourHit = 0;
    int32_t lastDemHit = 0;
};

// Bytes the elevation grids may take before the least recently used are freed; the host gives
// megabytes at start-up.
void setDemCacheBytes(int64_t bytes);
int64_t demCacheBytes();

// Recursive: a void fill asks the list again from inside a query.
std::recursive_mutex& demLock();
// Guarded by demLock.
DemState& demState();

// The grid value another file (not ownIndex) holds for the given corner of the cell at a UTM
// point, or -32767. Expects demLock held.
float demNeighbourValue(int zone, int ownIndex, CornerKind corner, double easting, double northing);

// The DEM passes of an elevation query: the file that answered last, every file, then every file
// with the bounds point 15 m north-east. -32766 when none answers. Expects demLock held.
float demListElevation(double easting, double northing, int zone, int mode, int fill);

// The elevation the files give at a WGS-84 position (bilinear), or -32766 when none has one.
// Takes demLock; unlike GetElevation it never answers from the 3-D model grid, which may have
// been built from these very files or from elevation tiles.
float demElevationAtLatLon(double lat, double lon);

// Whether any file is listed. Takes demLock.
bool demFilesListed();

// The lowest and highest cell of all files within a box of latitude and longitude; false when no
// file has a cell there. Takes demLock.
bool demCellRange(double south, double west, double north, double east, float& low, float& high);

// Frees all grids and empties the list (engine stop, tests).
void clearDemList();

// What the 3-D model's progress screen is told before and after a grid is read.
void ping3dModelProgress();

} // namespace terrakit
