#pragma once
// A headless map window for the overlay drawing tests: a UTM view of 1 m per pixel whose top-left
// corner lies at a known easting and northing, the device's frame begun and ended around the
// drawing, and track points placed by window pixel.
#include <utility>
#include <vector>

#include "platform/gfx/image_io.h"

#include "terrakit/analysis/agent_table.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/view/clip_line.h"
#include "terrakit/view/map_icons.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/track_markers.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit::testing {

inline constexpr double kViewLeftX = 500000, kViewTopY = 4000000;
inline constexpr int kViewZone = 12;
inline constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
// Where the long rides of the panning and marker tests loop, in UTM zone 12.
inline constexpr int kRideZone = 12;
inline constexpr double kRideCentreE = 433517, kRideCentreN = 4413030;

// A point at a UTM position with its latitude and longitude filled.
inline TrackPoint utmPoint(double e, double n, int zone, int64_t time = kNoTime, double ele = kNoElevation)
{
    TrackPoint p{};
    p.easting = e;
    p.northing = n;
    p.zone = zone;
    p.ele = ele;
    p.time = time;
    UTMToLatLong(kWgs84Ellipsoid, n, e, zone, p.lat, p.lon);
    return p;
}

// The track with its latitude/longitude extent, as the layer store leaves it after loading.
inline Track bounded(Track track)
{
    Layer holder;
    holder.tracks.push_back(std::move(track));
    computeLayerBounds(holder);
    return std::move(holder.tracks[0]);
}

class OverlayTest : public MapEngineTest {
protected:
    void configureAdapter() override { sink.size = {400, 300}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        resetOverlayState();
        view.UTMzone = kViewZone;
        view.UTMzoom = 1;
        view.geographicTiles = 0;
        viewGrid.viewMetersPerPixel = 1;
        viewGrid.viewLeftX = kViewLeftX;
        viewGrid.viewTopY = kViewTopY;
        lineClipRect = {0, height() - 1, width() - 1, 0};
        const int32_t colours[] = {
            0x0000FF, 0x808080, 0x00FFFF, 0x00FF00, 0xFF8000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000};
        for (size_t i = 0; i < std::size(colours); ++i)
            defaultColors[i] = colours[i];
        defaultColors[15] = 0x000000;
        computeViewLatLonBounds();
    }
    void TearDown() override
    {
        resetOverlayState();
        for (auto& colour : defaultColors)
            colour = 0;
        MapEngineTest::TearDown();
    }
    static void resetOverlayState()
    {
        overlaySettings = {};
        profileSettings = {};
        profileMarker = {};
        playback = {};
        playbackMarkers = {};
        liveIcons = {};
        simAgents = {};
        jobFlags.simRunning = false;
        statusFade = {};
        shadeRange = {};
        lineClipRect = {};
        viewBounds = {};
    }

public:
    int width() const { return sink.size.x; }
    int height() const { return sink.size.y; }

protected:
    void beginFrame(uint32_t ground = kWhitePixel)
    {
        dx.d3dDevice->setRenderTarget(dx.backBuffer);
        ASSERT_TRUE(gfx::succeeded(dx.d3dDevice->beginScene()));
        dx.d3dDevice->clear(gfx::ClearTarget, ground, 1.0f);
        dx.spriteBatch->begin(gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState);
        dx.spriteBatch->setTransform(gfx::Matrix::identity());
    }
    void endFrame()
    {
        dx.spriteBatch->end();
        dx.d3dDevice->endScene();
        frame = gfx::surfaceToImage(*dx.backBuffer);
    }

public:
    uint32_t at(int x, int y) const
    {
        return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
    }
    bool inked(int x, int y) const { return at(x, y) != kWhitePixel; }
    int inkedIn(int left, int top, int right, int bottom) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += inked(x, y);
        return count;
    }

protected:
    // The map position at the centre of window pixel (x, y), in the view's zone with its latitude
    // and longitude filled.
    static TrackPoint pixelPoint(double x, double y) { return utmPoint(kViewLeftX + x, kViewTopY - y, kViewZone); }
    static PointList pixelTrack(const std::vector<std::pair<double, double>>& pixels)
    {
        PointList list;
        for (auto [x, y] : pixels)
            list.points.push_back(pixelPoint(x, y));
        return list;
    }

    imaging::Image frame;
};

} // namespace terrakit::testing
