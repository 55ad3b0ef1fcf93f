#pragma once
// The mouse on the map: what a press, a release and a movement do in each mouse mode, the right
// button's cancels, zoom-out and popup requests, and the click-choice list the host shows
// when several objects lie under a right click.
//
// UI thread only: the control's button and move handlers call these with window pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace terrakit {

void handleLeftPress(int x, int y);
void handleLeftRelease(int x, int y);
void handleMouseMove(int x, int y);
void handleRightPress(int x, int y);
// The map point under the pointer's last place told to the host again (with its elevation on the
// 2-D map; the ground the 3-D view shows there, or none over its sky), for a view that changed
// under a pointer that stood still (a wheel zoom, a zoom or pan key).
void reportPointerPosition();

enum ChoiceKind : int16_t { kTrackChoice = 1, kWaypointChoice = 2, kPhotoChoice = 3 };

struct ClickChoice {
    std::string fileName;
    std::string filePath; // the layer's key
    std::string objectName;
    std::string text; // the line the host shows
    int32_t layerIndex = -1;
    int16_t kind = 0;
    int32_t objectIndex = -1; // track or waypoint index in the layer
    int32_t pointIndex = -1;  // a track's first point of the segment that qualified
};

inline constexpr int kMaxClickChoices = 10;

// The list offered by the last right click; numClickChoices of its entries count.
struct ClickChoices {
    std::vector<ClickChoice> entries;
    int32_t numClickChoices = 0;
};
extern ClickChoices clickChoices;

ClickChoice copyClickChoice(const ClickChoice& entry);
// Acts on entry index of the list as the host chose it: 0, or -1 when the index is outside the
// list or its layer, track or waypoint is no longer there.
int applyClickChoice(int16_t index);

// The attribution's link goes to the host's browser; only http and https addresses are handed
// over.
bool openMapLink(const std::string& link);
// A photo waypoint's link: a web address, or the existing image file it names.
bool openPhotoLink(const std::string& link);

} // namespace terrakit
