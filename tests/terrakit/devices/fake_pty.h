#pragma once
// The unit's end of a pseudo-terminal, for the fake receivers: the host opens path() as its
// serial port. Reads poll in short steps so that a stop flag ends them.
#include <atomic>
#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace terrakit::testing {

class FakePtyEnd {
public:
    // With packetMode the host's flushes reach this end: opening a serial port flushes it.
    explicit FakePtyEnd(bool packetMode = false) : packetMode_(packetMode)
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            termios tio{};
            tcgetattr(slave, &tio);
            cfmakeraw(&tio);
            tcsetattr(slave, TCSANOW, &tio);
            slave_ = slave;
            path_ = name;
            int packet = packetMode ? 1 : 0;
            ioctl(master_, TIOCPKT, &packet);
        }
    }
    ~FakePtyEnd()
    {
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }
    FakePtyEnd(const FakePtyEnd&) = delete;
    FakePtyEnd& operator=(const FakePtyEnd&) = delete;

    const std::string& path() const { return path_; }
    // How often the host has flushed its input (packet mode only): once per open.
    int hostFlushes() const { return flushes_; }

    // One byte from the host; false when stop is set with nothing left to read.
    bool readByte(uint8_t& byte, const std::atomic<bool>& stop)
    {
        for (;;) {
            if (begin_ < end_) {
                byte = buffer_[begin_++];
                return true;
            }
            if (!fill(stop))
                return false;
        }
    }
    // Waits until something arrives from the host (bytes or, in packet mode, a flush); false
    // when stop is set first.
    bool fill(const std::atomic<bool>& stop)
    {
        for (;;) {
            if (master_ < 0)
                return false;
            pollfd pfd{master_, POLLIN, 0};
            // Once stopped, only what is already there is read.
            const int ready = poll(&pfd, 1, stop ? 0 : 20);
            if (ready > 0) {
                const ssize_t got = ::read(master_, buffer_, sizeof buffer_);
                if (got <= 0)
                    return false;
                begin_ = 0;
                end_ = static_cast<size_t>(got);
                if (packetMode_) {
                    // A leading 0 before data, else a lone status byte.
                    begin_ = 1;
                    if (buffer_[0] != TIOCPKT_DATA) {
                        if (buffer_[0] & TIOCPKT_FLUSHREAD)
                            ++flushes_;
                        end_ = 1;
                    }
                }
                return true;
            }
            if (stop)
                return false;
        }
    }
    // The unit goes away (a cable pulled): the host's reads fail at once from here on.
    void hangUp()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }
    void write(const void* data, size_t n)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < n) {
            const ssize_t put = ::write(master_, bytes + done, n - done);
            if (put <= 0)
                return;
            done += static_cast<size_t>(put);
        }
    }

private:
    bool packetMode_ = false;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<int> flushes_{0};
    uint8_t buffer_[4096] = {};
    size_t begin_ = 0, end_ = 0;
};

} // namespace terrakit::testing
