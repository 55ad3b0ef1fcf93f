#include "terrakit/formats/garmin_device_xml.h"

#include "terrakit/core/log.h"

namespace terrakit {

// The description's reader is not in the engine yet: no volume says where its folders are, and
// the mass-storage scan falls back on the folders every Garmin volume has.
int readGarminDeviceXML(const std::string& path, std::string&, std::string&, std::string&, int&)
{
    logPrintf("readGarminDeviceXML: Unable to read '%s'\n", path.c_str());
    return -1;
}

} // namespace terrakit
