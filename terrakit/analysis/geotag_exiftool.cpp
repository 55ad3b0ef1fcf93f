#include "terrakit/analysis/geotag_exiftool.h"

#include <cmath>
#include <filesystem>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"

#include "terrakit/analysis/outside_program.h"
#include "terrakit/core/log.h"
#include "terrakit/model/records.h"

namespace terrakit {

ExiftoolSettings exiftoolSettings;

std::string exiftoolProgram()
{
    if (!exiftoolSettings.program.empty())
        return exiftoolSettings.program;
    const std::string found = port::findProgram(kDebianExiftool, "exiftool");
    return found.empty() ? kDebianExiftool : found;
}

std::vector<std::string> exiftoolPositionArguments(
    double latitude, double longitude, double elevation, const std::string& photoPath)
{
    // An absolute path: a photo whose name starts with '-' is never read as an option.
    std::error_code ignored;
    std::string path = std::filesystem::absolute(photoPath, ignored).string();
    if (path.empty())
        path = photoPath;
    std::vector<std::string> arguments{
        "-m",
        "-GPSLatitude=" + port::cformat("%f", std::fabs(latitude)),
        "-GPSLongitude=" + port::cformat("%f", std::fabs(longitude)),
        std::string("-GPSLatitudeRef=") + (latitude < 0 ? "S" : "N"),
        std::string("-GPSLongitudeRef=") + (longitude < 0 ? "W" : "E"),
    };
    // Exif keeps the altitude unsigned beside its reference; an unknown one is not written at all.
    if (elevation != kNoElevation && std::isfinite(elevation)) {
        arguments.push_back("-GPSAltitude=" + port::cformat("%f", std::fabs(elevation)));
        arguments.push_back(elevation < 0 ? "-GPSAltitudeRef=Below Sea Level" : "-GPSAltitudeRef=Above Sea Level");
    }
    arguments.push_back(path);
    return arguments;
}

ExiftoolResult writePhotoPosition(double latitude, double longitude, double elevation, const std::string& photoPath)
{
    const std::string program = exiftoolProgram();
    auto process = startProcess(program, exiftoolPositionArguments(latitude, longitude, elevation, photoPath));
    if (!process) {
        logPrintf("Geosnap: cannot start %s\n", program.c_str());
        return ExiftoolResult::NotStarted;
    }
    const ProcessEnd end = waitForProcess(*process, exiftoolSettings.limit);
    if (end.timedOut || end.exitCode != 0) {
        logPrintf("Geosnap: %s %s for %s\n", program.c_str(),
            end.timedOut ? "was stopped after its time limit" : "failed", photoPath.c_str());
        return ExiftoolResult::Failed;
    }
    return ExiftoolResult::Written;
}

} // namespace terrakit
