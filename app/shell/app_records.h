#pragma once
// The program's tables of loaded files, user maps and custom WMS servers, and the program-wide
// values the windows share.
#include <cstdint>
#include <string>
#include <vector>

namespace mapwright {

struct LayerRecord {
    std::string Path;
    std::string Name;
    bool Modified = false;
    bool Enabled = true;
};

struct CalibrationPoint {
    int16_t ImageX = 0, ImageY = 0;
    double Lat = 0, Lon = 0;
};

struct UserMapRecord {
    std::string FileName;
    int16_t Alpha = 255;
    bool Enabled = true;
    CalibrationPoint Points[3];
};

struct WmsServerRecord {
    std::string DispName, Server, Request;
    int16_t InternalNum = 0;
    int16_t Active = 0;
    int16_t Shortcut = 0;
    int16_t Download = 0;
};

// One column of the loaded-file list; the field names are those of its settings keys.
struct ListColumn {
    int16_t colwidth = 0; // twips
    int16_t pos = 0;      // place 1 to 24 in the configured column order
    int16_t realpos = 0;  // number of the column's header in the list while shown
    bool show = false;
    std::string Caption;
};

extern std::vector<LayerRecord> Layers;
extern int16_t LayerCount;
extern std::vector<UserMapRecord> UserMaps;
extern int16_t UserMapCount;
extern std::vector<WmsServerRecord> WmsServers;
extern int16_t WmsServerCount;
extern std::vector<LayerRecord> LogBook;
// Index = column 1 to 24 (entries 0 and 25 unused).
extern std::vector<ListColumn> ListColumns;

extern bool AddNextLayerToLog;
extern bool GPSTransferActive;
extern std::string ColorBarText;
extern int SimpleTileSetNames;

// Empties the tables and gives them their start-up sizes.
void DimensionApplicationTables();

} // namespace mapwright
