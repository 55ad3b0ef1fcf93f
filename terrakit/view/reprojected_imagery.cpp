/*
 * Warps a picture between the UTM window and a latitude and longitude grid with one affine
 * transform. Both directions start from windowCornersLatLon, pair three corners with their pixels
 * in the other grid, let fitAffine3 solve the coefficients and draw a single sprite through
 * drawReprojectionWarped. drawReprojectedLayer takes its corner pixels from worldToScreen, while
 * reprojectToLatLon takes them from latLonWarp.
 */
#include "terrakit/view/reprojected_imagery.h"

#include "platform/gfx/image_io.h"
#include "platform/gfx/sprite.h"

#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr uint32_t kReprojectSpriteFlags = gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState;

LatLon reprojectionCornerAt(double easting, double northing)
{
    LatLon out;
    UTMToLatLong(kWgs84Ellipsoid, northing, easting, view.UTMzone, out.lat, out.lon);
    return out;
}

PlanePoint reprojectionCompositionPixel(const LatLon& corner)
{
    TrackPoint p{};
    p.lat = corner.lat;
    p.lon = corner.lon;
    int x = 0, y = 0;
    worldToScreen(x, y, p);
    return {static_cast<double>(x), static_cast<double>(y)};
}

// Opens and closes the sprite batch itself, so the caller must not have it open. The transform
// goes back to identity so that the warp does not carry over into later sprites.
void drawReprojectionWarped(const gfx::TexturePtr& texture, const std::array<double, 6>& coef)
{
    dx.spriteBatch->begin(kReprojectSpriteFlags);
    dx.spriteBatch->setTransform(affineMatrix(coef));
    MW_DX_CHECK(dx.spriteBatch->draw(texture, nullptr, nullptr, nullptr, 0xFFFFFFFFu));
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    dx.spriteBatch->end();
}

} // namespace

WindowCorners windowCornersLatLon(int width, int height)
{
    // Northing falls as rows go down, so the height is subtracted: 1000 rows at zoom 2 put the
    // bottom 2000 metres below the top.
    const double left = viewGrid.viewLeftX, top = viewGrid.viewTopY;
    const double right = left + width * view.UTMzoom, bottom = top - height * view.UTMzoom;
    return {reprojectionCornerAt(left, top), reprojectionCornerAt(right, top), reprojectionCornerAt(left, bottom),
        reprojectionCornerAt(right, bottom)};
}

LatLonWarp latLonWarp(const WindowCorners& c, int width, int height)
{
    LatLonWarp warp;
    const double w = width, h = height;
    const double lonPerPixel = (c.topRight.lon - c.topLeft.lon) / w;
    const double latPerPixel = (c.topLeft.lat - c.bottomRight.lat) / h;
    // Width and height must not be zero, and the corners must span some longitude and latitude, or
    // these divisions fail. With 0.01 degrees across 1000 pixels, a bottom right corner 0.0002
    // degrees further east gives d = 20.
    warp.d = (c.bottomRight.lon - c.topRight.lon) / lonPerPixel;
    warp.f = (c.topRight.lat - c.topLeft.lat) / latPerPixel;
    // The sign of d chooses the layout. For a 1000 x 800 picture, d = 20 and f = -10 give (-20,
    // 0), (0, 790) and (1000, 10); d = -20 and f = 10 give (0, 10), (-20, 800) and (1020, 0).
    if (warp.d >= 0)
        warp.targets = {{{-warp.d, 0}, {0, h + warp.f}, {w, -warp.f}}};
    else
        warp.targets = {{{0, warp.f}, {warp.d, h}, {w - warp.d, 0}}};
    return warp;
}

int drawReprojectedLayer(const gfx::Surface* frameTarget)
{
    if (!dx.d3dDevice || !dx.tileBufferTexture || !dx.tileBufferSurface)
        return -1;
    // Magnified tiles were composed in the frame itself, so they are copied to the tile buffer
    // first; a sprite cannot read from the surface it is drawn to.
    if (view.zoomRatio > 1) {
        const gfx::Surface* composition = frameTarget ? frameTarget : dx.backBuffer.get();
        if (composition)
            MW_DX_CHECK(gfx::loadSurfaceFromSurface(
                *dx.tileBufferSurface, nullptr, *composition, nullptr, gfx::ImageFilter::Default, 0));
    }
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    const WindowCorners corners = windowCornersLatLon(w, h);
    updateLatLonViewGrid();
    const std::array<PlanePoint, 3> from = {reprojectionCompositionPixel(corners.topLeft),
        reprojectionCompositionPixel(corners.bottomLeft), reprojectionCompositionPixel(corners.topRight)};
    const std::array<PlanePoint, 3> to = {{{0, 0}, {0, static_cast<double>(h)}, {static_cast<double>(w), 0}}};
    std::array<double, 6> coef{};
    if (!fitAffine3(from, to, coef))
        return -1;
    drawReprojectionWarped(dx.tileBufferTexture, coef);
    return 0;
}

int reprojectToLatLon(const gfx::Surface& picture)
{
    if (!dx.d3dDevice)
        return -1;
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    gfx::TexturePtr work;
    if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->createTexture(
            w, h, 1, gfx::UsageRenderTarget, gfx::Format::X8R8G8B8, gfx::Pool::Default, work)))) {
        logText("Error creating texture for transform\n");
        return -1;
    }
    MW_DX_CHECK(
        gfx::loadSurfaceFromSurface(*work->surfaceLevel(0), nullptr, picture, nullptr, gfx::ImageFilter::Default, 0));
    const LatLonWarp warp = latLonWarp(windowCornersLatLon(w, h), w, h);
    const std::array<PlanePoint, 3> from = {{{0, 0}, {0, static_cast<double>(h)}, {static_cast<double>(w), 0}}};
    std::array<double, 6> coef{};
    if (!fitAffine3(from, warp.targets, coef))
        return -1;
    // The warped picture can leave wedges along the edges, which stay opaque black.
    MW_DX_CHECK(dx.d3dDevice->clear(gfx::ClearTarget, 0xFF000000u, 1.0f));
    // The scene is opened here, so the caller must not be inside one; drawReprojectedLayer opens
    // none and relies on its caller's.
    MW_DX_CHECK(dx.d3dDevice->beginScene());
    drawReprojectionWarped(work, coef);
    MW_DX_CHECK(dx.d3dDevice->endScene());
    return 0;
}

} // namespace terrakit
