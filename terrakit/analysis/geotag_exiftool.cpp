/*
 * Runs ExifTool as a child process to put one position into one photo, and turns the way it ended
 * into a result with a reason. writePhotoPosition drives the rest: it picks the program, builds
 * the argument vector, starts the process, waits within the limit and, on failure, searches the
 * error text. exiftoolSettings is read again at each write, so a change applies from the next
 * photo on.
 */
#include "terrakit/analysis/geotag_exiftool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/port/line_ends.h"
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
    // absolute() gives an empty path when it fails; the path as received then still names the
    // photo.
    if (path.empty())
        path = photoPath;
    // The sign moves into the reference tag: latitude -33.5 goes out as 33.500000 with S. Zero
    // counts as north and east.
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
    // The path must stay last: writePhotoPosition takes it back with arguments.back().
    arguments.push_back(path);
    return arguments;
}

std::string exiftoolErrorReason(const std::string& errorText, const std::string& photoPath)
{
    constexpr std::string_view kErrorMark = "Error: ";
    std::string_view rest = errorText, line;
    while (port::nextLine(rest, line)) {
        if (!line.starts_with(kErrorMark))
            continue;
        line.remove_prefix(kErrorMark.size());
        // Trailing spaces go first, or the file suffix below would not match.
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        const std::string fileSuffix = " - " + photoPath;
        if (line.ends_with(fileSuffix))
            line.remove_suffix(fileSuffix.size());
        return std::string(line);
    }
    return {};
}

ExiftoolWrite writePhotoPosition(double latitude, double longitude, double elevation, const std::string& photoPath)
{
    const std::string program = exiftoolProgram();
    const std::vector<std::string> arguments = exiftoolPositionArguments(latitude, longitude, elevation, photoPath);
    auto process = startProcess(program, arguments, ErrorOutput::Kept);
    if (!process) {
        logPrintf("Geosnap: cannot start %s\n", program.c_str());
        return {ExiftoolResult::NotStarted, "ExifTool could not be started (" + program + ")"};
    }
    const ProcessEnd end = waitForProcess(*process, exiftoolSettings.limit);
    if (!end.timedOut && end.exitCode == 0)
        return {ExiftoolResult::Written, {}};
    // ExifTool names the file as it was passed, so the absolute path is matched here; a relative
    // photoPath would leave the suffix in the reason.
    std::string reason = exiftoolErrorReason(end.errorText, arguments.back());
    // A timeout replaces whatever reason the error text gave; the exit status serves only when
    // that text gave none.
    if (end.timedOut)
        reason = "ExifTool was stopped after its time limit";
    else if (reason.empty())
        reason = port::cformat("ExifTool ended with status %d", end.exitCode);
    logPrintf("Geosnap: %s did not write %s: %s\n", program.c_str(), photoPath.c_str(), reason.c_str());
    return {ExiftoolResult::Failed, reason};
}

} // namespace terrakit
