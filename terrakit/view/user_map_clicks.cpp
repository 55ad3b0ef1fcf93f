// The calibration clicks and the handles of user maps in the point mode.
#include "terrakit/view/user_map_clicks.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/map_picks.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_steps.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/user_maps.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr uint32_t kCalibrationPromptMs = 10000;
constexpr uint32_t kCalibrationDoneMs = 4000;
// calPoints holds the ground points at 0 to 2 and their picture pixels at 3 to 5, so point 1 pairs
// with entry 4.
constexpr size_t kFirstImagePoint = 3;
constexpr int kCalibrationPoints = 3;

// Compares addresses only, so a calibration pointer that matches no current map gives null without
// being followed.
UserMap* mapBeingCalibrated()
{
    for (UserMap& map : userMaps)
        if (&map == calibration.calibrationUserMap)
            return &map;
    return nullptr;
}

bool insidePlacedPicture(const UserMap& map, const TrackPoint& p)
{
    return p.lat <= map.topLeft.lat && p.lat >= map.bottomRight.lat && p.lon >= map.topLeft.lon &&
        p.lon <= map.bottomRight.lon;
}

// The picture pixel under p while the picture is shown upright between its two corners.
void storeImagePixel(UserMap& map, const TrackPoint& p, size_t index)
{
    TrackPoint& image = map.calPoints[kFirstImagePoint + index];
    if (view.geographicTiles) {
        // Pixels count right and down from the top-left corner: 30 units east of it at 2 units per
        // pixel is column 15. The easting and northing fields carry column and row here.
        image.easting = (p.lon - map.topLeft.lon) / map.unitsPerPixelX;
        image.northing = (map.topLeft.lat - p.lat) / map.unitsPerPixelY;
    } else {
        image.easting = (p.easting - map.topLeft.easting) / map.unitsPerPixelX;
        image.northing = (map.topLeft.northing - p.northing) / map.unitsPerPixelY;
    }
}

void pickImagePixel(UserMap& map, const TrackPoint& p, size_t index)
{
    // Returns with the click still pending, so the next press tries the same picture point again.
    if (!insidePlacedPicture(map, p)) {
        hostMessageBox("Please select a point inside the bounds of the image being calibrated.", MB_ICONERROR);
        return;
    }
    storeImagePixel(map, p, index);
    tellStatus("Select corresponding point on topo, aerial or satellite map", kCalibrationPromptMs);
    calibration.calibrationClickPending = 0;
    // Hides the picture so the ground beneath can be clicked; pickGroundPoint shows it again.
    map.enabled = 0;
    Paint(0);
}

void pickGroundPoint(UserMap& map, const TrackPoint& p, size_t index)
{
    map.calPoints[index] = p;
    map.enabled = 1;
    calibration.calibrating = 0;
    raise(EventId::updateStatusBar, std::string("Calibration complete"));
    showStatusMessage("Calibration Complete.", kCalibrationDoneMs);
    sendCalibrationPoints(&map);
    Paint(0);
}

} // namespace

// Each point takes two presses, first on the picture and then on the ground. True means the press
// was used up, even when it fell outside the picture.
bool pressCalibration(const TrackPoint& p)
{
    if (!calibration.calibrating)
        return false;
    UserMap* map = mapBeingCalibrated();
    const int32_t index = calibration.calibrationPointIndex;
    // Checked before the index is cast to an unsigned type and used in calPoints.
    if (!map || index < 0 || index >= kCalibrationPoints)
        return false;
    if (calibration.calibrationClickPending)
        pickImagePixel(*map, p, static_cast<size_t>(index));
    else
        pickGroundPoint(*map, p, static_cast<size_t>(index));
    return true;
}

// Only a strictly smaller distance replaces the best, so on a tie the earlier map wins, and a
// calibration point wins over its own map's centre. A calibrationPoint of -1 stands for the
// centre.
UserMapHandlePick nearestUserMapHandle(double lat, double lon)
{
    UserMapHandlePick best;
    for (UserMap& map : userMaps) {
        if (!map.enabled)
            continue;
        for (int k = 0; k < kCalibrationPoints; ++k) {
            const double d = mapDistance(map.calPoints[static_cast<size_t>(k)], lat, lon);
            if (d < best.distance)
                best = {&map, k, d};
        }
        const double d = mapDistance(map.centre, lat, lon);
        if (d < best.distance)
            best = {&map, -1, d};
    }
    return best;
}

// Needs a pick with a map. Picking the centre selects all three ground points, picking a
// calibration point just that one.
void selectUserMapHandle(const UserMapHandlePick& pick)
{
    const bool wholeMap = pick.calibrationPoint < 0;
    const size_t count = wholeMap ? kCalibrationPoints : 1;
    // The list only grows, so numSelected, not its size, tells how many entries count.
    if (selection.selectedPoints.size() < count)
        selection.selectedPoints.resize(count);
    for (size_t k = 0; k < count; ++k)
        selection.selectedPoints[k] = &pick.map->calPoints[wholeMap ? k : static_cast<size_t>(pick.calibrationPoint)];
    selection.selectionKind = wholeMap ? kUserMapSelection : kCalibrationPointSelection;
    selection.numSelected = static_cast<int32_t>(count);
    selection.hoverWaypoint = nullptr;
    calibration.calibrationUserMap = pick.map;
    saveSelectedPoints();
}

} // namespace terrakit
