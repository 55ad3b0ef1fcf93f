#pragma once
// The size of the draped map texture painted larger than the window.
namespace terrakit {

struct TextureSize {
    int width = 0, height = 0;
};

// ratio times the window, clamped to the device's largest texture: a width clamp keeps the
// proportions, a height clamp does not.
TextureSize largerTextureSize(double ratio, int windowWidth, int windowHeight, int maxWidth, int maxHeight);
// The drape of an exported picture: the picture's size, scaled down as a whole where it passes
// the device's largest texture, so the drape keeps the picture's proportions (and so its ground).
TextureSize pictureDrapeSize(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight);

} // namespace terrakit
