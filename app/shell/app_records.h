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

extern std::vector<LayerRecord> Layers;
extern int16_t LayerCount;
extern std::vector<UserMapRecord> UserMaps;
extern int16_t UserMapCount;
extern std::vector<WmsServerRecord> WmsServers;
extern int16_t WmsServerCount;
extern std::vector<LayerRecord> LogBook;

extern bool AddNextLayerToLog;
extern bool GPSTransferActive;
extern std::string ColorBarText;
extern int SimpleTileSetNames;

// Empties the tables and gives them their start-up sizes.
void DimensionApplicationTables();

} // namespace mapwright
