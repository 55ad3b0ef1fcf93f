/*
 * Fills and serves the table that gives each tile set, by its id, its ground size, resolution,
 * place within its family and the flags for active and batch use. initTileSetCatalog has to run
 * first; the setters then change flags in place, and running it again discards what they set. The
 * questions about an id's kind and scale rest on fixed id ranges and don't read the table. Server
 * paths and credits are put together on each call from the server rows and the current map
 * settings. Nothing here takes a lock.
 */
#include "terrakit/tiles/tile_catalog.h"

#include <cmath>
#include <initializer_list>

#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/tile_server_rows.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {

std::array<TileSetInfo, kTileSetRows> tileSetCatalog;
std::array<int32_t, kTileSetRows> tileSetRemap;
std::array<TileServer, kTileServerCount> tileServers;

namespace {

// Rows of the template tile-server table with handling of their own.
constexpr int kPartnerServer = 2; // the partner topo server, which may offer zoom 16
constexpr int kNzTopoServer = 10; // the NZ topo server, which takes its own API key

TileSetInfo& row(int id) { return tileSetCatalog[static_cast<size_t>(id)]; }

double utmMetresPerPixel(int scaleCode)
{
    // Codes count powers of two from 10, which is 1 metre: 11 gives 2 and 19 gives 512. Code 8
    // needs its own answer, as its quarter metre would be cut to 0 below.
    if (scaleCode == 8)
        return 0.25;
    // Other codes give whole metres held in 16 bits: those below 10 give 0.
    return static_cast<uint16_t>(std::pow(2.0, scaleCode - 10));
}

// A family of UTM-gridded levels: consecutive ids from firstId, finest first.
void fillUtmFamily(int firstId, std::initializer_list<int> scaleCodes, int8_t theme)
{
    int id = firstId;
    for (int code : scaleCodes) {
        TileSetInfo& info = row(id);
        info.scaleCode = static_cast<int8_t>(code);
        info.theme = theme;
        info.metresPerPixel = utmMetresPerPixel(code);
        // UTM tiles are 200 pixels wide: code 12 means 4 metres a pixel and so 800 metres a tile,
        // and code 8 gives 50 metres.
        info.tileMetres = static_cast<int32_t>(200 * info.metresPerPixel);
        info.pixelDegrees = info.metresPerPixel / kMetresPerDegree;
        info.tileDegrees = info.tileMetres / kMetresPerDegree;
        ++id;
    }
    // After the loop id stands one past the last level, hence the id - 1. The list must not be
    // empty, or the row before the family would be marked.
    row(firstId).finest = 1;
    row(id - 1).coarsest = 1;
}

// Works the other way round from the UTM rows: the size in degrees is given and the metres follow
// from it, with the tile's metres cut to a whole number.
void fillDegreeRow(int id, double tileDegrees, int tilePixels)
{
    TileSetInfo& info = row(id);
    info.tileDegrees = tileDegrees;
    info.pixelDegrees = tileDegrees / tilePixels;
    info.metresPerPixel = info.pixelDegrees * kMetresPerDegree;
    info.tileMetres = static_cast<int32_t>(tileDegrees * kMetresPerDegree);
}

// A family of degree-laid levels; flags says whether the ends are marked and all are active.
struct DegreeFamily {
    bool markEnds = true;
    bool allActive = false;
    bool allBatch = false;
};

void fillDegreeFamily(int firstId, std::initializer_list<double> tileDegrees, int tilePixels, DegreeFamily flags)
{
    int id = firstId;
    for (double degrees : tileDegrees) {
        fillDegreeRow(id, degrees, tilePixels);
        row(id).active = flags.allActive;
        row(id).batch = flags.allBatch;
        ++id;
    }
    // The elevation families turn this off, so none of their levels is marked as an end.
    if (flags.markEnds) {
        row(firstId).finest = 1;
        row(id - 1).coarsest = 1;
    }
}

void fillPlaceholderRow(int id)
{
    TileSetInfo& info = row(id);
    info.metresPerPixel = 1.0;
    info.tileMetres = 200;
    // Wider than the 360 degrees of the globe, so a single tile spans everything.
    info.tileDegrees = 512;
    info.pixelDegrees = 1.0;
}

void fillCustomWmsRows()
{
    static constexpr double kLevelDegrees[6] = {1.0 / 256, 1.0 / 64, 1.0 / 16, 1.0 / 4, 1, 4};
    for (int id = kFirstCustomWmsTileSet; id <= kLastCustomWmsTileSet; ++id) {
        // Each server owns six ids in a row, finest first. The id 7 past the first belongs to the
        // second server and is its level 1, with tiles of 1/64 degree.
        int level = (id - kFirstCustomWmsTileSet) % 6;
        fillDegreeRow(id, kLevelDegrees[level], 512);
        row(id).active = 1;
        row(id).finest = level == 0;
        row(id).coarsest = level == 5;
    }
}

// Reads maxZoom from the server rows, so fillTileServerRows must have run before.
void fillTemplateRows()
{
    for (int server = 0; server < kTileServerCount; ++server) {
        int maxZoom = tileServers[static_cast<size_t>(server)].maxZoom;
        for (int zoom = 1; zoom <= kTemplateZooms; ++zoom) {
            int id = templateTileSetId(server, zoom);
            fillDegreeRow(id, 360.0 / std::pow(2.0, zoom), 256);
            TileSetInfo& info = row(id);
            info.theme = static_cast<int8_t>(zoom);
            info.jumpToFinest = 1;
            info.finest = zoom == maxZoom;
            // Only zooms 8 and up can be active, and only every second one, so whichever of 8 and
            // 9 is active carries this mark as the lowest level in use.
            info.coarsest = zoom < 10;
            // Counts down from the highest zoom in steps of two: a maximum of 15 activates 15, 13,
            // 11 and 9, a maximum of 16 activates 16, 14, 12, 10 and 8.
            info.active = zoom >= 8 && zoom <= maxZoom && zoom % 2 == maxZoom % 2;
        }
    }
}

void fillRemap()
{
    for (int id = 0; id < kTileSetRows; ++id)
        tileSetRemap[static_cast<size_t>(id)] = id;
    // A pure reordering of 0 to 11, so no two ids share a target: 0 goes to 9, 1 to 0 and 11 to 8.
    // All other ids map to themselves.
    static constexpr int32_t kFirstTwelve[12] = {9, 0, 10, 1, 11, 2, 3, 4, 5, 6, 7, 8};
    for (int id = 0; id < 12; ++id)
        tileSetRemap[static_cast<size_t>(id)] = kFirstTwelve[id];
}

void setFlagFromBit(int id, int32_t mask, int bit, bool batch)
{
    // Shifted as unsigned, so a mask with its top bit set brings in no copies of the sign.
    uint8_t value = (static_cast<uint32_t>(mask) >> bit) & 1u;
    if (batch)
        row(id).batch = value;
    else
        row(id).active = value;
}

} // namespace

bool initTileSetCatalog()
{
    // Clears flags left by earlier calls, so the fill functions below need to set only what
    // differs from a blank row.
    tileSetCatalog.fill(TileSetInfo{});
    fillTileServerRows(tileServers);

    fillUtmFamily(0, {11, 12, 13, 14, 15, 16, 18, 19}, 2);
    fillUtmFamily(8, {10, 12, 14, 16}, 1);
    fillUtmFamily(12, {8, 10, 12, 14, 16}, 4);
    fillDegreeFamily(17, {0.0625, 0.5, 2, 16, 64}, 512, {});
    fillDegreeFamily(22, {1.0 / 32, 1.0 / 8, 1.0 / 2, 2, 8, 32}, 512, {});
    fillUtmFamily(28, {12, 14, 16, 18}, 0);
    fillUtmFamily(32, {10, 12, 14, 16}, 0);
    row(8).rowOffset = -1;
    row(32).rowOffset = -1;
    fillPlaceholderRow(kNoMapTileSet);
    fillPlaceholderRow(kComboTileSet);
    fillDegreeFamily(38, {1.0 / 256, 1.0 / 64, 1.0 / 16, 1.0 / 4, 1, 4, 16, 64}, 512, {.allActive = true});
    fillDegreeFamily(50, {1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2}, 512,
        {.allActive = true, .allBatch = true});
    fillDegreeFamily(64, {0.25, 1, 4, 16, 64}, 300, {.markEnds = false});
    fillDegreeFamily(69, {1.0 / 12, 1.0 / 3, 4.0 / 3}, 300, {.markEnds = false});
    fillCustomWmsRows();
    fillTemplateRows();
    fillRemap();
    return true;
}

void setTileSetFlags(int32_t maskA, int32_t maskB, bool batch)
{
    // Clears the whole table, including custom and elevation rows that the two masks don't reach.
    // setCustomWmsBatchFlags must therefore be called afterwards, or its choices are lost.
    if (batch) {
        for (TileSetInfo& info : tileSetCatalog)
            info.batch = 0;
    }
    for (int id = 0; id <= 25; ++id)
        setFlagFromBit(id, maskA, id, batch);
    // The second mask starts again at bit 0 for id 26, so id 30 is its bit 4.
    for (int id = 26; id <= kNoMapTileSet; ++id)
        setFlagFromBit(id, maskB, id - 26, batch);
}

// Bit n of a server's mask stands for its level n, finest first. Elevation rows are only switched
// on here, never off; clearing them is left to setTileSetFlags with batch set.
void setCustomWmsBatchFlags(int elevation)
{
    for (int server = 0; server < numCustomWms && server < kMaxCustomWms; ++server) {
        uint16_t mask = customWms[static_cast<size_t>(server)].customWmsDownloadMask;
        for (int level = 0; level < 6; ++level) {
            int id = kFirstCustomWmsTileSet + 6 * server + level;
            if (id <= kLastCustomWmsTileSet)
                row(id).batch = (mask >> level) & 1u;
        }
    }
    if (elevation == kUsElevationBatch) {
        // Any value other than the US one and kNoElevationBatch selects the world rows 64 to 68.
        for (int id = 69; id <= 71; ++id)
            row(id).batch = 1;
    } else if (elevation != kNoElevationBatch) {
        for (int id = 64; id <= 68; ++id)
            row(id).batch = 1;
    }
}

std::string tileSetTypeName(int id)
{
    if (id >= 0 && id <= 7)
        return "Topo";
    if (id >= 8 && id <= 11)
        return "B/W Aerial";
    if (id >= 28 && id <= 31)
        return "Tiger";
    if (id >= 12 && id <= 16)
        return "Urban";
    if (id >= 22 && id <= 27)
        return "Canadian Topo";
    if (id >= 50 && id <= 56)
        return "US Topo";
    if (id >= 17 && id <= 21)
        return "Landsat";
    if (id >= 69 && id <= 71)
        return "US Elevation (NED)";
    if (id >= 64 && id <= 68)
        return "World Elevation (SRTM)";
    if (id >= 100 && id <= 105)
        return "Color Aerial";
    // Ids 100 to 105 have been answered above and don't get here. An id past the last custom
    // server falls through to "Unknown".
    if (id >= 106 && id <= 1999) {
        int server = (id - kFirstCustomWmsTileSet) / 6;
        if (server < kMaxCustomWms)
            return customWms[static_cast<size_t>(server)].customWmsName;
    }
    return "Unknown";
}

// Moves the finest mark and the server's maxZoom together, so that exactly one of the two zooms is
// the finest. It edits rows that initTileSetCatalog builds, so it has to come after it.
void setPartnerTopoZoom16(bool use16)
{
    TileSetInfo& zoom16 = row(templateTileSetId(kPartnerServer, 16));
    TileSetInfo& zoom15 = row(templateTileSetId(kPartnerServer, 15));
    zoom16.active = use16;
    zoom16.finest = use16;
    zoom15.finest = !use16;
    tileServers[kPartnerServer].maxZoom = use16 ? 16 : 15;
}

namespace {

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search resumes behind the inserted value. A value that contained the placeholder would
    // otherwise be replaced again without end.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

bool isElevationTileSet(int id) { return (id >= 64 && id <= 71) || (id >= 2365 && id <= 2380); }

bool isReliefTileSet(int id) { return id >= 38 && id <= 45; }

// Elevation ids 64 to 71 are left out although their rows are laid out in degrees. From 100 there
// is no upper limit, so 2365 to 2380 count as geographic too.
bool isGeographicTileSet(int id)
{
    return (id >= 17 && id <= 27) || (id >= 37 && id <= 45) || (id >= 50 && id <= 56) || id >= 100;
}

double tileScaleFactor(int id)
{
    // Must come first, since the test for 100 and up would catch these ids as well.
    if (id >= 2365 && id <= 2380)
        return 1;
    if (id >= 100 || (id >= 38 && id <= 45))
        return 1000;
    return 100000;
}

std::string tileServerPath(int server)
{
    if (server < 0 || server >= kTileServerCount)
        return {};
    // A copy, so the template keeps its placeholders and a key changed in the settings takes
    // effect on the next call.
    std::string path = tileServers[static_cast<size_t>(server)].pathTemplate;
    const std::string& key = server == kNzTopoServer ? mapSettings.nzTopoApiKey : mapSettings.cycleMapApiKey;
    // Encoded, so that a key can neither add a parameter of its own nor look like a placeholder.
    replaceAll(path, "{$apikey}", encodeQueryValue(key));
    replaceAll(path, "{$partnerid}", encodeQueryValue(mapSettings.partnerId));
    return path;
}

ServerCredit serverCredit(int server)
{
    ServerCredit credit;
    if (server < 0 || server >= kTileServerCount)
        return credit;
    const TileServer& row = tileServers[static_cast<size_t>(server)];
    if (row.osmCredit || row.osmCreditAnyThread) {
        credit.show = true;
        const std::string& providerPart = mapSettings.cycleMapProviderHostPart;
        // An empty part is ruled out first because find reports it in every host, which would give
        // each server the cycle map's credit.
        if (!providerPart.empty() && row.host.find(providerPart) != std::string::npos) {
            credit.text = mapSettings.cycleCreditText;
            credit.link = mapSettings.cycleCreditLink;
        } else {
            credit.text = mapSettings.osmCreditText;
            credit.link = mapSettings.osmCreditLink;
        }
    }
    // Checked last, so the partner's text and link replace the others when a row carries both
    // kinds of credit.
    if (row.partnerCredit) {
        credit.show = true;
        credit.text = mapSettings.partnerCreditText;
        credit.link = mapSettings.partnerCreditLink;
    }
    return credit;
}

} // namespace terrakit
