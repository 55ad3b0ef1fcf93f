#pragma once
// The layer lists and the only way files enter and leave them: opening by extension, saving by
// the target's extension, finding, showing, hiding, refreshing, creating and removing layers.
//
// Every change of a list, and every walk of one off the UI thread, holds sceneLock.
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// The loaded files shown on the map, in load order; the index is the one the host uses.
extern std::vector<Layer> layers;
// Reference overlays opened with the GIS flag; looked up ignoring letter case; never reported.
extern std::vector<Layer> gisLayers;
// The riders of the race replay.
extern std::vector<Layer> spotLayers;

int findLayerByPath(const char* path);
int findLayerById(int32_t id);
// The loaded layer with that id or path; nullptr when none is loaded.
Layer* layerWithId(int32_t id);
Layer* layerWithPath(const std::string& path);
int findGisLayer(const char* path);

int16_t AddLayer(const std::string& path, bool doPaint, bool GIS, bool quiet);
int16_t writeLayerFile(const std::string& path, const std::string& newPath);
// Tells the user that the file just listed was not read whole, and where it ended: saving over it
// later asks first.
void warnReadWithErrors(const std::string& path);
// Tells the user why the file just listed shows nothing, when its reader said why (port's read
// note: a FIT file without positions); a file that could not be read leaves its reason there too,
// for the host's message.
void warnNothingToShow(const std::string& path);
int16_t createEmptyLayer(const std::string& path);
int16_t removeLayer(const std::string& path);
// Drops the reference overlay opened from path, if one is; true when one was.
bool removeGisLayer(const std::string& path);
int16_t showLayer(const std::string& path);
int16_t hideLayer(const std::string& path);
void refreshLayer(Layer& layer);
// The one place where the host hears of every change to a loaded file: a layer the host knows
// whose modified flag is not the one its last summary told gets its summary again. Each return of the
// engine to the host runs it (a call of an automation member, a message of the control's window),
// so a command that only marks a file modified is never lost at the host's end.
void reportUntoldChanges();
// Gives the layer and its tracks a colour (0x00BBGGRR); the host hears of it (and the layer
// counts as modified) only when a track's colour changed. Answers 0, also for an unknown path.
int16_t setLayerColor(const std::string& path, int32_t colour);
void freeAllLayers();

// Extracts the KML document of a KMZ archive, which must be a regular file: the member named
// exactly "doc.kml", else the first member whose name contains ".kml". False (with a reason) when
// there is none, or it is larger than the memory available can hold while it is read.
bool extractKmzDocument(const std::string& archivePath, std::string& document, std::string* reason = nullptr);

} // namespace terrakit
