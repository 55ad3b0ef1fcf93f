#pragma once
// ESRI shapefiles: a line file holds a layer's tracks as the parts of one arc, a point file its
// waypoints; reading takes any shape file, points as waypoints and every other shape type as one
// track per part. The .shp, .shx and .dbf files themselves go through shapelib. Registered for
// ".shp".
#include <string>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

struct tagSHPObject;

namespace terrakit {

// Results of readTrack_SHP besides kOk and kFailed.
inline constexpr int kShapeNoAttributeTable = -2;
inline constexpr int kShapeNoNameField = -3;

// The projection file written beside every shape file.
inline constexpr const char* kShapeProjection =
    "GEOGCS[\"Geographic Coordinate System\",DATUM[\"WGS84\",SPHEROID[\"WGS84\",6378137,298.257223560493]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";

// Writes the line file, the point file or both (see shapeFilePaths); kOk also for a layer with
// neither tracks nor waypoints, kFailed when a file cannot be created or written. The files of
// one shape file replace earlier ones only when all of them were written.
int writeTrack_SHP(const Layer& layer, const std::string& path);

// Fills the layer from a shape file: kOk, kFailed (no shape file, no memory),
// kShapeNoAttributeTable, or kShapeNoNameField for a point file whose table has no text field.
// Coordinates are degrees when the largest X and Y are below 360, else UTM metres in the zone the
// map shows (installShapeMapZone).
int readTrack_SHP(const std::string& path, Layer& layer);

// Where the writer puts the shapes of a layer saved to path (ends in ".shp"); empty when the
// layer holds none of that kind.
struct ShapeFilePaths {
    std::string lines;
    std::string points;
};
ShapeFilePaths shapeFilePaths(const std::string& path, bool hasTracks, bool hasWaypoints);

// One point from a vertex: easting and northing are X and Y, ele is Z (0 without Z values), no
// time. Degrees give lat and lon and the UTM position on WGS-84; UTM coordinates are taken in
// mapZone and give lat and lon.
void shapeVertexToPoint(int vertex, const tagSHPObject& shape, TrackPoint& point, bool utm, int mapZone);

// The zone the map shows; the view installs it when the library loads. Without it UTM shape
// files are placed in zone 12, the view's starting zone. Answers the one installed before.
using ShapeMapZone = int (*)();
ShapeMapZone installShapeMapZone(ShapeMapZone zone);

} // namespace terrakit
