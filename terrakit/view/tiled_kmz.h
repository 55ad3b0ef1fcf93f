#pragma once
// The view's ground cut into pictures of 1,000 x 1,000 pixels of one tile set at its native
// resolution, packed with one KML document into a KMZ, as GPS receivers that show raster
// overlays accept them. UTM-laid sets have each picture's centre shifted so that the north-up
// boxes of neighbours meet.
//
// UI thread only, inside exportView.
#include <cstdint>
#include <string>

namespace terrakit {

inline constexpr int kTiledKmzPicturePixels = 1000;

// The grid of pictures that covers the window's view in a set's native pixels.
struct TiledKmzGrid {
    int tileSet = 0; // the set actually drawn (a template set moves to its finest zoom)
    bool degrees = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    double pixelSize = 0; // metres or degrees
    int columns = 0, rows = 0;
    int64_t count() const { return int64_t{columns} * rows; }
};
TiledKmzGrid tiledKmzGrid(int tileSet);

// Results besides 0 and the count.
inline constexpr int16_t kTiledKmzNotWritten = -3;
inline constexpr int16_t kTiledKmzTooMany = -6;
// The most pictures one export makes (and the most a count reports).
inline constexpr int64_t kTiledKmzMaxPictures = 10000;

// Counting: the number of pictures. Exporting: 0, kTiledKmzNotWritten when the archive could
// not be written, kTiledKmzTooMany (after a message box) beyond kTiledKmzMaxPictures.
int16_t exportTiledKmz(int tileSet, const std::string& path, int32_t drawOrder, bool countOnly);

} // namespace terrakit
