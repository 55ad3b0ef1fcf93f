/*
 * Finds the first unit with Garmin's vendor id whose interface 0 offers an interrupt-in, a bulk-in
 * and a bulk-out pipe, claims it, and moves bytes through those pipes with blocking calls. open()
 * builds the libusb context and the handle, while claim() fills in the endpoint addresses and the
 * packet size. The reads and writes go through transfer(), which answers -1 while no unit is open.
 * close() takes things down in reverse order and may be called twice, because it checks each
 * pointer first.
 */
#include <libusb.h>

#include "platform/usb/garmin_transport.h"

namespace usb {
namespace {

// The unit holds an interrupt read open until it has something to say; a transfer of any length
// ends well inside these.
constexpr unsigned kInterruptTimeoutMs = 3000;
constexpr unsigned kBulkTimeoutMs = 3000;

class LibusbGarminTransport final : public GarminTransport {
public:
    ~LibusbGarminTransport() override { close(); }

    bool open() override
    {
        close();
        if (libusb_init(&context_) != 0) {
            context_ = nullptr;
            return false;
        }
        libusb_device** list = nullptr;
        // On failure the count is negative, so the loop does not run and list stays null.
        ssize_t count = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < count && !handle_; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != kGarminVendorId)
                continue;
            if (libusb_open(list[i], &handle_) != 0) {
                handle_ = nullptr;
                continue;
            }
            if (!claim(list[i])) {
                libusb_close(handle_);
                handle_ = nullptr;
            }
        }
        // An open handle keeps its own reference to the device, so dropping the list's references
        // leaves the claimed unit usable.
        if (list)
            libusb_free_device_list(list, 1);
        if (!handle_) {
            libusb_exit(context_);
            context_ = nullptr;
        }
        return handle_ != nullptr;
    }

    void close() override
    {
        // The interface is released before its handle closes, and the handle closes before the
        // context it belongs to.
        if (handle_) {
            libusb_release_interface(handle_, 0);
            libusb_close(handle_);
            handle_ = nullptr;
        }
        if (context_) {
            libusb_exit(context_);
            context_ = nullptr;
        }
        interruptIn_ = bulkIn_ = bulkOut_ = 0;
        packetSize_ = 0;
    }

    uint32_t packetSize() const override { return packetSize_; }

    long interruptRead(uint8_t* data, size_t capacity) override
    {
        return transfer(interruptIn_, data, capacity, kInterruptTimeoutMs, true, false);
    }
    long bulkRead(uint8_t* data, size_t capacity) override
    {
        return transfer(bulkIn_, data, capacity, kBulkTimeoutMs, false, true);
    }
    long bulkWrite(const uint8_t* data, size_t size) override
    {
        // libusb takes one non-const buffer type for both directions; an outgoing transfer only
        // reads from it.
        return transfer(bulkOut_, const_cast<uint8_t*>(data), size, kBulkTimeoutMs, false, false);
    }

private:
    bool claim(libusb_device* device)
    {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0)
            return false;
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                // The type sits in the attribute bits and the direction in the top bit of the
                // address: 0x82 & 0x80 is nonzero, so 0x82 is an input.
                const int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in)
                    interruptIn_ = ep.bEndpointAddress;
                else if (type == LIBUSB_TRANSFER_TYPE_BULK && in)
                    bulkIn_ = ep.bEndpointAddress;
                else if (type == LIBUSB_TRANSFER_TYPE_BULK && !in) {
                    bulkOut_ = ep.bEndpointAddress;
                    packetSize_ = ep.wMaxPacketSize;
                }
            }
        }
        libusb_free_config_descriptor(config);
        // Address 0 belongs to the control pipe, so 0 can stand for a pipe that was not found.
        if (!interruptIn_ || !bulkIn_ || !bulkOut_)
            return false;
        // Takes the interface from the kernel's serial driver for Garmin units, and hands it
        // back when we release it.
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        // The detaching happens during the claim, so the option has to be set first. Its result is
        // ignored: where it is unsupported, the claim alone decides.
        return libusb_claim_interface(handle_, 0) == 0;
    }

    long transfer(uint8_t endpoint, uint8_t* data, size_t size, unsigned timeoutMs, bool interrupt, bool timeoutIsEmpty)
    {
        if (!handle_ || endpoint == 0)
            return -1;
        int moved = 0;
        const int length = static_cast<int>(size);
        int rc = interrupt ? libusb_interrupt_transfer(handle_, endpoint, data, length, &moved, timeoutMs)
                           : libusb_bulk_transfer(handle_, endpoint, data, length, &moved, timeoutMs);
        // A bulk read keeps what arrived before the time ran out: 64 bytes and then silence gives
        // 64, silence alone gives 0. For the other pipes a timeout is an error.
        if (rc == LIBUSB_ERROR_TIMEOUT && timeoutIsEmpty)
            return moved;
        if (rc != 0)
            return -1;
        return moved;
    }

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    uint8_t interruptIn_ = 0, bulkIn_ = 0, bulkOut_ = 0;
    uint32_t packetSize_ = 0;
};

} // namespace

std::unique_ptr<GarminTransport> makeLibusbGarminTransport() { return std::make_unique<LibusbGarminTransport>(); }

} // namespace usb
