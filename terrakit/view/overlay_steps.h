#pragma once
// The overlay pass of the 2-D frame in its parts, each in the file of its idea; drawOverlays
// (overlay_pass.cpp) runs them in this order inside the frame's sprite batch.
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/model/records.h"
#include "terrakit/view/map_grids.h"

namespace terrakit {

// Alpha bytes of the overlay's colours; labels and dots read alpha 0 as faint.
inline constexpr uint32_t kOverlayOpaque = 0xFF000000u, kOverlayFaint = 0xAF000000u;
inline constexpr uint32_t kOverlayBlack = kOverlayOpaque;

// What the first half of the pass works out for the second.
struct OverlayFrame {
    // Map tracks are drawn this many pixels thinner: 0 to 4, fractional below 100 m per pixel.
    double zoomClass = 0;
    // Degrees beyond the view bounds within which waypoints are still drawn.
    double waypointMargin = 0;
    int32_t mapWaypointsDrawn = 0;
};

double zoomClassOf(double utmZoom);
// Inside the view bounds widened by margin degrees on every side.
bool insideWidenedView(const TrackPoint& p, double margin);

// Reference, map and race-replay tracks, then the working tracks.
void drawOverlayTracks(const OverlayFrame& frame);
// Waypoint symbols and range rings, search results, the hovered photo, crossings, the selection
// and the plain position dots.
void drawOverlaySymbols(OverlayFrame& frame);
// The grids and the scale bar; the grid's numbers come later, over the labels.
GridResult drawOverlayGrids();
// Labels of reference, search-result and map waypoints, and track names.
void drawOverlayLabels(const OverlayFrame& frame);
// A track's name on the map: its own, else one made from its layer's file name.
std::string trackNameText(const Layer& layer, size_t trackIndex);
// The number of a vertical UTM grid line: in full where lines lie far enough apart, else its
// last digits (four on a 1 km grid, three otherwise).
std::string gridEastingText(double easting, double spacing, double unitsPerPixel);
// A number along the grid: the lines' numbers across the top (centred on their line) and those
// down the left edge.
struct GridNumber {
    std::string text;
    int x = 0, y = 0;
    bool alongTop = false;
};
inline constexpr int kGridNumbersTop = 10, kGridNumbersLeft = 6;
// The numbers of the grid lines the view shows, in the display datum; textHeight: the height of
// the numbers' text, by which those down the left are raised to centre on their line.
std::vector<GridNumber> gridNumbers(const GridResult& grid, int textHeight);
void drawGridNumbers(const GridResult& grid);
// The view follows and zooms to the playback positions; a dot and lines of text beside each.
void followPlayback();
// The name shown beside a playback position: the track's, else its layer's author or file name.
std::string playbackLabelName(const Layer* layer, const Track* track);
// A race-replay rider's label from its name: file endings dropped, then initials unless the
// host asked for whole names.
std::string riderLabel(std::string name);
void drawPlaybackLabels();
// Scale text, the land-ownership legend and the credit line.
void drawOverlayCredits();

} // namespace terrakit
