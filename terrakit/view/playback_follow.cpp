// Track playback on the map: the view follows and zooms to the riders, and each position gets a
// dot and the lines of text the host chose, placed round it so that neighbours rarely collide.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/port/text_encoding.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

// Closer than this the view snaps onto the riders; farther than the upper bound it jumps.
constexpr double kSnapMetres = 100, kJumpMetres = 20000;
// Each call moves the centre a tenth of the way: from 1000 metres off about 900 remain, and after
// 22 moves the distance is under 100 and the view snaps.
constexpr double kFollowStep = 0.1;
// Pixels kept clear round the riders when zooming to them.
constexpr int kZoomMargin = 125;
// Metres per pixel for one degree per pixel: 668599.654169655 metres per six-degree zone width.
constexpr double kMetresPerDegreeOfZoom = 668599.654169655 / 6;
constexpr double kWidestZoom = 25000;
constexpr int kLabelSlot = 0;
constexpr float kPositionDot = 4;
constexpr double kElevationFeetPerMetre = 3.2808399200439453;
constexpr size_t kRiderNameBytes = 49;

struct Box {
    double south, north, west, east;
};

// The count is kept apart from the vector, so it is bounded by the vector's size before it serves
// as an index limit.
int markerCount()
{
    const auto& m = playbackMarkers;
    return std::clamp(m.playbackMarkerCount, 0, static_cast<int>(m.playbackMarkers.size()));
}

// Needs n of at least 1: with none the box stays inside out, south above north. followPlayback
// checks this first.
Box markerBox(int n)
{
    Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (int k = 0; k < n; ++k) {
        const TrackPoint& p = playbackMarkers.playbackMarkers[static_cast<size_t>(k)];
        box.south = std::min(box.south, p.lat);
        box.north = std::max(box.north, p.lat);
        box.west = std::min(box.west, p.lon);
        box.east = std::max(box.east, p.lon);
    }
    return box;
}

TrackPoint utmPoint(double lat, double lon)
{
    TrackPoint p{};
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    p.lat = lat;
    p.lon = lon;
    return p;
}

void followTo(double lat, double lon)
{
    const double d = pointDistance(utmPoint(view.centerLat, view.centerLon), utmPoint(lat, lon));
    if (d >= kSnapMetres && d <= kJumpMetres) {
        view.centerLat += (lat - view.centerLat) * kFollowStep;
        view.centerLon += (lon - view.centerLon) * kFollowStep;
    } else {
        view.centerLat = lat;
        view.centerLon = lon;
    }
    // Derived anew from the moved centre, so the degrees and the UTM fields name one place even
    // when the zone changes.
    const TrackPoint centre = utmPoint(view.centerLat, view.centerLon);
    view.UTMposX = centre.easting;
    view.UTMposY = centre.northing;
    view.UTMzone = centre.zone;
}

void zoomTo(const Box& box)
{
    // The larger of the two directions decides, so the riders fit both ways. A box 0.1 degree wide
    // in a window 1125 pixels wide needs 0.1 / 1000 = 0.0001 degree per pixel.
    const double need = std::max((box.east - box.west) / (windowWidth() - kZoomMargin),
        (box.north - box.south) / (windowHeight() - kZoomMargin));
    double z = view.zoomDegPerPixel;
    const double steps = std::max(view.numZoomSteps, 1);
    // Zooming out closes 1 / steps of the gap; zooming in goes at half that rate and starts only
    // when need is below 0.9 * z. In between z rests, so small moves of the riders do not make the
    // view swing. With 5 steps, z 0.0001 and need 0.0002 give 0.00012.
    if (z < need)
        z += (need - z) / steps;
    else if (0.9 * z > need)
        z -= (0.9 * z - need) / (2 * steps);
    view.zoomDegPerPixel = z;
    // 0.0001 degree per pixel gives about 11.14 metres per pixel. The limits of 1 and 25000 apply
    // to UTMzoom alone; zoomDegPerPixel keeps z as computed.
    double utmZoom = z * kMetresPerDegreeOfZoom;
    if (utmZoom <= 1 || std::isinf(utmZoom))
        utmZoom = 1;
    view.UTMzoom = std::min(utmZoom, kWidestZoom);
    selectTileLevel(true);
    raise(EventId::updateZoom, view.UTMzoom);
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
}

// A marker's time field is read as its colour, in the low 24 bits; callers add the alpha.
uint32_t markerColour(const TrackPoint& p) { return static_cast<uint32_t>(p.time) & 0xFFFFFFu; }

// Lines of text beside one position, stacked away from it.
class LabelColumn {
public:
    // quarter must be 0 to 3: 0 is below right of the point, 1 below left, 2 above right and 3
    // above left. An upward column starts a line height higher to leave room for its first line.
    LabelColumn(int x, int y, int quarter, int lineHeight, uint32_t colour)
        : x_(x), y_(y), lineHeight_(lineHeight), colour_(colour)
    {
        down_ = quarter < 2;
        leftOf_ = quarter % 2 == 1;
        y_ += down_ ? 2 : -(2 + lineHeight);
    }
    void line(const std::string& text)
    {
        const int width = dx.labelFonts[kLabelSlot]->textExtent(text).x;
        drawLabel(kLabelSlot, overlaySettings.waypointFontShadowColor & 0xFFFFFFu, text,
            leftOf_ ? x_ - (width + 4) : x_, y_,
            {.centred = false,
                .boxed = overlaySettings.waypointFontBackground,
                .shadowed = overlaySettings.waypointFontShadow},
            colour_ | kOverlayOpaque);
        y_ += (down_ ? 1 : -1) * lineHeight_ + 2;
    }

private:
    int x_, y_, lineHeight_;
    uint32_t colour_;
    bool down_ = true, leftOf_ = false;
};

// format must take exactly one double; text beyond 63 characters is cut.
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void drawMarkerLabel(int k)
{
    const PlaybackMarkers& m = playbackMarkers;
    const TrackPoint& p = m.playbackMarkers[static_cast<size_t>(k)];
    // The lists beside the markers may be shorter than the marker list, so their sizes are checked
    // before indexing.
    const Layer* layer = k < static_cast<int>(m.playbackMarkerLayers.size()) ? m.playbackMarkerLayers[k] : nullptr;
    const Track* track = k < static_cast<int>(m.playbackMarkerTracks.size()) ? m.playbackMarkerTracks[k] : nullptr;
    std::string name = playbackLabelName(layer, track);
    int quarter = k % 4;
    if (playback.multiPlaySpotMode) {
        name = riderLabel(name);
        // In spot mode the label's second byte picks the side, so a rider keeps it when the marker
        // order changes. The label RF gives F, 70, and 70 % 4 = 2, above right. Bytes over 127 are
        // negative here, and a negative remainder goes to 3.
        const int code = name.size() > 1 ? static_cast<signed char>(name[1]) : 0;
        quarter = code % 4 < 0 ? 3 : code % 4;
    }
    int x = 0, y = 0;
    worldToScreen(x, y, p);
    // A space stands in for an empty name so there is still a height to measure; this one height
    // spaces all the lines.
    const int h = dx.labelFonts[kLabelSlot]->textExtent(name.empty() ? " " : name).y;
    LabelColumn column(x, y, quarter, h, markerColour(p));
    const PlaybackState& hud = playback;
    if (hud.hudFilename)
        column.line(name);
    if (hud.hudDate && layer)
        column.line(layer->date);
    if (hud.hudElevation && p.ele != kNoElevation)
        column.line(displaySettings.unitSystem == UnitsStatute ? formatted("%.0f ft", p.ele * kElevationFeetPerMetre)
                                                               : formatted("%.0f m", p.ele));
    // Only the second marker gets this line, so the first one is sure to exist and a single line
    // joins the pair.
    if (hud.hudManDogDist && k == 1) {
        const TrackPoint& first = m.playbackMarkers[0];
        column.line(printDistance(pointDistance(first, p)));
        int x0 = 0, y0 = 0;
        worldToScreen(x0, y0, first);
        dx.lineDrawer->setWidth(1);
        dx.lineDrawer->begin();
        drawLine(x0, y0, x, y, kOverlayOpaque);
        dx.lineDrawer->end();
    }
    if (hud.hudSpeed && k < static_cast<int>(m.playbackMarkerSpeeds.size()))
        column.line(printSpeed(m.playbackMarkerSpeeds[static_cast<size_t>(k)] * 3600.0));
    if (hud.hudGrade && k < static_cast<int>(m.playbackMarkerGrades.size()))
        column.line(formatted("%.1f %%", m.playbackMarkerGrades[static_cast<size_t>(k)] * 100.0));
    if (hud.hudHeartRate && hasHeartRate(p))
        column.line(formatted("%.0f BPM", p.hr));
    if (hud.hudCadence && hasCadence(p))
        column.line(formatted("%.0f RPM", p.cad));
    if (hud.hudPower && hasPower(p))
        column.line(formatted("%.0f W", p.power));
}

} // namespace

std::string riderLabel(std::string text)
{
    text = std::string(port::utf8Prefix(text, kRiderNameBytes));
    if (text.find(".spot") != std::string::npos)
        text.resize(text.size() - 5);
    if (text.find(".gpx") != std::string::npos)
        text.resize(text.size() - 4);
    // A nonzero spotRiderInitials keeps the whole name.
    if (playbackLabels.spotRiderInitials != 0 || text.empty())
        return text;
    std::string initials(1, text[0]);
    // Red Fox becomes RF; a name without a space, or with nothing after it, gives one letter.
    if (const size_t space = text.find(' '); space != std::string::npos && space + 1 < text.size())
        initials += text[space + 1];
    return initials;
}

// The track's own name wins, then the layer's author, then its file name; with neither a track
// name nor a layer the text is empty.
std::string playbackLabelName(const Layer* layer, const Track* track)
{
    if (track && !track->name.empty())
        return track->name;
    if (!layer)
        return {};
    return layer->author.empty() ? layer->fileName : layer->author;
}

void followPlayback()
{
    const int n = markerCount();
    if (!playback.multiPlayActive || n == 0 || (!profileSettings.autoFollow && !playback.autoZoom))
        return;
    // One box serves both steps. The view goes to the middle of the extremes, not the average, so
    // one far rider pulls the centre.
    const Box box = markerBox(n);
    if (profileSettings.autoFollow)
        followTo((box.south + box.north) / 2, (box.west + box.east) / 2);
    if (playback.autoZoom)
        zoomTo(box);
}

void drawPlaybackLabels()
{
    if (!playback.multiPlayActive)
        return;
    const int n = markerCount();
    // All dots come before the text, so no dot is drawn over a neighbour's label, and they appear
    // even without a font.
    for (int k = 0; k < n; ++k) {
        const TrackPoint& p = playbackMarkers.playbackMarkers[static_cast<size_t>(k)];
        drawPointSymbol(kPositionDot, markerColour(p) | kOverlayFaint, p);
    }
    if (!dx.labelFonts[kLabelSlot])
        return;
    for (int k = 0; k < n; ++k)
        drawMarkerLabel(k);
}

} // namespace terrakit
