#pragma once
// Settings of the map engine that the host writes through automation methods: the tile
// servers' hosts, keys and credits, and the reference image of a server's "no data" tile.
// Keys and the partner id are secrets of a kind: they are read only where a request is built
// and are never written to the log or shown in a status text.
//
// Guarded by sceneLock while the engine runs; the host sets them from the UI thread.
#include <array>
#include <string>

namespace terrakit {

inline constexpr int kTileServerCount = 20;

struct MapSettings {
    // Host of each template tile server row; "{$servernum}" is replaced per request.
    std::array<std::string, kTileServerCount> serverHosts;
    // Display name of the trail-map server (row 6).
    std::string trailMapServerName = "Trail Maps";
    // Key of the cycle-map provider (row 1) and of the NZ topo service (row 10), and the
    // partner id of the partner topo server (row 2).
    std::string cycleMapApiKey = "7b1d0f4ea29c58d3b60e7f1a94c2d05b";
    std::string nzTopoApiKey = "d0a7f19e4b3c62e8a51d09f7c4be3a60";
    std::string partnerId = "40917";
    // A host containing this text is the cycle-map provider's.
    std::string cycleMapProviderHostPart = "thunderforest";
    // Credits shown for the template servers, with the page a click on them opens.
    std::string osmCreditText = "Maps cc-by-sa OpenStreetMap contributors";
    std::string osmCreditLink = "https://creativecommons.org/licenses/by-sa/2.0/";
    std::string cycleCreditText = "Maps (c) Thunderforest, Data (c) OpenStreetMap contributors";
    std::string cycleCreditLink = "https://www.thunderforest.com/";
    std::string partnerCreditText = "Topo maps courtesy of MyTopo";
    std::string partnerCreditLink = "https://www.mytopo.com/";
    // What a server's "no data" tile looks like: a file holding the image, or "sha256:" and the
    // hex digest of it. Empty: no tile is taken for a "no data" tile.
    std::string noDataTileReference;
    // Key of the place-search service, handed over through the font slot kPlaceSearchKeySlot.
    std::string placeSearchKey;
    // Where custom "sprites.bmp" and "symbols.bmp" are looked for.
    std::string defaultTracksDir;
};

// Every setting at its start value.
MapSettings defaultMapSettings();

extern MapSettings mapSettings;

void setServerHost(int row, const std::string& host);
void setTileServerSecrets(
    const std::string& cycleMapApiKey, const std::string& nzTopoApiKey, const std::string& partnerId);
void setNoDataTileReference(const std::string& reference);
void setDefaultTracksDir(const std::string& folder);

} // namespace terrakit
