/*
 * Keeps the list of user pictures and draws the enabled ones over the 2-D map. Per frame a picture
 * goes through fit, load and draw: its calibration points are turned into a placement for the
 * current view, its texture is loaded at the first need, and one matrix carries picture pixels to
 * window pixels. The placement has three forms, a rectangle while the map is being calibrated, a
 * scale per axis from two points and an affine transform from three. The fit and the matrix pick
 * the form by the same tests and must go on agreeing. The calibration state points into the list,
 * so removing a map has to reset it.
 */
#include "terrakit/view/user_maps.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/gfx/image_io.h"
#include "platform/gfx/line.h"
#include "platform/gfx/sprite.h"

#include "terrakit/core/cursor_table.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/image_surfaces.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

// A std::list because its elements never move: calibration.calibrationUserMap and the reference
// given out by addUserMapEntry stay valid while other maps come and go.
std::list<UserMap> userMaps;
CalibrationState calibration;

namespace {

constexpr int kNewMapInset = 50;
// In picture pixels, not window pixels: the map's matrix scales it, so at a scale of a half the
// arm is 35 window pixels long. kHandleWidth does not go through the matrix.
constexpr int kHandleLength = 70;
constexpr uint32_t kHandleColour = 0xEE00FF00u;
constexpr float kHandleWidth = 4.0f;
constexpr int kCalibrationLabelSlot = 2;

// A failure box asked for and not yet answered: further failures are only logged, and their maps
// stay enabled to be tried again. The box waits until the frame's locks are released; the next
// frame presented after it clears the guard.
struct UserMapFailureGuard {
    bool boxAsked = false;
    // The value of paintState.framesPresented at the request. It is only compared for being
    // different, so the counter may wrap.
    int32_t askedInFrame = 0;
};
UserMapFailureGuard failureGuard;

// Identity is by address. The pointer alone is not enough, the calibrating flag must be set as
// well.
bool beingCalibrated(const UserMap& map) { return calibration.calibrating && calibration.calibrationUserMap == &map; }

// The x of the third image point doubles as the marker: addUserMapEntry sets it to -1, and any
// value from 0 up switches the map to the affine fit.
bool hasThreePoints(const UserMap& map) { return map.calPoints[5].easting >= 0; }

// Case 1: upright between topLeft and bottomRight while the map is being calibrated.
void fitCalibrationRectangle(UserMap& map)
{
    // Latitude and northing fall down the picture while longitude and easting grow to the right,
    // hence the opposite order of the subtractions. Latitudes 48 and 47 over a height of 1000 give
    // 0.001 degrees a pixel.
    if (view.geographicTiles) {
        map.unitsPerPixelY = static_cast<float>((map.topLeft.lat - map.bottomRight.lat) / map.height);
        map.unitsPerPixelX = static_cast<float>((map.bottomRight.lon - map.topLeft.lon) / map.width);
    } else {
        map.unitsPerPixelY = static_cast<float>((map.topLeft.northing - map.bottomRight.northing) / map.height);
        map.unitsPerPixelX = static_cast<float>((map.bottomRight.easting - map.topLeft.easting) / map.width);
    }
}

// Case 2: a plain scale per axis from two points, extrapolated to the image's edges.
void fitTwoPoints(UserMap& map)
{
    // Points 0 and 1 are places, 3 and 4 the pixels they belong to, with x in easting and y in
    // northing.
    const TrackPoint& a = map.calPoints[0];
    const TrackPoint& b = map.calPoints[1];
    const TrackPoint& ia = map.calPoints[3];
    const TrackPoint& ib = map.calPoints[4];
    // Both eastings are expressed in the view's zone first, since eastings of different zones
    // cannot be subtracted.
    const double ea = shiftEastingToZone(a.northing, a.easting, a.zone, view.UTMzone);
    const double eb = shiftEastingToZone(b.northing, b.easting, b.zone, view.UTMzone);
    // Sorting each axis by itself makes the order of the two points irrelevant. It takes the
    // picture as north up: the smaller x goes with the smaller easting, the smaller y with the
    // larger northing.
    const double minE = std::min(ea, eb), maxE = std::max(ea, eb);
    const double minN = std::min(a.northing, b.northing), maxN = std::max(a.northing, b.northing);
    const double minLat = std::min(a.lat, b.lat), maxLat = std::max(a.lat, b.lat);
    const double minLon = std::min(a.lon, b.lon), maxLon = std::max(a.lon, b.lon);
    const double minX = std::min(ia.easting, ib.easting), maxX = std::max(ia.easting, ib.easting);
    const double minY = std::min(ia.northing, ib.northing), maxY = std::max(ia.northing, ib.northing);
    // These distances are divisors below, so the two image points must differ in both x and y.
    const double dX = std::abs(ib.easting - ia.easting), dY = std::abs(ib.northing - ia.northing);
    const double eSize = std::abs(eb - ea) / dX, nSize = std::abs(b.northing - a.northing) / dY;
    const double lonSize = std::abs(b.lon - a.lon) / dX, latSize = std::abs(b.lat - a.lat) / dY;
    // Only the size used for drawing depends on the tile set. The corners below are filled in
    // metres and in degrees whichever it is.
    map.unitsPerPixelX = static_cast<float>(view.geographicTiles ? lonSize : eSize);
    map.unitsPerPixelY = static_cast<float>(view.geographicTiles ? latSize : nSize);

    const auto zone = static_cast<uint8_t>(view.UTMzone);
    // Pixels (100, 200) and (300, 600) at eastings 5000 and 5400 and northings 9000 and 8200 give
    // 2 m a pixel. The left edge is then 5000 - 100 * 2 = 4800 and the top 9000 + 200 * 2 = 9400.
    // With a width of 512 the right edge is 5400 + 212 * 2 = 5824.
    map.topLeft.easting = minE - minX * eSize;
    map.topLeft.northing = maxN + minY * nSize;
    map.topLeft.zone = zone;
    map.topLeft.lon = minLon - minX * lonSize;
    map.topLeft.lat = maxLat + minY * latSize;
    map.bottomRight.easting = maxE + (map.width - maxX) * eSize;
    map.bottomRight.northing = minN - (map.height - maxY) * nSize;
    map.bottomRight.zone = zone;
    map.bottomRight.lon = maxLon + (map.width - maxX) * lonSize;
    map.bottomRight.lat = minLat - (map.height - maxY) * latSize;
}

// Case 3: the affine transform from image pixels to the window pixels of this view.
int fitThreePoints(UserMap& map)
{
    // The targets are window pixels, so the result holds for the present centre and zoom only.
    // That is why drawUserMap fits again before it draws.
    std::array<PlanePoint, 3> image, window;
    for (size_t k = 0; k < 3; ++k) {
        int x = 0, y = 0;
        worldToScreen(x, y, map.calPoints[k]);
        image[k] = {map.calPoints[k + 3].easting, map.calPoints[k + 3].northing};
        window[k] = {static_cast<double>(x), static_cast<double>(y)};
    }
    std::array<double, 6> coef{};
    // Leaving here keeps the coefficients and both corners from the last fit that worked.
    if (!fitAffine3(image, window, coef))
        return -1;
    map.coef = coef;
    auto windowOf = [&](double x, double y) {
        // The pair is x first, though the coefficients hold the y row in 0-2 and the x row in 3-5.
        return std::pair{pixelOf(coef[3] * x + coef[4] * y + coef[5]), pixelOf(coef[0] * x + coef[1] * y + coef[2])};
    };
    const double w = map.width, h = map.height;
    // In the order top left, bottom right, top right, bottom left; the first two become the map's
    // corners below.
    const std::pair<int, int> corners[4] = {windowOf(0, 0), windowOf(w, h), windowOf(w, 0), windowOf(0, h)};
    TrackPoint at[4];
    for (int i = 0; i < 4; ++i)
        screenToPoint(at[i] = TrackPoint{}, corners[i].first, corners[i].second);
    // The whole points are copied first for their easting, northing and zone, then the latitudes
    // and longitudes are overwritten with the extremes. All four corners count, because in a
    // turned picture the northernmost one need not be the top left.
    map.topLeft = at[0];
    map.bottomRight = at[1];
    map.topLeft.lat = std::max({at[0].lat, at[1].lat, at[2].lat, at[3].lat});
    map.topLeft.lon = std::min({at[0].lon, at[1].lon, at[2].lon, at[3].lon});
    map.bottomRight.lon = std::max({at[0].lon, at[1].lon, at[2].lon, at[3].lon});
    map.bottomRight.lat = std::min({at[0].lat, at[1].lat, at[2].lat, at[3].lat});
    return 0;
}

// 600 becomes 1024 and 1024 stays. Zero and negative sides count as 1.
int userMapPowerOfTwo(int v) { return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(v, 1)))); }

// The limit is itself rounded down to a power of two, so the result remains one: a side of 5000
// asks for 8192 and gets 4096 on a device whose maximum is 6000. A maximum of 0 or less means no
// limit.
int userMapTextureSide(int side, int32_t deviceMax)
{
    const int rounded = userMapPowerOfTwo(side);
    if (deviceMax <= 0)
        return rounded;
    return std::min(rounded, static_cast<int>(std::bit_floor(static_cast<unsigned>(deviceMax))));
}

// Alpha is the top byte of a pixel; a single value other than 0xFF is enough, and the scan stops
// there.
bool userMapHasTransparency(const imaging::Image& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

// The picture in a texture of its size rounded up to powers of two, stretched to fill it, with
// the whole mipmap chain; DXT1 where the device has it.
gfx::TexturePtr loadUserMapTexture(const std::string& path, std::string& error)
{
    std::optional<imaging::Image> image = loadUserImage(path, error);
    if (!image)
        return nullptr;
    // The pixels are scanned for alpha only when DXT1 is not available. The X8 format ignores
    // alpha, so it is chosen for fully opaque pictures alone.
    const gfx::Format format = dx.dxt1Supported ? gfx::Format::DXT1
        : userMapHasTransparency(*image)        ? gfx::Format::A8R8G8B8
                                                : gfx::Format::X8R8G8B8;
    const int width = userMapTextureSide(image->width, dx.maxTextureWidth);
    const int height = userMapTextureSide(image->height, dx.maxTextureHeight);
    gfx::TexturePtr texture;
    // A level count of 0 asks for the full chain. A managed texture is restored by Direct3D after
    // a device reset, so the file need not be read again.
    if (gfx::failed(MW_DX_CHECK(
            dx.d3dDevice->createTexture(width, height, 0, gfx::UsageNone, format, gfx::Pool::Managed, texture)))) {
        error = "no texture for the picture";
        return nullptr;
    }
    gfx::SurfacePtr top = texture->surfaceLevel(0);
    if (gfx::failed(
            MW_DX_CHECK(gfx::loadSurfaceFromImage(*top, nullptr, *image, nullptr, gfx::ImageFilter::Default, 0)))) {
        error = "the picture could not be copied into its texture";
        return nullptr;
    }
    // Has to follow the copy, as the smaller levels are computed from the top one.
    texture->generateMipLevels();
    return texture;
}

// False when the map is not drawn this frame.
bool ensureTexture(UserMap& map)
{
    if (map.texture)
        return true;
    // There may be no host. The wait cursor is undone on both ways out below.
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    logPrintf("Opening user map %s...\n", map.path.c_str());
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    map.texture = loadUserMapTexture(map.path, error);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    logPrintf("took %d ms to open user map...\n", static_cast<int>(elapsed));
    if (!map.texture) {
        logPrintf("User map %s: %s\n", map.path.c_str(), error.c_str());
        // Disabling and telling the user go together: a map that fails while a box is outstanding
        // stays enabled, so none is switched off silently.
        if (!failureGuard.boxAsked) {
            failureGuard = {true, paintState.framesPresented};
            map.enabled = 0;
            char text[1200];
            std::snprintf(text, sizeof text,
                "Error loading user map %s, this map has been disabled.  To try again, re-enable the map in the User "
                "Map window.\n",
                map.path.c_str());
            logText(text);
            showDeviceMessage(text);
        }
        resetCursor();
        return false;
    }
    // The size kept is that of the texture, not of the file, so a picture 600 pixels wide counts
    // as 1024 and image points are measured on that scale. The cap is the largest int16_t.
    map.width = static_cast<int16_t>(std::min(map.texture->width(), 32767));
    map.height = static_cast<int16_t>(std::min(map.texture->height(), 32767));
    // Both coordinates at the placeholder mean that point 2 still stands for the bottom right
    // corner. It moves to the real corner, and the map keeps its ground: 2048 m across go from
    // 0.2048 m a pixel at 10000 to 2 m at 1024. The host is told the new pixels.
    if (map.calPoints[4].easting == kUserMapPlaceholderSize && map.calPoints[4].northing == kUserMapPlaceholderSize) {
        map.calPoints[4].easting = map.width;
        map.calPoints[4].northing = map.height;
        fitUserMapTransform(map);
        sendCalibrationPoints(&map);
    }
    resetCursor();
    return true;
}

// The flush puts the queued picture on the target first, so that the lines lie over it. Two
// brackets mark the top left and bottom right corners, and two back to back form a cross at the
// centre. The points are transformed here because the matrix is not passed to the line drawer.
void drawUserMapHandles(const UserMap& map, const gfx::Matrix& matrix)
{
    MW_DX_CHECK(dx.spriteBatch->flush());
    dx.lineDrawer->setWidth(kHandleWidth);
    dx.lineDrawer->begin();
    const float w = map.width, h = map.height;
    const float w2 = static_cast<float>(map.width / 2), h2 = static_cast<float>(map.height / 2);
    const float l = kHandleLength;
    std::array<std::array<gfx::Vec2, 3>, 4> strips = {{
        {{{0, l}, {0, 0}, {l, 0}}},
        {{{w, h - l}, {w, h}, {w - l, h}}},
        {{{w2, h2 + l}, {w2, h2}, {w2 + l, h2}}},
        {{{w2, h2 - l}, {w2, h2}, {w2 - l, h2}}},
    }};
    for (auto& strip : strips) {
        transformPolyline3(strip, matrix);
        MW_DX_CHECK(dx.lineDrawer->draw(strip.data(), 3, kHandleColour));
    }
    dx.lineDrawer->end();
}

// Each point is tested by its image half, which carries the -1 of an unset point, so a map with
// two points shows two labels.
void drawUserMapCalibrationPoints(const UserMap& map)
{
    for (int k = 0; k < 3; ++k) {
        if (map.calPoints[static_cast<size_t>(k) + 3].easting < 0)
            continue;
        const TrackPoint& point = map.calPoints[static_cast<size_t>(k)];
        int x = 0, y = 0;
        worldToScreen(x, y, point);
        drawLabel(kCalibrationLabelSlot, 0xFF000000u, "Calibration " + std::to_string(k + 1), x + 5, y + 15,
            LabelStyle{.centred = true, .boxed = false, .shadowed = true}, 0xFFFFFFFFu);
        drawPointSymbol(6, static_cast<uint32_t>(defaultColors[0].load()), point);
    }
}

// The matrix is taken after ensureTexture because the first load can change the size and the fit.
// A map whose picture cannot be loaded leaves before anything is drawn.
void drawUserMap(UserMap& map)
{
    fitUserMapTransform(map);
    if (!ensureTexture(map))
        return;
    const gfx::Matrix matrix = userMapMatrix(map);
    // The midpoint of two opposite corners is the picture's centre in the turned case too.
    map.centre.easting = (map.topLeft.easting + map.bottomRight.easting) / 2;
    map.centre.northing = (map.topLeft.northing + map.bottomRight.northing) / 2;
    map.centre.lat = (map.topLeft.lat + map.bottomRight.lat) / 2;
    map.centre.lon = (map.topLeft.lon + map.bottomRight.lon) / 2;
    map.centre.zone = map.bottomRight.zone;
    // White leaves the picture's colours alone and only the top byte fades it: the default alpha
    // of 200 gives 0xC8FFFFFF. A map being calibrated is drawn opaque.
    const uint32_t colour = beingCalibrated(map) ? 0xFFFFFFFFu : (uint32_t(map.alpha) << 24 | 0xFFFFFFu);
    dx.spriteBatch->setTransform(matrix);
    MW_DX_CHECK(dx.spriteBatch->draw(map.texture, nullptr, nullptr, nullptr, colour));
    // The batch is shared, and sprites drawn later must not pass through this map's matrix.
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    if (paintInputs.mouseMode == kPointSelectMode) {
        if (!calibration.calibrating)
            drawUserMapHandles(map, matrix);
        if (!calibration.calibrationClickPending)
            drawUserMapCalibrationPoints(map);
    }
    MW_DX_CHECK(dx.spriteBatch->flush());
}

} // namespace

// Works in place and leaves the matrix changed even when it fails. Row exchange is needed for good
// input too: the second row from fitAffine3 starts with three zeros and cannot serve as pivot for
// column 1.
bool gaussEliminate(AugmentedMatrix& a)
{
    for (size_t k = 0; k < 6; ++k) {
        size_t pivot = k;
        for (size_t p = k + 1; p < 6; ++p)
            if (std::abs(a[p][k]) > std::abs(a[pivot][k]))
                pivot = p;
        if (a[pivot][k] == 0)
            return false;
        // The columns left of k are already zero in both rows, so the exchange starts at k.
        if (pivot != k)
            for (size_t j = k; j < 7; ++j)
                std::swap(a[k][j], a[pivot][j]);
        for (size_t i = k + 1; i < 6; ++i) {
            const double factor = a[i][k] / a[k][k];
            // Runs from the right-hand side in column 6 down to k + 1. Column k is then set to an
            // exact 0 instead of a rounded remainder.
            for (size_t j = 7; j-- > k + 1;)
                a[i][j] -= factor * a[k][j];
            a[i][k] = 0;
        }
    }
    return true;
}

// The last row has one unknown and is solved first; each row above uses the results below it.
// Every diagonal element must be nonzero, which a true from gaussEliminate ensures.
void backSubstitute(const AugmentedMatrix& a, std::array<double, 6>& result)
{
    for (size_t i = 6; i-- > 0;) {
        double sum = 0;
        for (size_t j = i + 1; j < 6; ++j)
            sum += a[i][j] * result[j];
        result[i] = (a[i][6] - sum) / a[i][i];
    }
}

bool fitAffine3(const std::array<PlanePoint, 3>& from, const std::array<PlanePoint, 3>& to, std::array<double, 6>& coef)
{
    // A NaN would get past the zero test of the elimination, since it compares unequal to 0.
    for (size_t k = 0; k < 3; ++k)
        if (!std::isfinite(from[k].x) || !std::isfinite(from[k].y) || !std::isfinite(to[k].x) ||
            !std::isfinite(to[k].y))
            return false;
    AugmentedMatrix a{};
    for (size_t k = 0; k < 3; ++k) {
        // The y equation comes first, which puts y in coefficients 0-2 and x in 3-5. A doubling
        // with a shift of (10, 20) comes out as {0, 2, 20, 2, 0, 10}.
        a[2 * k] = {from[k].x, from[k].y, 1, 0, 0, 0, to[k].y};
        a[2 * k + 1] = {0, 0, 0, from[k].x, from[k].y, 1, to[k].x};
    }
    if (!gaussEliminate(a))
        return false;
    std::array<double, 6> solved{};
    backSubstitute(a, solved);
    if (!std::all_of(solved.begin(), solved.end(), [](double c) { return std::isfinite(c); }))
        return false;
    // Written only after every check, so a failed fit leaves the caller's coefficients alone.
    coef = solved;
    return true;
}

// Points are row vectors here: column 0 yields x, column 1 yields y, and row 3 holds the shift.
gfx::Matrix affineMatrix(const std::array<double, 6>& coef)
{
    gfx::Matrix m;
    m.m[0][0] = static_cast<float>(coef[3]);
    m.m[1][0] = static_cast<float>(coef[4]);
    m.m[3][0] = static_cast<float>(coef[5]);
    m.m[0][1] = static_cast<float>(coef[0]);
    m.m[1][1] = static_cast<float>(coef[1]);
    m.m[3][1] = static_cast<float>(coef[2]);
    return m;
}

void transformPolyline3(std::array<gfx::Vec2, 3>& points, const gfx::Matrix& m)
{
    for (gfx::Vec2& p : points) {
        // Both inputs are copied because p.x is overwritten before p.y is computed from it.
        const float x = p.x, y = p.y;
        p.x = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
        p.y = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
    }
}

void setNewMapCorners(UserMap& map)
{
    // In a window of 800 x 600 the corners are the ground under (50, 50) and (750, 550).
    screenToPoint(map.topLeft, kNewMapInset, kNewMapInset);
    screenToPoint(map.bottomRight, windowWidth() - kNewMapInset, windowHeight() - kNewMapInset);
}

// Starts as a two-point map: the corners are tied to pixel (0, 0) and to the placeholder size,
// which ensureTexture replaces after loading. The picture is not opened here, so a bad path shows
// only when the map is drawn.
UserMap& addUserMapEntry(const std::string& path)
{
    UserMap map;
    map.path = path;
    setNewMapCorners(map);
    map.calPoints[0] = map.topLeft;
    map.calPoints[1] = map.bottomRight;
    map.calPoints[3].easting = map.calPoints[3].northing = 0;
    map.calPoints[4].easting = map.calPoints[4].northing = kUserMapPlaceholderSize;
    map.calPoints[5].easting = map.calPoints[5].northing = -1;
    fitUserMapTransform(map);
    return userMaps.emplace_back(std::move(map));
}

UserMap* findUserMap(const std::string& path)
{
    for (UserMap& map : userMaps)
        if (map.path == path)
            return &map;
    return nullptr;
}

bool removeUserMapEntry(const std::string& path)
{
    for (auto it = userMaps.begin(); it != userMaps.end(); ++it)
        if (it->path == path) {
            // The state holds this element's address and must let go of it before the erase.
            if (calibration.calibrationUserMap == &*it)
                calibration = {};
            userMaps.erase(it);
            return true;
        }
    return false;
}

void clearUserMaps()
{
    userMaps.clear();
    calibration = {};
    failureGuard = {};
}

// A running calibration comes first, even for a map with three points, so that the picture follows
// the corners alone.
int fitUserMapTransform(UserMap& map)
{
    if (beingCalibrated(map)) {
        fitCalibrationRectangle(map);
        return 0;
    }
    if (!hasThreePoints(map)) {
        fitTwoPoints(map);
        return 0;
    }
    return fitThreePoints(map);
}

void sendCalibrationPoints(const UserMap* map)
{
    if (!map)
        return;
    for (int16_t k = 0; k < 3; ++k) {
        const TrackPoint& image = map->calPoints[static_cast<size_t>(k) + 3];
        const TrackPoint& place = map->calPoints[static_cast<size_t>(k)];
        // All three points are sent, an unset one with image x -1. The step through int32_t keeps
        // values beyond 16 bits from being converted straight from double, which would be
        // undefined.
        raise(EventId::returnCalibrationPoint, map->path, k, static_cast<int16_t>(static_cast<int32_t>(image.easting)),
            static_cast<int16_t>(static_cast<int32_t>(image.northing)), place.lat, place.lon);
    }
}

gfx::Matrix userMapMatrix(const UserMap& map)
{
    // The same choice as in fitUserMapTransform; the coefficients are those of its last successful
    // three-point fit.
    if (hasThreePoints(map) && !beingCalibrated(map))
        return affineMatrix(map.coef);
    // Ground units per window pixel, in the same unit as unitsPerPixelX: 2 m a picture pixel at 4
    // m a window pixel gives a scale of 0.5.
    const double z = view.geographicTiles ? view.zoomDegPerPixel : view.UTMzoom;
    const gfx::Vec2 scale{static_cast<float>(map.unitsPerPixelX / z), static_cast<float>(map.unitsPerPixelY / z)};
    const gfx::Vec2 centre{static_cast<float>(map.width / 2), static_cast<float>(map.height / 2)};
    int x = 0, y = 0;
    worldToScreen(x, y, map.topLeft);
    const gfx::Vec2 corner{static_cast<float>(x), static_cast<float>(y)};
    return gfx::Matrix::transformation2D(nullptr, &scale, &centre, static_cast<float>(map.rotation), &corner);
}

void drawUserMaps()
{
    // Done before the maps are drawn, so a picture that fails in this frame can ask for a box
    // again.
    if (failureGuard.boxAsked && failureGuard.askedInFrame != paintState.framesPresented)
        failureGuard.boxAsked = false;
    for (UserMap& map : userMaps)
        if (map.enabled)
            drawUserMap(map);
}

} // namespace terrakit
