#pragma once
// The tile-set catalogue: one row per tile-set id saying how that set is laid out (UTM metres,
// degrees or the Web Mercator pyramid), how large its tiles and pixels are, and which levels
// are offered, batch-marked and end their family; beside it the template tile servers and the
// number under which each id is kept in the disk store.
//
// Filled once by initTileSetCatalog at engine start; afterwards only flags change, from the
// UI thread, under sceneLock.
#include <array>
#include <cstdint>
#include <string>

#include "terrakit/tiles/map_settings.h"

namespace terrakit {

struct TileSetInfo {
    int8_t rowOffset = 0;      // added to the computed row of a UTM-gridded set
    int8_t scaleCode = 0;      // UTM sets: metres per pixel 2^(code - 10), code 8 = 0.25
    int8_t theme = 0;          // UTM request theme; the Web Mercator zoom of template rows
    double metresPerPixel = 0; // native ground size of one tile pixel
    int32_t tileMetres = 0;    // native ground size of one tile (the UTM grid step)
    double tileDegrees = 0;    // the degree grid step
    double pixelDegrees = 0;
    uint8_t active = 0;
    uint8_t batch = 0;
    uint8_t coarsest = 0;
    uint8_t finest = 0;
    uint8_t jumpToFinest = 0;
};

struct TileServer {
    std::string name;
    std::string host;
    // Path and query after the host. "{$apikey}" and "{$partnerid}" stand for the secrets kept
    // in the settings; tileServerPath fills them in.
    std::string pathTemplate;
    int8_t maxZoom = 0;
    uint8_t numberedHost = 0;
    uint8_t osmCredit = 0;
    uint8_t partnerCredit = 0;
    uint8_t osmCreditAnyThread = 0;
    uint8_t useTls = 0;
    uint8_t inUse = 0;
};

inline constexpr int kTileSetRows = 2536;
// The coarsest Landsat level, 64-degree tiles: a world overview, drawn at any zoom.
inline constexpr int kLandsatOverviewTileSet = 21;
inline constexpr int kNoMapTileSet = 36;
inline constexpr int kComboTileSet = 37;
inline constexpr int kFirstCustomWmsTileSet = 100;
inline constexpr int kLastCustomWmsTileSet = 1535;
inline constexpr int kFirstTemplateTileSet = 2000;
inline constexpr int kTemplateZooms = 20;
// Metres and degrees convert with one constant everywhere in the engine.
inline constexpr double kMetresPerSixDegrees = 668599.654169655;
inline constexpr double kMetresPerDegree = kMetresPerSixDegrees / 6.0;

extern std::array<TileSetInfo, kTileSetRows> tileSetCatalog;
extern std::array<int32_t, kTileSetRows> tileSetRemap;
extern std::array<TileServer, kTileServerCount> tileServers;

bool initTileSetCatalog();
// Bit i of maskA is id i (0-25), bit i - 26 of maskB is id i (26-36): the active flags, or with
// batch set the batch flags after every row's batch flag was cleared.
void setTileSetFlags(int32_t maskA, int32_t maskB, bool batch);
// The elevation choice of setCustomWmsBatchFlags: none, the US levels, any other value the
// world levels.
inline constexpr int kNoElevationBatch = 0;
inline constexpr int kUsElevationBatch = 1;
// The custom servers' download masks become their levels' batch flags, and the chosen elevation
// levels are batch-marked too.
void setCustomWmsBatchFlags(int elevation);
std::string tileSetTypeName(int id);
// The partner topo server offers zoom 16 or stops at 15.
void setPartnerTopoZoom16(bool use16);

bool isElevationTileSet(int id);
// Shaded-relief sets, built from elevation tiles instead of fetched.
bool isReliefTileSet(int id);
bool isGeographicTileSet(int id);
// The factor between the grid indices of a degree-laid set and the x and y of its tile keys.
double tileScaleFactor(int id);

inline bool isTileSetId(int id) { return id >= 0 && id < kTileSetRows; }
inline bool isTemplateTileSet(int id)
{
    return id >= kFirstTemplateTileSet && id < kFirstTemplateTileSet + kTileServerCount * kTemplateZooms;
}
inline int templateTileSetId(int server, int zoom)
{
    return kFirstTemplateTileSet + kTemplateZooms * server + (kTemplateZooms - zoom);
}
inline int templateServerOf(int id) { return (id - kFirstTemplateTileSet) / kTemplateZooms; }
inline int templateZoomOf(int id) { return kTemplateZooms - (id - kFirstTemplateTileSet) % kTemplateZooms; }

// The server's path with its secrets filled in from the settings; for building requests only.
std::string tileServerPath(int server);

// The credit the view shows for a template server.
struct ServerCredit {
    bool show = false;
    std::string text;
    std::string link;
};
ServerCredit serverCredit(int server);

} // namespace terrakit
