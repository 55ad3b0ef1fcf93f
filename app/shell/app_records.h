#pragma once
// The program's tables of loaded files, user maps and custom WMS servers, and the program-wide
// values the windows share.
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/unit_text.h"

namespace mapwright {

struct LayerRecord {
    std::string Path;
    std::string Name;
    bool Modified = false;
    bool Enabled = true;
    // The file's summary as the control reports it (metres, metres per hour, fractions; -1 no data).
    double Length = 0;
    int32_t NumPoints = 0;
    int32_t Color = 0;
    std::string TotalTime, MovingTime, StoppedTime, UpTime, DownTime, FlatTime, Pace, Date;
    double Climb = 0, Descend = 0, AvgSpeed = 0, MaxSpeed = 0;
    double UpDist = 0, DownDist = 0, FlatDist = 0, UpGrade = 0, DownGrade = 0;
    double Toughness = 0, Effort = 0;
    bool Highlighted = false;
    bool IsGraph = false;
    std::string Notes;
    // A log book entry's activity ("Hiking", "Cycling", ...), or what the user typed; empty in Layers.
    std::string ActivityType;
};

// Whether the file's points gave elevations: without any the control reports a climb of -1, and
// the grades it reports as 0 are no measurement.
inline bool GivesElevations(const LayerRecord& r) { return r.Climb != kMissingValue; }

// Whether an elevation the control sent for a point was measured: a point without one carries
// kMissingValue.
inline bool MeasuredElevation(double ele) { return ele != kMissingValue; }

struct CalibrationPoint {
    int16_t ImageX = 0, ImageY = 0;
    double Lat = 0, Lon = 0;
};

struct UserMapRecord {
    std::string Name; // the file name without folder and extension; not kept in the settings file
    std::string FileName;
    int16_t Alpha = 200;
    bool Enabled = true;
    CalibrationPoint Points[3];
};

struct WmsServerRecord {
    std::string DispName, Server, Request;
    int16_t InternalNum = 0;
    int16_t Active = 1;
    int16_t Shortcut = 0;
    // A slot never used fetches none of its steps in a batch download until the user ticks them.
    int16_t Download = 0;
};

extern std::vector<LayerRecord> Layers;
extern int16_t LayerCount;
extern std::vector<UserMapRecord> UserMaps;
extern int16_t UserMapCount;
extern std::vector<WmsServerRecord> WmsServers;
extern int16_t WmsServerCount;

// Empties the tables, their counts with them, and gives them their start-up sizes.
void DimensionApplicationTables();

// The index of the loaded file with that full path (letter case counts), -1 if none.
int FindLayerIndex(const std::string& path);
// The last record takes the removed one's place; the count drops by one.
void RemoveLayerRecord(const std::string& path);

} // namespace mapwright
