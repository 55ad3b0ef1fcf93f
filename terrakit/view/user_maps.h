#pragma once
// User maps: the user's own pictures (scanned paper maps, park plans) placed on the map by
// calibration and drawn over the tiles, under the overlays, each with its own opacity. Three
// image pixels tied to three map positions give an affine transform straight to window pixels;
// two give a plain scale per axis.
//
// Guarded by sceneLock: the host's commands change the list and the calibration state on the UI
// thread, and Paint reads and refits them on every 2-D frame.
#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "platform/gfx/math.h"
#include "platform/gfx/texture.h"

#include "terrakit/model/records.h"

namespace terrakit {

// Image point 2 until the picture is loaded and its real size known.
inline constexpr int16_t kUserMapPlaceholderSize = 10000;

struct UserMap {
    std::string path; // the key by which the host names the map (exact match)
    uint8_t enabled = 1;
    // Map positions of image pixels (0, 0) and (width, height); after a three-point fit their
    // latitudes and longitudes are the bounding box of the image instead.
    TrackPoint topLeft{};
    TrackPoint bottomRight{};
    TrackPoint centre{};
    double rotation = 0; // radians, for the two-point drawing
    uint8_t alpha = 200;
    // 0-2: map positions; 3-5: image pixels, x in easting and y in northing. An image point 3
    // with x < 0 leaves only two points.
    std::array<TrackPoint, 6> calPoints{};
    // Ground size of one image pixel: degrees on tile sets laid out in degrees, else metres.
    float unitsPerPixelX = 0, unitsPerPixelY = 0;
    int16_t width = kUserMapPlaceholderSize, height = kUserMapPlaceholderSize;
    // Image pixel to window pixel of the view of the last three-point fit:
    // window y = c0 x + c1 y + c2, window x = c3 x + c4 y + c5.
    std::array<double, 6> coef{};
    gfx::TexturePtr texture;
};

// In drawing order.
extern std::list<UserMap> userMaps;

// The host's calibration of a map (calibrating, the pending click, which map and which point).
struct CalibrationState {
    uint8_t calibrating = 0;
    uint8_t calibrationClickPending = 0;
    const UserMap* calibrationUserMap = nullptr;
    int32_t calibrationPointIndex = 0;
};
extern CalibrationState calibration;

// The point-selection mouse mode, in which calibrations take their clicks and the handles show.
inline constexpr int16_t kPointSelectMode = 4;

// Places the map's corners on the window inset by 50 pixels.
void setNewMapCorners(UserMap& map);
// Appends a map of the picture at path covering the window inset by 50 pixels, and fits it.
UserMap& addUserMapEntry(const std::string& path);
// The map of that path; null when there is none.
UserMap* findUserMap(const std::string& path);
// Drops the map with its texture; a calibration of it ends.
bool removeUserMapEntry(const std::string& path);
// Empties the list (engine shutdown, tests).
void clearUserMaps();

// 0, or -1 when three points are collinear or repeated (the coefficients keep their values).
int fitUserMapTransform(UserMap& map);
// Fires returnCalibrationPoint for points 0, 1 and 2; null does nothing.
void sendCalibrationPoints(const UserMap* map);
// Draws every enabled map and, in the point-selection mode, the calibration handles.
void drawUserMaps();

// The matrix the map is drawn with: image pixels to window pixels.
gfx::Matrix userMapMatrix(const UserMap& map);

// Gaussian elimination with partial pivoting of a 6 x 7 augmented matrix (row-major); false on a
// zero pivot. backSubstitute then solves the triangular system into result.
using AugmentedMatrix = std::array<std::array<double, 7>, 6>;
bool gaussEliminate(AugmentedMatrix& a);
void backSubstitute(const AugmentedMatrix& a, std::array<double, 6>& result);
// The affine transform that carries three source points exactly to three targets, in the
// layout of UserMap::coef; false when the source points are collinear or repeated.
struct PlanePoint {
    double x = 0, y = 0;
};
bool fitAffine3(
    const std::array<PlanePoint, 3>& from, const std::array<PlanePoint, 3>& to, std::array<double, 6>& coef);
// The matrix that draws with such coefficients.
gfx::Matrix affineMatrix(const std::array<double, 6>& coef);

// Each point (x, y) becomes (x m11 + y m21 + m41, x m12 + y m22 + m42).
void transformPolyline3(std::array<gfx::Vec2, 3>& points, const gfx::Matrix& m);

} // namespace terrakit
