// Reads arbitrary text as a receiver's device description; every folder it gives must be one
// that stays under the volume root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terrakit/formats/garmin_device_xml.h"

namespace garmin_device_xml_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::DeviceFolders folders;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (terrakit::readGarminDeviceText(text, "/fuzz/GarminDevice.xml", folders) == 0) {
        for (const std::string* folder : {&folders.toDevice, &folders.fromDevice, &folders.both})
            if (!terrakit::relativeDeviceFolder(*folder) || *terrakit::relativeDeviceFolder(*folder) != *folder)
                std::abort();
    }
    return 0;
}

} // namespace garmin_device_xml_fuzz
