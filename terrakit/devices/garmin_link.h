#pragma once
// The one connection to a Garmin receiver: a serial port with the Garmin framing (DLE stuffing,
// checksum, ACK and NAK) or a unit on USB with its 12-byte packet header. Only the GPS thread uses
// it, one job at a time, so the link state has no lock.
//
// A packet as the upper layers build it: id, data size, data. Receives give back the id and
// only the data.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"
#include "platform/usb/garmin_transport.h"

namespace terrakit {

inline constexpr uint8_t kGarminDle = 0x10;
inline constexpr uint8_t kGarminEtx = 0x03;
inline constexpr uint8_t kGarminAck = 6;
inline constexpr uint8_t kGarminNak = 21;
// The largest data a received packet may carry; every receive buffer holds this much.
inline constexpr int kGarminMaxData = 1024;
using GarminBuffer = std::array<uint8_t, kGarminMaxData>;
// How often one frame is sent again after a NAK or a missing ACK, and how many bad copies of one
// incoming packet are answered with a NAK, before the link gives up.
inline constexpr int kGarminMaxResends = 8;
// Bytes passed over looking for the start of a frame before a receive gives up.
inline constexpr int kGarminLongestHunt = 4096;
// USB: the packet header, the start packet's id and the unit's notice that bulk data waits.
inline constexpr int kGarminUsbHeader = 12;
inline constexpr uint16_t kGarminUsbStartSession = 5;
inline constexpr uint16_t kGarminUsbDataAvailable = 2;
// A USB packet larger than this many full interrupt reads is refused.
inline constexpr int kGarminUsbMaxInterruptReads = 400;

struct GarminLinkState {
    serial::SerialPort port;                   // the open serial port
    std::unique_ptr<usb::GarminTransport> usb; // the open USB unit
    bool garminUsbMode = false;
    bool garminUsbBulkPending = false;
    uint32_t garminUsbPacketSize = 0;
    // The unit's protocol array as received: 3 bytes an entry (tag, 16-bit number).
    std::vector<uint8_t> capabilities;
    std::array<uint8_t, 4> garminControlPacket{};
};
extern GarminLinkState garminLink;

// Setting: the serial time-outs of the receiver jobs.
void setGarminSerialTimeouts(const serial::Timeouts& timeouts);
// The same time-outs, which every serial receiver job uses.
serial::Timeouts gpsSerialTimeouts();
// Where USB units come from; the default opens them through libusb. Tests put a scripted unit here.
void setGarminUsbTransportFactory(std::function<std::unique_ptr<usb::GarminTransport>()> factory);

// Port 0: the first Garmin unit on USB. Otherwise serial port number `port` as the port list
// setting maps it. 0 on success, -1 on failure.
int OpenGpsPort(int16_t port, int baudRate);
// A serial device given by its path.
int OpenGpsPortPath(const std::string& path, int baudRate);
// After a failed open of serial port `port` (mapped to path, errno error): says in the log when
// the port maps to no device or its device is not there.
void logSerialPortWithoutDevice(int port, const std::string& path, int error);
// The Garmin transfers fall back to a unit mounted as a volume when none answers on the port:
// the log says so, naming the port (0: USB).
void logVolumeInsteadOfPort(int port);
int OpenGarminUsb();
void CloseGpsPort();

uint8_t GarminChecksum(const uint8_t* packet, int length);
// packet: id, size, data; length: size + 2. -1 on failure; else the checksum (serial) or 1 (USB).
int GarminSendPacket(const uint8_t* packet, uint16_t usbId, int length, bool waitAck);
// The packet's id (16-bit on USB) with its data in buffer and size; -1 on failure or abort.
int GarminReceivePacket(uint8_t* buffer, int& size, bool sendAck);
int GarminReceiveUsbPacket(uint8_t* buffer, int& size);
int GarminSendAck(int id);
// 1 when the stored capabilities hold this entry, else 0.
int GarminHasProtocol(char tag, int number);

// An application packet from its id and data (the id's low byte goes into the serial frame).
int garminSendRecord(uint16_t id, const uint8_t* data, int size, bool waitAck);
// A command packet (id 10, the 16-bit code), waiting for its ACK.
int garminSendCommand(uint16_t command);
inline uint16_t garminLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// The serial frame of a packet, DLE-stuffed: what goes on the wire.
std::vector<uint8_t> garminFrame(const uint8_t* packet, int length);

} // namespace terrakit
