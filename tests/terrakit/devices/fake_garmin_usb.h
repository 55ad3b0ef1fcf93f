#pragma once
// A Garmin unit behind the USB transport interface: interrupt and bulk reads come from queues the
// test fills; every write is recorded. An empty queue reads as an error.
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/usb/garmin_transport.h"

namespace terrakit::testing {

// The shared state of a scripted unit; the link owns the transport, the test keeps this.
struct FakeUsbUnit {
    bool present = true;
    uint32_t packetSize = 64;
    std::deque<std::vector<uint8_t>> interruptReads;
    std::deque<std::vector<uint8_t>> bulkReads;
    std::vector<std::vector<uint8_t>> writes;
    bool opened = false, closed = false;
};

inline std::vector<uint8_t> usbPacket(
    uint8_t type, uint16_t id, const std::vector<uint8_t>& data, uint32_t announcedSize = UINT32_MAX)
{
    const uint32_t size = announcedSize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : announcedSize;
    std::vector<uint8_t> packet(12, 0);
    packet[0] = type;
    packet[4] = static_cast<uint8_t>(id);
    packet[5] = static_cast<uint8_t>(id >> 8);
    for (int i = 0; i < 4; ++i)
        packet[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

class FakeGarminTransport : public usb::GarminTransport {
public:
    explicit FakeGarminTransport(std::shared_ptr<FakeUsbUnit> unit) : unit_(std::move(unit)) { }
    bool open() override { return unit_->opened = unit_->present; }
    void close() override { unit_->closed = true; }
    uint32_t packetSize() const override { return unit_->packetSize; }
    long interruptRead(uint8_t* data, size_t capacity) override { return take(unit_->interruptReads, data, capacity); }
    long bulkRead(uint8_t* data, size_t capacity) override { return take(unit_->bulkReads, data, capacity); }
    long bulkWrite(const uint8_t* data, size_t size) override
    {
        unit_->writes.emplace_back(data, data + size);
        return static_cast<long>(size);
    }

private:
    static long take(std::deque<std::vector<uint8_t>>& queue, uint8_t* data, size_t capacity)
    {
        if (queue.empty())
            return -1;
        std::vector<uint8_t> next = std::move(queue.front());
        queue.pop_front();
        const size_t n = std::min(next.size(), capacity);
        std::memcpy(data, next.data(), n);
        return static_cast<long>(n);
    }
    std::shared_ptr<FakeUsbUnit> unit_;
};

// Splits a packet into the 64-byte interrupt reads a unit delivers (a zero-length read after a
// packet that fills its last read).
inline void queueInterruptPacket(FakeUsbUnit& unit, const std::vector<uint8_t>& packet)
{
    size_t at = 0;
    for (;;) {
        const size_t n = std::min<size_t>(64, packet.size() - at);
        unit.interruptReads.emplace_back(
            packet.begin() + static_cast<long>(at), packet.begin() + static_cast<long>(at + n));
        at += n;
        if (n < 64)
            break;
    }
}

} // namespace terrakit::testing
