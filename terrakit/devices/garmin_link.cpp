/*
 * Moves packets between the upper layers and a receiver over one of two transports, chosen by
 * garminLink.garminUsbMode. An open call sets that mode, and GarminSendPacket and
 * GarminReceivePacket then route to the serial or the USB code. Serial packets are framed,
 * checksummed, acknowledged and repeated on error; USB packets get a header and arrive through an
 * interrupt or a bulk read. Connection state lives in garminLink, while the time-outs and the USB
 * factory are settings behind a mutex, copied out when a connection opens.
 */
#include "terrakit/devices/garmin_link.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/gps_state.h"

namespace terrakit {

GarminLinkState garminLink;

namespace {

// Guards garminSerialTimeouts and garminUsbFactory, not garminLink. Holders copy the setting and
// let go, so the mutex is not held while a device opens.
std::mutex garminLinkSettingsMutex;
serial::Timeouts garminSerialTimeouts;
std::function<std::unique_ptr<usb::GarminTransport>()> garminUsbFactory = [] {
    return usb::makeLibusbGarminTransport();
};

// Relaxed order is enough because the flag is merely polled: no other data is read on the strength
// of it.
bool garminAborted() { return jobFlags.gpsAbort.load(std::memory_order_relaxed); }

void putLe16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(uint8_t* at, uint32_t value)
{
    putLe16(at, value);
    putLe16(at + 2, value >> 16);
}

// The bytes are widened before the shift: a promoted int shifted by 24 could run into its sign
// bit.
uint32_t getLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
        static_cast<uint32_t>(at[3]) << 24;
}

// Writes the frame and, with waitAck, repeats it until the unit acknowledges it. Returns the
// checksum (0 to 255), so 0 is a success and callers must test for a negative result. A short
// write or a failed receive ends the attempts at once; another packet in place of the ACK, a NAK
// included, leads to a new copy.
int sendSerialPacket(const uint8_t* packet, int length, bool waitAck)
{
    const std::vector<uint8_t> frame = garminFrame(packet, length);
    const uint8_t checksum = GarminChecksum(packet, length);
    for (int attempt = 0;; ++attempt) {
        long written = garminLink.port.write(frame.data(), frame.size());
        if (written != static_cast<long>(frame.size()))
            return -1;
        if (!waitAck)
            return checksum;
        int size = 0;
        GarminBuffer answer{};
        // Received without sending an ACK, since the expected answer is itself an ACK.
        int id = GarminReceivePacket(answer.data(), size, false);
        if (id < 0)
            return -1;
        if (id != kGarminAck)
            logPrintf("No Ack received\n");
        // Tested before the ACK is accepted, so an abort makes the send fail even when the unit
        // has acknowledged it.
        if (garminAborted())
            return -1;
        if (id == kGarminAck)
            return checksum;
        // attempt counts from 0: with a limit of 8 the link gives up after the eighth copy, the
        // first one included.
        if (attempt + 1 >= kGarminMaxResends) {
            logPrintf("Giving up after %d copies of packet %d\n", attempt + 1, packet[0]);
            return -1;
        }
    }
}

// Skips bytes up to the start of a frame (a DLE followed by an id) and returns the id. Bytes
// between frames (noise on the line) are passed over, not taken for a frame; no packet of the
// protocol has the id DLE, so a DLE after a DLE is taken as the lead. -1 when no frame starts
// within kGarminLongestHunt bytes or a byte fails to arrive.
int huntFrameStart(serial::SerialPort& port)
{
    // Example: for the bytes 55 10 03 10 10 33 (hex), 55 is skipped, 10 03 is passed over as the
    // end of a frame, the second 10 after a 10 stays the lead, and 33 is returned as the id.
    bool afterDle = false;
    for (int hunted = 0; hunted < kGarminLongestHunt; ++hunted) {
        uint8_t byte = 0;
        if (!port.readByte(byte))
            return -1;
        if (!afterDle || byte == kGarminDle) {
            afterDle = byte == kGarminDle;
            continue;
        }
        if (byte != kGarminEtx)
            return byte;
        afterDle = false; // the end of a frame that was not ours to read
    }
    logPrintf("No frame start in %d bytes from the unit\n", kGarminLongestHunt);
    return -1;
}

// Reads frames until one passes both the end and the checksum test, asking for a new copy with a
// NAK after a bad one. buffer may hold bytes of a bad copy on failure; size is set only on
// success. The length is one byte, so at most 255 data bytes are written.
int receiveSerialPacket(uint8_t* buffer, int& size, bool sendAck)
{
    serial::SerialPort& port = garminLink.port;
    for (int copy = 0;; ++copy) {
        uint8_t length = 0, checksum = 0, dle = 0, etx = 0;
        const int start = huntFrameStart(port);
        if (start < 0)
            return -1;
        const uint8_t id = static_cast<uint8_t>(start);
        if (!port.readByte(length))
            return -1;
        // A size of 16 equals the DLE and is therefore doubled on the wire; the second byte is the
        // size itself. Data and checksum bytes are undoubled in the same way below.
        if (length == kGarminDle && !port.readByte(length))
            return -1;
        unsigned sum = id + length;
        // i counts data bytes after undoubling, as the size byte does, so a doubled DLE takes one
        // place.
        for (int i = 0; i < length; ++i) {
            uint8_t byte = 0;
            if (!port.readByte(byte))
                return -1;
            if (byte == kGarminDle && !port.readByte(byte))
                return -1;
            buffer[i] = byte;
            sum += byte;
        }
        if (!port.readByte(checksum))
            return -1;
        if (checksum == kGarminDle && !port.readByte(checksum))
            return -1;
        if (!port.readByte(dle) || !port.readByte(etx))
            return -1;
        // A frame that does not end where its size says was read out of step: send for it again.
        const bool framed = dle == kGarminDle && etx == kGarminEtx;
        // The checksum is the negated sum of id, size and data, so the total must be 0 modulo 256.
        // Example: 6 + 2 + 10 + 0 = 18 goes with checksum 238, and 18 + 238 = 256.
        if (framed && ((sum + checksum) & 0xFF) == 0) {
            size = length;
            if (sendAck)
                GarminSendAck(id);
            return id;
        }
        if (garminAborted())
            return -1;
        logPrintf("checksum error coming from GPS, retrying, checksum/pchecksum %d - %d\n",
            static_cast<int>(static_cast<uint8_t>(-sum)), static_cast<int>(checksum));
        if (copy + 1 >= kGarminMaxResends) {
            logPrintf("Giving up after %d bad copies of packet %d\n", copy + 1, id);
            return -1;
        }
        const uint8_t nak[4] = {kGarminNak, 2, id, 0};
        // Sent without waiting for an ACK: the next thing to read is the new copy, which the next
        // pass of the loop takes.
        sendSerialPacket(nak, 4, false);
    }
}

// Puts the USB header in place of the packet's first two bytes, id and size: usbId goes to offset
// 4 and the data size, taken from length, to offset 8. The buffer leaves room for 288 data bytes;
// more is refused.
int sendUsbPacket(const uint8_t* packet, uint16_t usbId, int length)
{
    if (!garminLink.usb || length < 2)
        return -1;
    std::array<uint8_t, kGarminUsbHeader + 288> out{};
    const int dataSize = length - 2;
    if (dataSize > static_cast<int>(out.size()) - kGarminUsbHeader)
        return -1;
    out[0] = 20;
    putLe16(&out[4], usbId);
    putLe32(&out[8], static_cast<uint32_t>(dataSize));
    if (dataSize > 0)
        std::memcpy(&out[kGarminUsbHeader], packet + 2, static_cast<size_t>(dataSize));
    const size_t total = static_cast<size_t>(dataSize + kGarminUsbHeader);
    if (garminLink.usb->bulkWrite(out.data(), total) < 1)
        return -1;
    // A transfer that fills its last packet exactly is ended by a zero-length packet.
    const uint32_t packetSize = garminLink.garminUsbPacketSize;
    // Example: with a packet size of 64, 52 data bytes make a total of 64 and need the empty
    // write; 50 make 62 and do not. A size of 0 is tested first, as it would divide by zero.
    if (packetSize != 0 && total % packetSize == 0 && garminLink.usb->bulkWrite(out.data(), 0) != 0)
        return -1;
    return 1;
}

// Takes the packet at the front of `data` (got bytes): its id, with its data copied out.
int unpackUsbPacket(const uint8_t* data, long got, uint8_t* buffer, int& size)
{
    if (got < kGarminUsbHeader)
        return -1;
    const uint32_t dataSize = getLe32(data + 8);
    // Compared as unsigned, before any narrowing, so a huge size cannot turn negative and slip
    // below the limit.
    if (dataSize > static_cast<uint32_t>(kGarminMaxData))
        return -1;
    // The header's size is the unit's word; the bytes that arrived are the fact.
    if (dataSize > static_cast<uint32_t>(got - kGarminUsbHeader)) {
        logPrintf("USB packet announces %u bytes but %ld arrived\n", dataSize, got - kGarminUsbHeader);
        return -1;
    }
    if (dataSize > 0)
        std::memcpy(buffer, data + kGarminUsbHeader, dataSize);
    size = static_cast<int>(dataSize);
    return data[4] | data[5] << 8;
}

} // namespace

// Takes effect when a port is next opened; this does not touch one that is already open.
void setGarminSerialTimeouts(const serial::Timeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(garminLinkSettingsMutex);
    garminSerialTimeouts = timeouts;
}

serial::Timeouts gpsSerialTimeouts()
{
    std::lock_guard<std::mutex> lock(garminLinkSettingsMutex);
    return garminSerialTimeouts;
}

void setGarminUsbTransportFactory(std::function<std::unique_ptr<usb::GarminTransport>()> factory)
{
    std::lock_guard<std::mutex> lock(garminLinkSettingsMutex);
    garminUsbFactory = std::move(factory);
}

std::vector<uint8_t> garminFrame(const uint8_t* packet, int length)
{
    std::vector<uint8_t> frame;
    // Room for the worst case: packet bytes and checksum all doubled, plus the three bytes of lead
    // and end, make 2 * length + 5.
    frame.reserve(static_cast<size_t>(length) * 2 + 6);
    frame.push_back(kGarminDle);
    auto stuffed = [&frame](uint8_t byte) {
        frame.push_back(byte);
        if (byte == kGarminDle)
            frame.push_back(byte);
    };
    // Only id, size, data and checksum are doubled; the DLE that leads and the DLE ETX that ends
    // stay single, which is how the receiver tells them apart. Example: 06 02 10 00 (hex) goes out
    // as 10 06 02 10 10 00 E8 10 03.
    for (int i = 0; i < length; ++i)
        stuffed(packet[i]);
    stuffed(GarminChecksum(packet, length));
    frame.push_back(kGarminDle);
    frame.push_back(kGarminEtx);
    return frame;
}

uint8_t GarminChecksum(const uint8_t* packet, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += packet[i];
    return static_cast<uint8_t>(-sum);
}

// Closes whatever is open and leaves USB mode before it tries the path, so a failed open leaves no
// earlier connection in use. An empty path fails without reaching the port.
int OpenGpsPortPath(const std::string& path, int baudRate)
{
    CloseGpsPort();
    garminLink.garminUsbMode = false;
    serial::Timeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(garminLinkSettingsMutex);
        timeouts = garminSerialTimeouts;
    }
    errno = 0;
    const bool opened = !path.empty() && garminLink.port.open(path, baudRate, timeouts);
    if (!opened)
        errno = garminLink.port.lastError();
    logLastError();
    logPrintf("GetLastError = %d\n", opened ? 0 : errno);
    if (!opened)
        return -1;
    // The port gets the address of gpsAbort, not its present value, so it can see an abort that
    // comes later.
    garminLink.port.setCancelFlag(&jobFlags.gpsAbort);
    return 0;
}

// baudRate has no effect for port 0. The mode is set by the branch taken, so later sends and
// receives need no port number.
int OpenGpsPort(int16_t port, int baudRate)
{
    if (port == 0) {
        CloseGpsPort();
        garminLink.garminUsbMode = true;
        return OpenGarminUsb();
    }
    logPrintf("Initializing Com%d at %d baud.\n", port, baudRate);
    const std::string path = serial::serialDevicePath(port);
    const int result = OpenGpsPortPath(path, baudRate);
    if (result != 0)
        logSerialPortWithoutDevice(port, path, garminLink.port.lastError());
    return result;
}

// An empty path is reported whatever the error code. Other errors add no line here, because
// OpenGpsPortPath has logged the code.
void logSerialPortWithoutDevice(int port, const std::string& path, int error)
{
    if (path.empty())
        logPrintf("No serial device for port %d\n", port);
    else if (error == ENOENT)
        logPrintf("Port %d (%s) has no device\n", port, path.c_str());
}

void logVolumeInsteadOfPort(int port)
{
    if (port == 0)
        logPrintf("No Garmin unit on USB: a Garmin volume is used instead\n");
    else
        logPrintf("No Garmin unit on port %d: a Garmin volume is used instead\n", port);
}

int OpenGarminUsb()
{
    // A flag left from an earlier session would make the first receive start with a bulk read.
    garminLink.garminUsbBulkPending = false;
    garminLink.garminUsbMode = true;
    std::function<std::unique_ptr<usb::GarminTransport>()> factory;
    {
        std::lock_guard<std::mutex> lock(garminLinkSettingsMutex);
        factory = garminUsbFactory;
    }
    // Called on the local copy after the mutex is released, so a slow factory does not block the
    // setters. An empty factory counts as no unit.
    std::unique_ptr<usb::GarminTransport> unit = factory ? factory() : nullptr;
    if (!unit || !unit->open()) {
        logPrintf("No Garmin USB unit could be opened\n");
        return -1;
    }
    // garminLink owns the unit from here on, even if the session start below fails; it then stays
    // until CloseGpsPort.
    garminLink.usb = std::move(unit);
    std::array<uint8_t, kGarminUsbHeader> start{};
    putLe16(&start[4], kGarminUsbStartSession);
    bool ok = garminLink.usb->bulkWrite(start.data(), start.size()) == static_cast<long>(start.size());
    garminLink.garminUsbPacketSize = garminLink.usb->packetSize();
    std::array<uint8_t, 255> answer{};
    // The arrival of an answer is what counts; its contents are not examined.
    ok = ok && garminLink.usb->interruptRead(answer.data(), answer.size()) >= 0;
    return ok ? 0 : -1;
}

// Leaves garminUsbMode and the stored capabilities as they are. In USB mode a later send or
// receive then fails because the unit pointer is null.
void CloseGpsPort()
{
    garminLink.port.close();
    if (garminLink.usb) {
        garminLink.usb->close();
        garminLink.usb.reset();
    }
}

// waitAck matters for serial only; the USB branch ignores it, and success there is 1 instead of a
// checksum.
int GarminSendPacket(const uint8_t* packet, uint16_t usbId, int length, bool waitAck)
{
    if (garminLink.garminUsbMode)
        return sendUsbPacket(packet, usbId, length);
    // A serial frame carries its data size in one byte.
    if (!garminLink.port.isOpen() || length < 2 || length - 2 > 255)
        return -1;
    return sendSerialPacket(packet, length, waitAck);
}

int GarminReceivePacket(uint8_t* buffer, int& size, bool sendAck)
{
    size = 0;
    if (garminLink.garminUsbMode)
        return GarminReceiveUsbPacket(buffer, size);
    if (!garminLink.port.isOpen())
        return -1;
    return receiveSerialPacket(buffer, size, sendAck);
}

// Reads one packet, from the bulk side while garminUsbBulkPending is set and otherwise from the
// interrupt side. The flag outlives the call, so after one notice the following calls go on
// reading bulk packets until an empty read.
int GarminReceiveUsbPacket(uint8_t* buffer, int& size)
{
    usb::GarminTransport* unit = garminLink.usb.get();
    if (!unit)
        return -1;
    std::vector<uint8_t> bulk(4096);
    if (garminLink.garminUsbBulkPending) {
        long got = unit->bulkRead(bulk.data(), bulk.size());
        if (got < 0)
            return -1;
        if (got > 0)
            return unpackUsbPacket(bulk.data(), got, buffer, size);
        // An empty bulk read means the waiting data is used up; the same call goes on with an
        // interrupt read.
        garminLink.garminUsbBulkPending = false;
    }
    std::vector<uint8_t> assembled;
    constexpr size_t kInterruptRead = 64;
    // Pieces are joined until a read comes back shorter than 64 bytes. Example: a packet of 100
    // bytes arrives as 64 and 36, one of 128 as 64, 64 and 0.
    for (int reads = 0;; ++reads) {
        if (reads > kGarminUsbMaxInterruptReads)
            return -1;
        uint8_t chunk[kInterruptRead];
        long got = unit->interruptRead(chunk, kInterruptRead);
        // A zero-length read ends a packet that filled its last read; alone it is no packet.
        if (got < 0 || (got < 2 && assembled.empty()))
            return -1;
        assembled.insert(assembled.end(), chunk, chunk + got);
        if (got < static_cast<long>(kInterruptRead))
            break;
    }
    if (assembled.size() >= static_cast<size_t>(kGarminUsbHeader) && assembled[0] == 0 &&
        (assembled[4] | assembled[5] << 8) == kGarminUsbDataAvailable) {
        // The notice carries nothing for the caller, so the first bulk packet is returned in its
        // place. An empty read here fails in unpackUsbPacket, being shorter than a header.
        garminLink.garminUsbBulkPending = true;
        long got = unit->bulkRead(bulk.data(), bulk.size());
        if (got < 0)
            return -1;
        return unpackUsbPacket(bulk.data(), got, buffer, size);
    }
    return unpackUsbPacket(assembled.data(), static_cast<long>(assembled.size()), buffer, size);
}

int GarminSendAck(int id)
{
    garminLink.garminControlPacket = {kGarminAck, 2, static_cast<uint8_t>(id), 0};
    return GarminSendPacket(garminLink.garminControlPacket.data(), kGarminAck, 4, false);
}

int garminSendRecord(uint16_t id, const uint8_t* data, int size, bool waitAck)
{
    if (size < 0 || size > kGarminMaxData)
        return -1;
    std::array<uint8_t, kGarminMaxData + 2> packet{};
    packet[0] = static_cast<uint8_t>(id);
    // Keeps the low byte of size. That matters for serial alone, where GarminSendPacket refuses
    // more than 255 data bytes; the USB path works from the length argument.
    packet[1] = static_cast<uint8_t>(size);
    if (size > 0)
        std::memcpy(&packet[2], data, static_cast<size_t>(size));
    return GarminSendPacket(packet.data(), id, size + 2, waitAck);
}

int garminSendCommand(uint16_t command)
{
    const uint8_t data[2] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8)};
    return garminSendRecord(10, data, 2, true);
}

int GarminHasProtocol(char tag, int number)
{
    const std::vector<uint8_t>& entries = garminLink.capabilities;
    // Steps by whole entries and ignores an incomplete one at the end. Example: 'D', 0x2D, 0x01
    // matches tag 'D' with number 45 + 256 = 301.
    for (size_t at = 0; at + 3 <= entries.size(); at += 3) {
        if (entries[at] == static_cast<uint8_t>(tag) && (entries[at + 1] | entries[at + 2] << 8) == number)
            return 1;
    }
    return 0;
}

} // namespace terrakit
