#pragma once
// The pipes of a Garmin receiver on USB: the interrupt pipe on which the unit answers and
// announces bulk data, and the bulk pipes in and out. The link layer speaks through this
// interface, so tests put a scripted unit behind it.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace usb {

inline constexpr uint16_t kGarminVendorId = 0x091E;

class GarminTransport {
public:
    virtual ~GarminTransport() = default;
    // Opens the first Garmin unit present; false when there is none or it cannot be claimed.
    virtual bool open() = 0;
    virtual void close() = 0;
    // The largest packet of the bulk-out pipe; 0 when unknown.
    virtual uint32_t packetSize() const = 0;
    // Each returns the count of bytes moved, or -1 on an error. A bulk read that times out
    // returns 0 (the unit has nothing more); a write of 0 bytes sends a zero-length packet.
    virtual long interruptRead(uint8_t* data, size_t capacity) = 0;
    virtual long bulkRead(uint8_t* data, size_t capacity) = 0;
    virtual long bulkWrite(const uint8_t* data, size_t size) = 0;
};

// The transport over libusb-1.0. It detaches the kernel's own Garmin driver from the interface
// while the unit is claimed and gives it back on close.
std::unique_ptr<GarminTransport> makeLibusbGarminTransport();

} // namespace usb
