#pragma once
// What the maintenance commands need of the program's settings. Set by the host at start; the
// defaults work on a Debian system.
#include <chrono>
#include <string>

namespace terrakit {

struct MaintenanceSettings {
    // The sender of the crash report a maintenance command sends on purpose.
    std::string senderAddress = "maintenance@localhost";
    // Where the track export writes its numbered files; empty: the tracks folder.
    std::string exportFolder;
    // The GPS-logger import runs this converter (Debian's gpsbabel package) ...
    std::string gpsBabelPath = "/usr/bin/gpsbabel";
    // ... and kills it when it has not finished by then, so the window comes back.
    std::chrono::milliseconds gpsBabelTimeLimit{std::chrono::minutes(5)};
};

extern MaintenanceSettings maintenanceSettings;

} // namespace terrakit
