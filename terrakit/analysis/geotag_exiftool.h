#pragma once
// Writing a placed photo's position into its Exif header with ExifTool: Debian's
// /usr/bin/exiftool (package libimage-exiftool-perl), else one installed elsewhere on PATH, never
// a downloaded copy, started with an
// argument vector and waited for within a bound. ExifTool keeps the photo as it was under its
// name followed by "_original".
#include <chrono>
#include <string>
#include <vector>

namespace terrakit {

inline constexpr const char* kDebianExiftool = "/usr/bin/exiftool";

struct ExiftoolSettings {
    // An absolute path, used as it is; tests put a recording stand-in there. Empty: Debian's
    // program, else the first "exiftool" on PATH.
    std::string program;
    // A run that takes longer is killed and counts as failed.
    std::chrono::milliseconds limit{60000};
};

// UI thread only.
extern ExiftoolSettings exiftoolSettings;

inline constexpr const char* kExiftoolPackage = "libimage-exiftool-perl";

// The program that runs: the setting's, else the one found (Debian's path when none is found,
// for the messages that name it).
std::string exiftoolProgram();

// The argument vector that writes this position (degrees, south and west negative; metres,
// kNoElevation when unknown).
std::vector<std::string> exiftoolPositionArguments(
    double latitude, double longitude, double elevation, const std::string& photoPath);

enum class ExiftoolResult { Written, NotStarted, Failed };

struct ExiftoolWrite {
    ExiftoolResult result = ExiftoolResult::NotStarted;
    // Why the header was not written, in ExifTool's words where it gave them ("Corrupted JPEG
    // image"); empty when it was.
    std::string reason;
};

// Runs ExifTool on the photo and waits for it (killing it at the bound).
ExiftoolWrite writePhotoPosition(double latitude, double longitude, double elevation, const std::string& photoPath);

// The reason in ExifTool's standard error: its first "Error: " line, without the " - <file>" it
// ends with; empty when it gave none.
std::string exiftoolErrorReason(const std::string& errorText, const std::string& photoPath);

} // namespace terrakit
