#pragma once
// What a save leaves out of a layer: the parts the target's format does not keep (its row of
// platform/port/file_formats.h), and the question that names them before anything is written.
#include <string>

#include "platform/port/file_formats.h"

#include "terrakit/model/records.h"

namespace terrakit {

struct SaveLosses {
    // Tracks with a point, and waypoints, that the file would not hold.
    int tracks = 0;
    int waypoints = 0;
    // Sensor values of tracks the file holds, which it would not.
    bool heartRate = false;
    bool cadence = false;
    bool power = false;
    bool temperature = false;

    bool any() const { return tracks > 0 || waypoints > 0 || heartRate || cadence || power || temperature; }
    bool powerAlone() const { return power && tracks == 0 && waypoints == 0 && !heartRate && !cadence && !temperature; }
};

// What a file of the format would not keep of the layer; nothing for a format whose row states
// nothing it keeps (no writer saves the layer as that file).
SaveLosses saveLossesOf(const Layer& layer, const port::FileFormatRow& format);

// The question before such a save, naming the file by `name` (its name without folder and
// extension): "ride has 2 tracks; a .upt file keeps waypoints only. Save anyway?". Power values
// alone are asked about in the words the program always used for them.
std::string saveLossQuestion(const std::string& name, const SaveLosses& losses, const port::FileFormatRow& format);

// The same question before tracks go to a receiver that keeps `unit.holds` of what it is sent:
// "ride has cadence and temperature values; the unit keeps tracks and heart rate only. Upload
// anyway?".
std::string uploadLossQuestion(const std::string& name, const SaveLosses& losses, const port::FileFormatRow& unit);

// The name a question gives the layer: its file's name without folder and extension.
std::string lossQuestionName(const Layer& layer);

} // namespace terrakit
