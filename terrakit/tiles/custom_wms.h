#pragma once
// The custom WMS servers the host configures; tile-set ids 100 + 6 x server + level name their
// levels. Written by the control's custom-WMS method on the UI thread, read by the catalogue
// and the tile fetch on the download threads.
//
// Guarded by sceneLock, as the rest of the catalogue is: the writer holds it while it changes an
// entry, and a download thread copies the entry it needs under it.
#include <array>
#include <cstdint>
#include <string>

namespace terrakit {

struct CustomWmsEntry {
    std::string customWmsName;    // display name
    std::string customWmsServer;  // host, optionally beginning "https://"
    std::string customWmsRequest; // WMS request prefix, or "special" for the built-in colour aerial form
    uint8_t active = 0;
    uint16_t customWmsDownloadMask = 0; // bits 0-5: batch flags of levels 0-5
};

inline constexpr int kMaxCustomWms = 256;

extern std::array<CustomWmsEntry, kMaxCustomWms> customWms;
// Highest entry number set + 1.
extern int numCustomWms;

} // namespace terrakit
