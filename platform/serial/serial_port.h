#pragma once
// A serial port opened 8N1 over termios. Reads wait through poll with a deadline, so a receiver
// that stops talking ends a read after the time-outs instead of hanging the GPS thread, and bytes
// are taken from a buffer filled by as large reads as the driver offers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serial {

// Read: a byte may take at most interval after the previous one, and a read of n bytes at most
// multiplier x n + constant in all. Write: multiplier x n + constant. Milliseconds.
struct Timeouts {
    int readIntervalMs = 2000;
    int readTotalMultiplierMs = 200;
    int readTotalConstantMs = 2000;
    int writeTotalMultiplierMs = 200;
    int writeTotalConstantMs = 2000;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing device for reading and writing at baudRate, 8 data bits, no parity, one
    // stop bit, raw. False when the device cannot be opened or the rate is not a standard one.
    bool open(const std::string& path, int baudRate, const Timeouts& timeouts = Timeouts{});
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // The errno of the last failed call.
    int lastError() const { return lastError_; }
    // A flag that, once set, ends every wait for input at once (a user stopping a transfer
    // need not sit out the time-outs). Null for none.
    void setCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Reads up to n bytes within the time-outs; the count read (fewer on a time-out), -1 on an error.
    long read(uint8_t* data, size_t n);
    // One byte within the time-outs for one byte.
    bool readByte(uint8_t& byte)
    {
        if (begin_ < end_) {
            byte = buffer_[begin_++];
            return true;
        }
        return read(&byte, 1) == 1;
    }
    // Writes all n bytes within the write time-out; the count written, -1 on an error.
    long write(const uint8_t* data, size_t n);

private:
    // Waits until input arrives or the deadline (a monotonic millisecond count) passes, then reads
    // what the driver has into the buffer. False on a time-out, an error or a hang-up.
    bool fill(int64_t deadlineMs);

    int fd_ = -1;
    std::string path_;
    Timeouts timeouts_;
    int lastError_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
    size_t begin_ = 0, end_ = 0;
};

// Why the device cannot be opened as a serial port: the errno of the step that fails (ENOENT,
// EACCES, ENOTTY for a device that is no terminal, ...); 0 when it opens. Its settings are left
// as they are.
int serialPortProblem(const std::string& path);

// The termios speed constant of a standard rate; 0 when the rate has none.
unsigned baudConstant(int baudRate);

// The list that maps port numbers to devices: entries are paths or glob patterns, expanded in
// this order (the devices of one pattern in natural order: ttyS2 before ttyS10), and port n is the
// n-th device found (from 1). The default lists the USB serial adapters by id first, then the
// plain names.
std::vector<std::string> defaultSerialPortPaths();
void setSerialPortPaths(std::vector<std::string> paths);
std::vector<std::string> serialPortPaths();
// Every device the list names, in order, each once. An entry without wildcards is taken as it
// stands, existing or not.
std::vector<std::string> listSerialDevices();
// The device of port number port (from 1); empty when the list holds fewer.
std::string serialDevicePath(int port);

} // namespace serial
