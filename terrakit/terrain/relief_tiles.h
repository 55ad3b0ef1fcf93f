#pragma once
// The shaded-relief map tiles (sets 38-45): 512 x 512 pictures coloured by the elevation of the
// terrain tiles, optionally hill-shaded or banded, made on the first download thread and placed
// in the texture pool as if they had been downloaded.
#include <cstdint>
#include <functional>

#include "platform/imaging/image.h"

namespace terrakit {

struct TileRequest;

inline constexpr int kReliefTilePixels = 512;
// Rounds of 100 ms a relief tile waits for its elevation tiles while other threads fetch them.
inline constexpr int kReliefWaitRounds = 20;

struct ReliefSettings {
    double minGenEle = 0, maxGenEle = 3000; // the elevation range of the colours
    bool shadeElevTiles = false;
    bool contourElevTiles = false; // five bands instead of a gradient
};
ReliefSettings reliefSettings();
void setReliefSettings(const ReliefSettings& settings);

// A pixel (0xFFRRGGBB) for a normalised elevation f in 0..1 and a shade byte, from the relief
// colours (defaultColors slots 16-20).
uint32_t ReliefColour(double f, int shade, bool shaded);

// The pixels of one relief tile from the buffers. False when some elevation tile is not in a
// buffer yet (it is asked for when queueing is allowed); those pixels are then left as they are.
bool buildReliefPixels(int32_t column, int32_t row, int32_t reliefSet, bool allowQueueing, imaging::Image& out);

#ifdef MW_TEST_HOOKS
// The rows of each band the pixels are worked out in; 0 for the usual number.
void setReliefBandRows(int rows);
#endif

// Makes the relief tile of the key (column and row carry the factor 1000) and stores it in the
// pool: its slot, -1 when no slot is free, -2 when elevation tiles are still missing after the
// bounded wait. A tile the elevation files cover in part is stored at once, the pixels that wait
// for elevation tiles plain grey, and stored again when it is complete.
int BuildReliefTexture(int32_t column, int32_t row, int32_t reliefSet, uint8_t keyByte);

// The download threads' relief hook: builds the tile, and when its elevation tiles have not come
// puts the request back behind them so that a thread fetches them first (a tile stored in part
// is then made again).
void buildReliefTile(const TileRequest& request);

// The relief range from the view: the lowest and highest cell of the elevation files within the
// view's box, and where no file reaches, the elevation tiles at every 16th pixel along each axis
// of a view of width x height pixels whose positions pixelPosition gives (latitude, longitude).
// False, the range left as it was, when the view holds no elevation at all.
struct ReliefLatLon {
    double lat = 0, lon = 0;
};
struct ReliefLatLonBox {
    double south = 0, west = 0, north = 0, east = 0;
};
bool autoElevationRange(
    int width, int height, const std::function<ReliefLatLon(int x, int y)>& pixelPosition, const ReliefLatLonBox& view);

} // namespace terrakit
