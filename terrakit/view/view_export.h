#pragma once
// The view exported as a picture of any size (up to 100,000 pixels a side), with its world file
// and projection, as a KMZ ground overlay, or as a tiled KMZ; the host's progress handler pumps
// messages, so a cancel arrives as a re-entrant call.
//
// UI thread only. exportCancel is also read by the tiled export; the export surfaces live from
// the surface set-up of a sized export to its end.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"
#include "platform/port/safe_file_set.h"

namespace terrakit {

// The window's surfaces and sizes while the export's stand in for them.
struct WindowSurfaces {
    gfx::SurfacePtr backBuffer, tileBufferSurface;
    gfx::TexturePtr tileBufferTexture;
    gfx::Rect screenRect, viewRect, tileBufferRect;
    int32_t viewWidth = 0, viewHeight = 0;
};

struct ExportState {
    std::atomic<bool> exportCancel{false};
    // The export was cancelled because tiles it needs could not be had, not by the user.
    bool tilesMissing = false;
    // The slow-export warning was shown in this run of the engine.
    bool exportWarned = false;
    gfx::TexturePtr exportTileTexture;
    gfx::SurfacePtr exportTileSurface;
    gfx::SurfacePtr exportTargetSurface;
    // Set while the export surfaces stand in for the window's.
    bool enlarged = false;
    WindowSurfaces window;
};

extern ExportState exportState;

inline constexpr int32_t kMaxExportSide = 100000;

struct ExportRequest {
    std::string filename;
    int32_t width = 0, height = 0; // 0 x 0: the window's size; -1 x -1: cancel
    int32_t includeWorldFile = 0;
    int32_t includeProfile = 0; // 1-99 below the map; 100 and more: the profile picture alone
    int16_t tileset = 1;        // 0: finer levels may be drawn shrunk; -99: count a tiled KMZ
    int32_t includeLogo = 0;
    int32_t drawOrder = 0;
    int32_t exporttileset = -1; // 0 or more: the tiled KMZ of that tile set
    int32_t scaleFont = 0;
};

int16_t exportView(const ExportRequest& request);

// The export's render targets of width x height in the display format; with tileTexture the
// tile buffer is a texture (blending possible) when the width allows it. False when one cannot
// be made; whatever was made is released by releaseExportSurfaces.
bool createExportSurfaces(int width, int height, bool tileTexture);
void releaseExportSurfaces();
// The frame painter draws into the export surfaces at their size: screenRect keeps its corner,
// the view and the overlays take the export size, and nothing is presented.
void enterExportView(int width, int height);
// The window's surfaces and sizes back (when they were swapped).
void leaveExportView();
// After an export that ended by a fault: the window's surfaces back and every export flag
// cleared, so that the map is painted again.
void clearExportAfterFault();

// Saves the surface by the file name's last four characters (".bmp", ".png", ".jpg", case
// ignored); true as well for any other ending, which saves nothing.
bool saveExportPicture(const gfx::Surface& picture, const std::string& filename);
// The picture encoded as the file name's ending asks (".bmp", ".png", ".jpg", case ignored); false
// when it cannot be, or for any other ending.
bool encodeExportPicture(const gfx::Surface& picture, const std::string& filename, std::vector<uint8_t>& bytes);
// The same picture added to a set of files saved together; false when it cannot be encoded.
bool addExportPicture(port::SafeFileSet& files, const gfx::Surface& picture, const std::string& filename);

// Paints the export's frame until none of its tiles is missing or the export is cancelled:
// pausing with downloadingStatus while the download threads fetch them, or, with downloading
// off or given up by the threads (whether or not the host has let the control switch it off
// yet), or a tile the threads gave up on, telling the user why and cancelling with tilesMissing
// set. With reportProgress the share of tiles there is fired.
void waitForExportTiles(const std::string& downloadingStatus, bool reportProgress);

// Fires returnExportStatus and exportProgress.
void fireExportStatus(const std::string& status);
void fireExportProgress(double percent);

// The pause of the export's download waits (2,000 ms); tests wait for the downloads instead.
void exportSleep(uint32_t milliseconds);
void setExportSleep(std::function<void(uint32_t)> sleeper);

} // namespace terrakit
