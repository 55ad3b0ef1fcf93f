/*
 * Checks the packet layer below the Garmin transfers on both of its carriers. Serial tests open a
 * pseudo-terminal and let a scripted receiver acknowledge, refuse or spoil packets; USB tests
 * replace the transport factory with one that shares a fake unit's queues of reads and writes.
 * Port 0 opens USB, and higher numbers pick an entry of the serial list, counting from 1. The open
 * link, its capabilities and the factory are shared by the process, so a test must leave them
 * closed or restored.
 */
#include "terrakit/devices/garmin_link.h"

#include <gtest/gtest.h>

#include "terrakit/core/job_flags.h"
#include "terrakit/devices/gps_state.h"

#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_garmin_usb.h"

namespace terrakit {
namespace {

using testing::fakeFrame;
using testing::FakeGarminReceiver;

// Every case starts with the link closed and no abort.
class GarminLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        setGarminSerialTimeouts(testing::patientTimeouts());
    }
    // Closes the link first, which also covers a test that stopped at an ASSERT with it open. Then
    // the libusb factory returns, since the fake one keeps its unit alive.
    void TearDown() override
    {
        CloseGpsPort();
        setGarminSerialTimeouts(serial::Timeouts{});
        setGarminUsbTransportFactory([] { return usb::makeLibusbGarminTransport(); });
        jobFlags.gpsAbort = false;
    }
    // Opens the link to the unit, starts its script and sends the request it answers: a unit
    // speaks when asked.
    static void openAndAsk(FakeGarminReceiver& unit)
    {
        ASSERT_EQ(OpenGpsPortPath(unit.path(), 9600), 0);
        unit.start();
        // A packet is id, size, then data, so this one has two data bytes and a total length of 4.
        // A failed ASSERT here leaves only this helper and the calling test goes on.
        const uint8_t request[4] = {254, 2, 0, 0};
        ASSERT_GE(GarminSendPacket(request, 254, 4, true), 0);
    }
    // Test and transport share the unit, so a test can queue reads before the open and look at the
    // writes afterwards.
    std::shared_ptr<testing::FakeUsbUnit> useFakeUsb()
    {
        auto unit = std::make_shared<testing::FakeUsbUnit>();
        setGarminUsbTransportFactory([unit] { return std::make_unique<testing::FakeGarminTransport>(unit); });
        return unit;
    }
};

TEST_F(GarminLink, FramesStuffEveryDleButTheMarkers)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<uint8_t> frame;
    };
    // The checksum is the negated sum of id, size and data, modulo 256. In the second case 34 + 2
    // + 16 + 1 = 53 gives 203, or 0xCB. In the last 236 + 2 + 1 + 1 = 240 gives 16, which is the
    // DLE itself and is therefore doubled. The DLE that opens the frame and the one before the
    // closing 3 stay single.
    const Case cases[] = {
        {"empty packet: checksum is the negated id", {10, 0}, {0x10, 10, 0, 0xF6, 0x10, 0x03}},
        {"DLE in the data", {34, 2, 0x10, 1}, {0x10, 34, 2, 0x10, 0x10, 1, 0xCB, 0x10, 0x03}},
        {"DLE as the size", {1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {0x10, 1, 0x10, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0x10, 0x03}},
        {"DLE as the checksum", {0xEC, 2, 0x01, 0x01}, {0x10, 0xEC, 2, 1, 1, 0x10, 0x10, 0x10, 0x03}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(garminFrame(c.packet.data(), static_cast<int>(c.packet.size())), c.frame) << c.what;
        // The fake takes id and data apart and works out the size, so the first two bytes are
        // dropped. The two framers must agree, because the receive tests rely on the fake's
        // frames.
        std::vector<uint8_t> data(c.packet.begin() + 2, c.packet.end());
        EXPECT_EQ(fakeFrame(c.packet[0], data), c.frame) << c.what << " (the fake frames alike)";
    }
}

TEST_F(GarminLink, ReceivesWhatTheUnitStuffed)
{
    struct Case {
        const char* what;
        uint8_t id;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> sixteen(16, 0x10);
    // The cases place a DLE in the size, the data and the checksum. With sixteen DLE bytes of data
    // the size is 16 as well, so 17 bytes travel as 34.
    const Case cases[] = {
        {"size of 16", 99, std::vector<uint8_t>(16, 7)},
        {"data all DLE", 34, sixteen},
        {"checksum DLE", 0xEC, {1, 1}},
        {"no data", 12, {}},
    };
    FakeGarminReceiver unit;
    unit.expect(254);
    for (const Case& c : cases)
        unit.send(c.id, c.data);
    openAndAsk(unit);
    for (const Case& c : cases) {
        GarminBuffer buffer{};
        // Starts at -1 so that the packet without data has to set it to 0.
        int size = -1;
        EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), c.id) << c.what;
        ASSERT_EQ(size, static_cast<int>(c.data.size())) << c.what;
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin())) << c.what;
    }
    CloseGpsPort();
    unit.finish();
    EXPECT_EQ(unit.error(), "");
    // One acknowledgement for each of the four packets.
    EXPECT_EQ(unit.acksReceived, 4);
}

TEST_F(GarminLink, BadChecksumIsAnsweredWithNakAndTheNextCopyTaken)
{
    FakeGarminReceiver unit;
    // The true flag makes the first copy arrive with a wrong checksum and a good one follow after
    // the NAK. The caller sees a single packet; the retry shows only in the counts of NAKs and
    // ACKs below.
    unit.expect(254).send(34, {1, 2, 3, 4}, true);
    openAndAsk(unit);
    GarminBuffer buffer{};
    int size = 0;
    EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), 34);
    EXPECT_EQ(size, 4);
    CloseGpsPort();
    unit.finish();
    EXPECT_EQ(unit.naksReceived, 1);
    EXPECT_EQ(unit.acksReceived, 1);
    EXPECT_EQ(unit.error(), "");
}

TEST_F(GarminLink, SendRepeatsAfterNakAndGivesUpAfterItsBound)
{
    {
        FakeGarminReceiver unit;
        unit.expect(10, true);
        ASSERT_EQ(OpenGpsPortPath(unit.path(), 9600), 0);
        unit.start();
        const uint8_t command[4] = {10, 2, 6, 0};
        // Over serial a successful send returns the packet's checksum, where the USB tests get 1.
        // The receiver refused the first copy, so it has the packet twice.
        EXPECT_EQ(GarminSendPacket(command, 10, 4, true), GarminChecksum(command, 4));
        CloseGpsPort();
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        EXPECT_EQ(unit.receivedIds(), (std::vector<uint16_t>{10, 10}));
    }
    {
        // A unit that answers every copy with a NAK.
        FakeGarminReceiver unit;
        // The bound counts the first copy too: after kGarminMaxResends refusals the send returns
        // -1 and no further copy goes out.
        for (int i = 0; i < kGarminMaxResends; ++i)
            unit.refuse(10);
        ASSERT_EQ(OpenGpsPortPath(unit.path(), 9600), 0);
        unit.start();
        const uint8_t command[4] = {10, 2, 6, 0};
        EXPECT_EQ(GarminSendPacket(command, 10, 4, true), -1);
        CloseGpsPort();
        unit.finish();
        EXPECT_EQ(unit.received.size(), static_cast<size_t>(kGarminMaxResends));
    }
}

TEST_F(GarminLink, EndlessBadCopiesEndTheReceive)
{
    FakeGarminReceiver unit;
    unit.expect(254);
    for (int i = 0; i < kGarminMaxResends; ++i)
        unit.sendRaw(fakeFrame(34, {1, 2}, 1));
    openAndAsk(unit);
    GarminBuffer buffer{};
    int size = 0;
    EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), -1);
    CloseGpsPort();
    unit.finish();
    // One NAK fewer than there were bad copies: the last one ends the receive with -1 instead of
    // asking for another.
    EXPECT_EQ(unit.naksReceived, kGarminMaxResends - 1);
}

TEST_F(GarminLink, PortNumbersMapThroughTheList)
{
    FakeGarminReceiver unit;
    const std::vector<std::string> saved = serial::serialPortPaths();
    // With one entry, port 1 is the first path and port 2 lies past the end, so its open fails.
    serial::setSerialPortPaths({unit.path()});
    EXPECT_EQ(OpenGpsPort(1, 9600), 0);
    CloseGpsPort();
    EXPECT_EQ(OpenGpsPort(2, 9600), -1);
    serial::setSerialPortPaths(saved);
}

TEST_F(GarminLink, Capabilities)
{
    garminLink.capabilities.clear();
    EXPECT_EQ(GarminHasProtocol('D', 301), 0);
    // Entries take three bytes, a tag and a number with its low byte first: 0x2C, 0x01 is 300,
    // 0x2D, 0x01 is 301 and 0xEE, 0x03 is 1006. Tag and number must match together, so D 300 is
    // absent although A 300 is there.
    garminLink.capabilities = {'A', 0x2C, 0x01, 'D', 0x2D, 0x01, 'A', 0xEE, 0x03};
    struct Case {
        char tag;
        int number, expected;
    };
    const Case cases[] = {{'A', 300, 1}, {'D', 301, 1}, {'A', 1006, 1}, {'D', 300, 0}, {'L', 301, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GarminHasProtocol(c.tag, c.number), c.expected) << c.tag << c.number;
    garminLink.capabilities.pop_back(); // a cut entry is no entry
    EXPECT_EQ(GarminHasProtocol('A', 1006), 0);
    garminLink.capabilities.clear();
}

TEST_F(GarminLink, UsbSendWrapsThePacketAndEndsWholePacketsWithAZeroLengthWrite)
{
    auto unit = useFakeUsb();
    // Queued ahead because the open exchanges packets with the unit before it returns.
    unit->interruptReads.push_back({0});
    ASSERT_EQ(OpenGpsPort(0, 9600), 0);
    ASSERT_EQ(unit->writes.size(), 1u);
    EXPECT_EQ(unit->writes[0], testing::usbPacket(0, 5, {}));
    // Drops the packet the open wrote, of type 0 and id 5, so that the counts below belong to the
    // sends.
    unit->writes.clear();

    struct Case {
        const char* what;
        int dataSize;
        size_t writes;
    };
    // A 12-byte header goes before the data and a USB packet holds 64 bytes. 52 + 12 = 64 and 116
    // + 12 = 128 end exactly on a packet, so an empty write must mark the end; 53 + 12 = 65 ends
    // in a short packet and needs none.
    const Case cases[] = {
        {"short packet", 10, 1},
        {"header and data fill one packet", 52, 2},
        {"fill two packets", 116, 2},
        {"one byte over", 53, 1},
    };
    for (const Case& c : cases) {
        unit->writes.clear();
        std::vector<uint8_t> packet(static_cast<size_t>(c.dataSize) + 2, 0xAB);
        packet[0] = 34;
        packet[1] = static_cast<uint8_t>(c.dataSize);
        // The id on the wire comes from the argument, not from the first byte, which is 34 here:
        // 1065 would not fit in a byte. The length counts the two leading bytes, which are not
        // sent as data.
        EXPECT_EQ(GarminSendPacket(packet.data(), 1065, c.dataSize + 2, true), 1) << c.what;
        ASSERT_EQ(unit->writes.size(), c.writes) << c.what;
        std::vector<uint8_t> data(packet.begin() + 2, packet.end());
        EXPECT_EQ(unit->writes[0], testing::usbPacket(20, 1065, data)) << c.what;
        if (c.writes == 2) {
            EXPECT_TRUE(unit->writes[1].empty()) << c.what;
        }
    }
}

TEST_F(GarminLink, UsbReceive)
{
    struct Case {
        const char* what;
        std::function<void(testing::FakeUsbUnit&)> script;
        int id;
        std::vector<uint8_t> data;
        // True once a notice has turned reading to the bulk pipe and no empty bulk read has ended
        // it. It stays set even when the bulk packet itself is rejected.
        bool bulkPendingAfter;
    };
    const std::vector<uint8_t> product = {1, 2, 3, 4, 'G', 0};
    // With the 12-byte header this makes 92 bytes, more than one 64-byte interrupt read, so the
    // receive has to join two.
    const std::vector<uint8_t> long80(80, 0x42);
    const Case cases[] = {
        {"interrupt packet", [&](auto& u) { testing::queueInterruptPacket(u, testing::usbPacket(20, 255, product)); },
            255, product, false},
        {"packet over two interrupt reads",
            [&](auto& u) { testing::queueInterruptPacket(u, testing::usbPacket(20, 34, long80)); }, 34, long80, false},
        {"bulk notice, then the bulk pipe",
            [&](auto& u) {
                testing::queueInterruptPacket(u, testing::usbPacket(0, 2, {}));
                u.bulkReads.push_back(testing::usbPacket(20, 35, {9, 9}));
            },
            35, {9, 9}, true},
        {"header announces more than arrived",
            [&](auto& u) {
                // The last argument is the size written in the header: 40 announced against 3
                // bytes delivered.
                testing::queueInterruptPacket(u, testing::usbPacket(20, 34, {1, 2, 3}, 40));
            },
            -1, {}, false},
        {"data above 1024 bytes",
            [&](auto& u) {
                testing::queueInterruptPacket(u, testing::usbPacket(0, 2, {}));
                // 1100 bytes of data exceed the limit of 1024, so the packet is refused rather
                // than cut.
                u.bulkReads.push_back(testing::usbPacket(20, 34, std::vector<uint8_t>(1100, 0)));
            },
            -1, {}, true},
        {"failed interrupt read", [](auto&) {}, -1, {}, false},
        {"shorter than a header",
            [](auto& u) {
                // Five bytes, too few for the 12-byte header, so the id in them must not be used.
                u.interruptReads.push_back({20, 0, 0, 0, 34});
            },
            -1, {}, false},
    };
    for (const Case& c : cases) {
        // Each case has a fresh unit and a fresh open. The reopened link must start with the
        // pending flag cleared, since a case that leaves it set is followed by one that expects it
        // false.
        auto unit = useFakeUsb();
        unit->interruptReads.push_back({0});
        ASSERT_EQ(OpenGpsPort(0, 9600), 0) << c.what;
        c.script(*unit);
        GarminBuffer buffer{};
        int size = -1;
        EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), c.id) << c.what;
        // Size and buffer are checked only after a success; a failed receive promises nothing
        // about them.
        if (c.id >= 0) {
            ASSERT_EQ(size, static_cast<int>(c.data.size())) << c.what;
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin())) << c.what;
        }
        EXPECT_EQ(garminLink.garminUsbBulkPending, c.bulkPendingAfter) << c.what;
        CloseGpsPort();
    }
}

TEST_F(GarminLink, UsbBulkPipeIsReadUntilEmpty)
{
    auto unit = useFakeUsb();
    unit->interruptReads.push_back({0});
    ASSERT_EQ(OpenGpsPort(0, 9600), 0);
    testing::queueInterruptPacket(*unit, testing::usbPacket(0, 2, {}));
    unit->bulkReads.push_back(testing::usbPacket(20, 27, {2, 0}));
    unit->bulkReads.push_back(testing::usbPacket(20, 35, {7}));
    // The empty read ends the bulk transfer. The third receive call meets it, clears the pending
    // flag and goes back to the interrupt pipe for packet 12 within the same call, so the caller
    // sees no gap.
    unit->bulkReads.push_back({});
    testing::queueInterruptPacket(*unit, testing::usbPacket(20, 12, {7, 0}));
    GarminBuffer buffer{};
    int size = 0;
    EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), 27);
    EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), 35);
    EXPECT_EQ(GarminReceivePacket(buffer.data(), size, true), 12);
    EXPECT_FALSE(garminLink.garminUsbBulkPending);
    EXPECT_TRUE(unit->interruptReads.empty());
    EXPECT_TRUE(unit->bulkReads.empty());
}

TEST_F(GarminLink, NoUsbUnitFailsTheOpen)
{
    auto unit = useFakeUsb();
    // With no unit attached the open itself returns -1, so no packet is tried on a closed link.
    unit->present = false;
    EXPECT_EQ(OpenGpsPort(0, 9600), -1);
}

} // namespace
} // namespace terrakit
