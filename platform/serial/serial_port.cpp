/*
 * Opens serial devices through termios, moves bytes with poll-driven time-outs, and maps port
 * numbers to device paths. SerialPort keeps one descriptor and one input buffer: open configures
 * the line, read drains the buffer and calls fill when it runs empty, and write goes straight to
 * the descriptor. Deadlines are counted on the monotonic clock. Apart from the port objects, the
 * path list behind port numbers is shared by the whole process under a mutex; listSerialDevices
 * expands a copy of it, and serialDevicePath picks from the result.
 */
#include "platform/serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <glob.h>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace serial {
namespace {

// Longest single poll while a cancel flag is set, so a raised flag is noticed within about 50 ms
// even when no byte arrives.
constexpr int64_t kCancelSliceMs = 50;

// The device opened for reading and writing, its terminal settings in tio; -1 (errno set) when it
// cannot be opened or is no terminal. O_NONBLOCK only for the open itself: a modem line without
// carrier would block it.
int openTerminal(const std::string& path, termios& tio)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (tcgetattr(fd, &tio) != 0) {
        // close may overwrite errno, and callers report the tcgetattr failure from it, so it is
        // kept across the close.
        const int problem = errno;
        ::close(fd);
        errno = problem;
        return -1;
    }
    return fd;
}

// Setting the system clock does not move this count, so a deadline derived from it neither expires
// early nor stretches.
int64_t serialNowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct PortPathSetting {
    std::mutex mutex;
    std::vector<std::string> paths = defaultSerialPortPaths();
};

// Built on first use, which C++ makes thread-safe, so the list is ready even for a caller running
// during static initialisation.
PortPathSetting& portPathSetting()
{
    static PortPathSetting setting;
    return setting;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Names in the order a person counts them: a run of digits compares by its number, so ttyS2
// comes before ttyS10 (as text it would come after ttyS13).
bool naturalLess(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!isDigit(a[i]) || !isDigit(b[j])) {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        // Both sides stand on a digit here, so the whole runs are compared as numbers of any
        // length, with no conversion that could overflow.
        size_t endA = i, endB = j;
        while (endA < a.size() && isDigit(a[endA]))
            ++endA;
        while (endB < b.size() && isDigit(b[endB]))
            ++endB;
        // Leading zeros say nothing of the number.
        while (i + 1 < endA && a[i] == '0')
            ++i;
        while (j + 1 < endB && b[j] == '0')
            ++j;
        const std::string_view numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
        // Without leading zeros the longer run is the larger number: 2 against 10 is decided by
        // length 1 < 2. Equal lengths compare correctly as text.
        if (numberA.size() != numberB.size())
            return numberA.size() < numberB.size();
        if (numberA != numberB)
            return numberA < numberB;
        i = endA, j = endB;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Reached when the names differ at most in leading zeros; plain text order then gives distinct
    // names a fixed order, tty01 before tty1.
    return a < b;
}

// The paths a pattern matches, in natural order.
std::vector<std::string> expandPattern(const std::string& pattern)
{
    std::vector<std::string> paths;
    glob_t found{};
    // GLOB_NOSORT because the natural sort below replaces glob's own order. No match is a non-zero
    // result and leaves the list empty.
    if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return paths;
}

} // namespace

int serialPortProblem(const std::string& path)
{
    termios tio{};
    const int fd = openTerminal(path, tio);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

unsigned baudConstant(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
    }
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& path, int baudRate, const Timeouts& timeouts)
{
    // A port already open is released first, so a failed open leaves the object closed rather than
    // on its former device.
    close();
    const speed_t speed = baudConstant(baudRate);
    if (speed == 0) {
        lastError_ = EINVAL;
        return false;
    }
    termios tio{};
    const int fd = openTerminal(path, tio);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    cfmakeraw(&tio);
    // Software flow control has to be off too: with it on, the driver would take the bytes 0x11
    // and 0x13 out of binary data as XON and XOFF.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at zero the driver's read returns at once with whatever is there; the waiting is
    // left to poll in fill.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    // Drops input received before the new settings took effect, along with unsent output, so the
    // first read does not begin with stale bytes.
    tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    path_ = path;
    timeouts_ = timeouts;
    begin_ = end_ = 0;
    lastError_ = 0;
    return true;
}

void SerialPort::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
}

// Overwrites the buffer from its start, so it may be called only once begin_ has reached end_. A
// time-out or cancel leaves lastError_ untouched.
bool SerialPort::fill(int64_t deadlineMs)
{
    for (;;) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return false;
        const int64_t left = deadlineMs - serialNowMs();
        if (left <= 0)
            return false;
        pollfd pfd{fd_, POLLIN, 0};
        // Waits in slices only when it must also watch the cancel flag.
        const int64_t slice = cancel_ ? std::min<int64_t>(left, kCancelSliceMs) : std::min<int64_t>(left, INT_MAX);
        int ready = ::poll(&pfd, 1, static_cast<int>(slice));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            lastError_ = errno;
            return false;
        }
        if (ready == 0)
            continue;
        ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<size_t>(got);
            return true;
        }
        // The descriptor was opened non-blocking, so a wake-up without data gives EAGAIN; the loop
        // waits again against the same deadline.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of file or an error (a pseudo-terminal whose other side closed answers EIO).
        lastError_ = got < 0 ? errno : EIO;
        return false;
    }
}

long SerialPort::read(uint8_t* data, size_t n)
{
    if (fd_ < 0)
        return -1;
    const int64_t start = serialNowMs();
    // With the default time-outs, a read of 10 bytes may last 200 x 10 + 2000 = 4000 ms in all.
    const int64_t totalDeadline = start +
        static_cast<int64_t>(timeouts_.readTotalMultiplierMs) * static_cast<int64_t>(n) + timeouts_.readTotalConstantMs;
    size_t done = 0;
    while (done < n) {
        if (begin_ == end_) {
            int64_t deadline = totalDeadline;
            // The interval limit starts with the second byte, so the first may take the whole
            // total. It is renewed at each refill but cannot pass the total deadline.
            if (done > 0)
                deadline = std::min(deadline, serialNowMs() + timeouts_.readIntervalMs);
            if (!fill(deadline))
                break;
        }
        // Bytes beyond n stay in the buffer for the next read or readByte.
        size_t take = std::min(n - done, end_ - begin_);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), take, data + done);
        begin_ += take;
        done += take;
    }
    return static_cast<long>(done);
}

long SerialPort::write(const uint8_t* data, size_t n)
{
    if (fd_ < 0)
        return -1;
    const int64_t deadline = serialNowMs() +
        static_cast<int64_t>(timeouts_.writeTotalMultiplierMs) * static_cast<int64_t>(n) +
        timeouts_.writeTotalConstantMs;
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, data + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        // A full output queue (EAGAIN) or a signal is no failure: the loop waits for room until
        // the deadline. After a real error, bytes already sent are still reported as a count.
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            lastError_ = errno;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        const int64_t left = deadline - serialNowMs();
        if (left <= 0)
            break;
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    }
    return static_cast<long>(done);
}

std::vector<std::string> defaultSerialPortPaths()
{
    return {"/dev/serial/by-id/*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"};
}

void setSerialPortPaths(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> lock(portPathSetting().mutex);
    portPathSetting().paths = std::move(paths);
}

std::vector<std::string> serialPortPaths()
{
    std::lock_guard<std::mutex> lock(portPathSetting().mutex);
    // Returns a copy, so callers can walk the list and touch the file system without holding the
    // lock.
    return portPathSetting().paths;
}

std::vector<std::string> listSerialDevices()
{
    std::vector<std::string> devices;
    std::vector<std::string> seen; // resolved targets, so a by-id link and its tty count once
    auto add = [&](const std::string& path) {
        std::string target = path;
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
        // The first path to reach a target wins: with the default order, a by-id link is listed
        // and the ttyUSB name it resolves to is skipped.
        if (std::find(seen.begin(), seen.end(), target) != seen.end())
            return;
        seen.push_back(target);
        devices.push_back(path);
    };
    for (const std::string& entry : serialPortPaths()) {
        if (entry.find_first_of("*?[") == std::string::npos) {
            add(entry);
            continue;
        }
        for (const std::string& path : expandPattern(entry))
            add(path);
    }
    return devices;
}

// The devices are looked up afresh on each call, so a number can mean another device after one is
// plugged in or removed.
std::string serialDevicePath(int port)
{
    if (port < 1)
        return {};
    std::vector<std::string> devices = listSerialDevices();
    if (static_cast<size_t>(port) > devices.size())
        return {};
    return devices[static_cast<size_t>(port) - 1];
}

} // namespace serial
