#pragma once
// What gives an exported map picture its place on the earth: the world file and projection file
// beside it, the ground-overlay KML and the KMZ that packs it with the picture, and the pieces of
// the tiled KMZ document. Every coordinate is read from the view state as it stands, so the
// export calls these while its enlarged view is still in place.
//
// UI thread only, inside an export; the view state is the export's while it runs.
#include <cstdint>
#include <string>

#include "platform/gfx/surface.h"
#include "platform/port/safe_file_set.h"

namespace terrakit {

// The world-file name of a picture: its second-to-last character replaced by its last and its
// last by "w" (map.jpg gives map.jgw); a JPEG named by its longer ending has the same world file
// (map.jpeg gives map.jgw).
std::string worldFileName(const std::string& pictureName);
// The projection file beside a world file: its last three characters replaced by "prj".
std::string projectionFileName(const std::string& worldFile);
// The world file's six lines (CR LF): pixel size, no rotation, and the centre of the top-left
// pixel, as GIS programs read it; the projection's one line of well-known text.
std::string worldFileText();
std::string projectionText();
// Adds both files to the set of files an export saves together.
void addWorldFiles(port::SafeFileSet& files, const std::string& worldFile);
// Writes both files together; 0, or -1 when either cannot be written (neither is then replaced).
int writeWorldFile(const std::string& worldFile);

// The north-up box the picture of W x H pixels covers (the view's size as it stands).
struct OverlayBox {
    double north = 0, west = 0, south = 0, east = 0;
};
OverlayBox overlayBox(int width, int height);

// The address the KML description links to, and its text.
std::string productWebAddress();

// Appends the ground-overlay KML of the current view (picture files/MWmap.jpg).
void buildGroundOverlayKml(std::string& text, const std::string& name, int32_t drawOrder);
// Appends one tile's piece of the tiled document (the header too for tile 0, 0). The box is the
// current view's, of 1,000 x 1,000 pixels.
void buildTileOverlayKml(std::string& text, const std::string& name, int32_t drawOrder, int column, int row);

// Results of writeKmz.
inline constexpr int kKmzWritten = 0;
inline constexpr int kKmzPictureFailed = -2;
inline constexpr int kKmzArchiveFailed = -3;
// Packs the picture as JPEG with its ground-overlay KML into the KMZ a member of an export's set
// writes (named in the KML by the member's target). A failure abandons the member, so that the
// set replaces none of its files.
int writeKmz(const gfx::Surface& picture, port::SafeFileWriter& file, int32_t drawOrder);

// The JPEG quality of exported pictures.
inline constexpr int kExportJpegQuality = 90;
// The surface as a JPEG file in memory; false when it cannot be encoded.
bool encodeSurfaceJpeg(const gfx::Surface& picture, std::string& out);

} // namespace terrakit
