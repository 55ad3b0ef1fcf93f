#pragma once
// The batch tools over a folder of GPX files: a statistics table of every file, a shapefile
// export of the files a list names, and the batch trip analysis. They run inside the host's
// call on the UI thread and report through returnMakeNimboMessage.
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

enum BatchCommand : int16_t { kBatchTripRun = 0, kBatchShapefiles = 1, kBatchTrackStats = 2 };

// The recordings of a trip run; empty between runs.
extern std::vector<Layer> batchLayers;

// 0, or -1 when an input or output file cannot be opened or created.
int RunBatchAnalysis(int16_t cmd, const std::string& networkfile, const std::string& polygon, const std::string& gpxdir,
    const std::string& originfile, bool doNetwork);

void sendBatchMessage(const std::string& text);

} // namespace terrakit
