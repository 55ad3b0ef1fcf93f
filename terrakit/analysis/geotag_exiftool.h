#pragma once
// Writing a placed photo's position into its Exif header with ExifTool: Debian's
// /usr/bin/exiftool (package libimage-exiftool-perl), never a downloaded copy, started with an
// argument vector and waited for within a bound. ExifTool keeps the photo as it was under its
// name followed by "_original".
#include <chrono>
#include <string>
#include <vector>

namespace terrakit {

struct ExiftoolSettings {
    // An absolute path; tests put a recording stand-in there.
    std::string program = "/usr/bin/exiftool";
    // A run that takes longer is killed and counts as failed.
    std::chrono::milliseconds limit{60000};
};

// UI thread only.
extern ExiftoolSettings exiftoolSettings;

inline constexpr const char* kExiftoolPackage = "libimage-exiftool-perl";

// The argument vector that writes this position (degrees, south and west negative; metres,
// kNoElevation when unknown).
std::vector<std::string> exiftoolPositionArguments(
    double latitude, double longitude, double elevation, const std::string& photoPath);

enum class ExiftoolResult { Written, NotStarted, Failed };

// Runs ExifTool on the photo and waits for it (killing it at the bound).
ExiftoolResult writePhotoPosition(double latitude, double longitude, double elevation, const std::string& photoPath);

} // namespace terrakit
