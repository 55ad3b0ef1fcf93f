// The product logo stamped into the bottom-left corner of exported pictures.
#include <algorithm>
#include <optional>

#include "terrakit/view/builtin_images.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/resource_textures.h"

namespace terrakit {

namespace {

// The logo's height is this share of the picture's smaller side, but at least kSmallestLogo.
constexpr float kLogoShare = 0.14f;
constexpr float kSmallestLogo = 80;
constexpr float kMargin = 5;

} // namespace

void drawLogo()
{
    // Made for this frame only: exports are rare and the logo is not needed otherwise.
    gfx::TexturePtr texture = loadResourceTexture(Logo, std::nullopt);
    const imaging::Image* image = builtinImage(Logo);
    if (!texture || !image || !dx.spriteBatch)
        return;
    const float width = static_cast<float>(dx.viewRect.width()), height = static_cast<float>(dx.viewRect.height());
    const float size = std::max(std::min(kLogoShare * width, kLogoShare * height), kSmallestLogo);
    const float scale = size / static_cast<float>(image->height);
    dx.spriteBatch->setTransform(gfx::Matrix::scaling(scale, scale, 1));
    const gfx::Vec3 position{kMargin, height / scale - static_cast<float>(image->height) - kMargin, 0};
    MW_DX_CHECK(dx.spriteBatch->draw(texture, nullptr, nullptr, &position, 0xFFFFFFFFu));
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
}

} // namespace terrakit
