/*
 * Runs the serial port against a pseudo-terminal and the device list against folders of made-up
 * device files, so no hardware is needed. PtyPair keeps the master end, which the tests write to,
 * read from or hang up, while the port opens the other end by its path. The list tests replace the
 * shared path patterns and put the saved ones back, because port numbers depend on them.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace serial {
namespace {

// The far side of a pseudo-terminal whose near side the port opens by path.
class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        int slave = -1;
        // When openpty fails, both descriptors stay at -1 and the path stays empty.
        if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            path_ = name;
            // The near side is also held open here, so the terminal does not hang up for the
            // master whenever the port itself is closed.
            slave_ = slave;
        }
    }
    ~PtyPair()
    {
        // Works also after a test has hung up by itself, since closeMaster resets the descriptor
        // and so never closes it twice.
        closeMaster();
        if (slave_ >= 0)
            close(slave_);
    }
    const std::string& path() const { return path_; }
    void put(const std::vector<uint8_t>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            // The terminal may take fewer bytes than offered, so the rest is written from where
            // the last call stopped.
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // Blocks until n bytes have come or reading fails. In the second case the result is shorter
    // than n, so a comparison with the expected bytes fails.
    std::vector<uint8_t> take(size_t n) const
    {
        std::vector<uint8_t> bytes(n);
        size_t done = 0;
        while (done < n) {
            ssize_t got = read(master_, bytes.data() + done, n - done);
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }
    void closeMaster()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

Timeouts quickTimeouts()
{
    // A tenth of a second keeps the test that waits out a silent line short.
    Timeouts t;
    t.readIntervalMs = 100;
    t.readTotalConstantMs = 100;
    t.readTotalMultiplierMs = 1;
    return t;
}

TEST(SerialPort, MovesBytesBothWaysThroughItsBuffer)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.path(), 9600));
    // More than the port's buffer and the terminal's queue hold at once, every byte value.
    std::vector<uint8_t> sent(20000);
    // Since 7 and 256 share no factor, the values pass through all 256 bytes before repeating;
    // index 37 gives 259, stored as 3.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7);
    // Writing needs its own thread: once the terminal's queue is full, put blocks until somebody
    // reads, and on one thread nobody would.
    std::thread writer([&] { pty.put(sent); });
    std::vector<uint8_t> got(sent.size());
    // A short read, a single byte and one large read follow each other, so bytes buffered by one
    // call must reach the next with no gap or repeat.
    EXPECT_EQ(port.read(got.data(), 3), 3);
    uint8_t one = 0;
    EXPECT_TRUE(port.readByte(one));
    got[3] = one;
    EXPECT_EQ(port.read(got.data() + 4, got.size() - 4), static_cast<long>(got.size() - 4));
    writer.join();
    EXPECT_EQ(got, sent);

    // Among these are line feed, carriage return, XON, XOFF and the interrupt character, which a
    // terminal outside raw mode would translate or act on.
    const std::vector<uint8_t> reply = {0x10, 0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFF, 0x03};
    EXPECT_EQ(port.write(reply.data(), reply.size()), static_cast<long>(reply.size()));
    EXPECT_EQ(pty.take(reply.size()), reply) << "raw: no byte is translated or swallowed";
}

TEST(SerialPort, ReadEndsWithWhatArrivedWhenTheLineFallsSilent)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.path(), 115200, quickTimeouts()));
    pty.put({1, 2, 3});
    uint8_t buffer[10] = {};
    // Ten bytes are asked for and three have come: the read answers the count it got instead of
    // failing. The next readByte finds nothing and returns false.
    EXPECT_EQ(port.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(buffer[2], 3);
    uint8_t byte = 0;
    EXPECT_FALSE(port.readByte(byte));
}

TEST(SerialPort, CancelFlagAndHangUpEndReads)
{
    PtyPair pty;
    SerialPort port;
    Timeouts slow;
    slow.readTotalConstantMs = 600000; // a wait that only the flag or the hang-up can end
    ASSERT_TRUE(port.open(pty.path(), 4800, slow));
    // The flag is already set when the read starts, so the read must notice it without waiting for
    // a byte.
    std::atomic<bool> cancel{true};
    port.setCancelFlag(&cancel);
    uint8_t byte = 0;
    EXPECT_FALSE(port.readByte(byte));
    // A cancelled read leaves the port usable: with the flag cleared, the next byte arrives as
    // usual.
    cancel = false;
    pty.put({42});
    EXPECT_TRUE(port.readByte(byte));
    EXPECT_EQ(byte, 42);
    // With the flag detached, only the hang-up can end the last read. It also keeps the port from
    // holding a pointer to cancel, which is declared later and so destroyed first.
    port.setCancelFlag(nullptr);
    pty.closeMaster();
    EXPECT_FALSE(port.readByte(byte));
}

TEST(SerialPort, OpenRefusesWhatItCannotServe)
{
    PtyPair pty;
    SerialPort port;
    EXPECT_FALSE(port.open(pty.path() + "-missing", 9600));
    EXPECT_NE(port.lastError(), 0);
    // The path exists this time, so the refusal comes from the rate, and the port must stay
    // closed.
    EXPECT_FALSE(port.open(pty.path(), 12345));
    EXPECT_FALSE(port.isOpen());
    uint8_t byte = 0;
    EXPECT_EQ(port.read(&byte, 1), -1);
    EXPECT_EQ(port.write(&byte, 1), -1);
}

TEST(SerialPort, BaudRatesOfTheHostsTable)
{
    // Zero is the answer for a rate outside the table; 9601 is not rounded to its neighbour.
    const std::pair<int, unsigned> rates[] = {{1200, B1200}, {4800, B4800}, {9600, B9600}, {38400, B38400},
        {19200, B19200}, {57600, B57600}, {115200, B115200}, {0, 0}, {9601, 0}};
    for (const auto& [rate, constant] : rates)
        EXPECT_EQ(baudConstant(rate), constant) << rate;
}

TEST(SerialPortList, PortNumbersCountDevicesInListOrder)
{
    testing_support::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    fs::create_directory(root / "by-id");
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyS0"})
        std::ofstream(root / name).put('x');
    fs::create_symlink(root / "ttyUSB1", root / "by-id" / "usb-Garmin_GPS-if00");
    const std::vector<std::string> saved = serialPortPaths();
    // The order of patterns sets the numbering. The by-id link takes ttyUSB1 first, so ttyUSB*
    // adds only ttyUSB0; ttyACM* matches nothing, and the path without a wildcard is listed though
    // no such file exists.
    setSerialPortPaths({(root / "by-id/*").string(), (root / "ttyUSB*").string(), (root / "ttyACM*").string(),
        "/typed/device", (root / "ttyS*").string()});
    const std::vector<std::string> expected = {(root / "by-id/usb-Garmin_GPS-if00").string(),
        (root / "ttyUSB0").string(), "/typed/device", (root / "ttyS0").string()};
    EXPECT_EQ(listSerialDevices(), expected) << "the by-id link and its device count once";
    EXPECT_EQ(serialDevicePath(1), expected[0]);
    EXPECT_EQ(serialDevicePath(3), "/typed/device");
    // Numbers start at 1, so with four devices both 0 and 5 give an empty path.
    EXPECT_EQ(serialDevicePath(0), "");
    EXPECT_EQ(serialDevicePath(5), "");
    setSerialPortPaths(saved);
    EXPECT_EQ(defaultSerialPortPaths(),
        (std::vector<std::string>{"/dev/serial/by-id/*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"}));
}

// The default patterns, each pointed from /dev at a folder of device-like names: the devices of
// one pattern are numbered as a person counts them.
TEST(SerialPortList, DevicesOfOnePatternCountInNaturalOrder)
{
    testing_support::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    fs::create_directories(root / "serial/by-id");
    // Created out of order, and with a 10 beside a 2, because plain text sorting would put
    // ttyUSB10 before ttyUSB2.
    std::vector<std::string> names = {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyUSB1"};
    for (int i = 0; i <= 13; ++i)
        names.push_back("ttyS" + std::to_string(i));
    for (const std::string& name : names)
        std::ofstream(root / name).put('x');
    std::vector<std::string> patterns;
    for (const std::string& pattern : defaultSerialPortPaths()) {
        // A failed ASSERT leaves the test at once, so this check stands before the shared patterns
        // are replaced.
        ASSERT_EQ(pattern.rfind("/dev/", 0), 0u) << pattern;
        // Dropping four characters removes /dev but keeps the slash, so /dev/ttyUSB* becomes the
        // folder followed by /ttyUSB*.
        patterns.push_back(root.string() + pattern.substr(4));
    }
    const std::vector<std::string> saved = serialPortPaths();
    setSerialPortPaths(patterns);
    std::vector<std::string> listed;
    for (const std::string& device : listSerialDevices())
        listed.push_back(fs::path(device).filename().string());
    // The four USB devices take ports 1 to 4, so ttyS0 is port 5 and ttyS13 is port 18.
    const struct {
        int port;
        const char* device;
    } ports[] = {{1, "ttyUSB0"}, {3, "ttyUSB2"}, {4, "ttyUSB10"}, {5, "ttyS0"}, {7, "ttyS2"}, {14, "ttyS9"},
        {15, "ttyS10"}, {18, "ttyS13"}};
    for (const auto& p : ports)
        EXPECT_EQ(fs::path(serialDevicePath(p.port)).filename().string(), p.device) << "port " << p.port;
    setSerialPortPaths(saved);
    EXPECT_EQ(listed.size(), names.size());
}

} // namespace
} // namespace serial
