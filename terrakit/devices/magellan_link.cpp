/*
 * Carries checksummed sentences over one shared serial port, resending until acknowledged on the
 * way out and acknowledging each sentence on the way in when asked. A session starts with
 * MagellanOpen, or with MagellanOpenPort alone when no handshake is wanted, and ends with
 * MagellanClosePort. Sending with waitAck reads its answers through MagellanReadSentence, and
 * reading with sendAck answers through MagellanSendSentence; each calls the other with that flag
 * off, so they nest no deeper. Failures come back as -1, and those of MagellanOpen also close the
 * port and set the transfer status.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/serial/serial_port.h"

#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/magellan.h"
#include "terrakit/formats/nmea_sentence.h"

namespace terrakit {
namespace {

// Every function here works on this one port, so a second open ends the earlier session.
serial::SerialPort magellanPort;

// A line that never reaches its end is given up after this many bytes, so a unit streaming
// noise cannot hold a read for longer than its time-outs allow.
constexpr size_t kMagellanLongestLine = 4096;

bool magellanReadByte(uint8_t& byte)
{
    if (magellanPort.readByte(byte))
        return true;
    // A read that fails after a user stop is expected and stays out of the log.
    if (!jobFlags.gpsAbort)
        logPrintf("failed to get a byte read from com port!\n");
    return false;
}

// One line from "$" to its line feed. The text before "*" goes to sentence; matched tells whether
// the two digits after "*" are the checksum of that text (a line without them never matches).
int readMagellanLine(std::string& sentence, bool& matched, uint8_t& computed)
{
    sentence.clear();
    matched = false;
    uint8_t c = 0;
    size_t skipped = 0;
    do {
        if (!magellanReadByte(c))
            return -1;
        if (++skipped > kMagellanLongestLine) {
            logPrintf("No sentence start in %zu bytes from the unit\n", kMagellanLongestLine);
            return -1;
        }
    } while (c != '$');
    sentence.push_back('$');
    bool tooLong = false;
    for (size_t read = 1;; ++read) {
        if (!magellanReadByte(c))
            return -1;
        // A line feed here means the line carries no checksum: it still counts as read, but
        // matched stays false.
        if (c == '*' || c == '\n')
            break;
        if (read > kMagellanLongestLine)
            return -1;
        // An overlong line is read on without being stored, so that the next call starts on a
        // fresh line.
        if (sentence.size() < kMaxNmeaSentence)
            sentence.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    if (tooLong) {
        logPrintf("Sentence longer than %zu characters dropped\n", kMaxNmeaSentence);
        if (c != '\n') {
            for (size_t read = 0; c != '\n'; ++read)
                if (read > kMagellanLongestLine || !magellanReadByte(c))
                    return -1;
        }
        return -1;
    }
    // On a line without "*" the carriage return lands in the text and would be returned as part of
    // the sentence.
    while (!sentence.empty() && sentence.back() == '\r')
        sentence.pop_back();
    computed = nmeaChecksum(sentence);
    if (c == '\n')
        return 0;
    uint8_t high = 0, low = 0;
    if (!magellanPort.readByte(high) || !magellanPort.readByte(low)) {
        logPrintf("couldn't read a byte for checksum!\n");
        return -1;
    }
    const int highDigit = nmeaHexDigit(static_cast<char>(high)), lowDigit = nmeaHexDigit(static_cast<char>(low));
    // Digits 5 and A give 5 << 4 | 10 = 90. A character that is no hex digit fails the match, not
    // the read.
    matched = highDigit >= 0 && lowDigit >= 0 && (highDigit << 4 | lowDigit) == computed;
    // Takes the rest of the line through its line feed, or the next read would begin in the middle
    // of it.
    for (size_t read = 0; c != '\n'; ++read)
        if (read > kMagellanLongestLine || !magellanReadByte(c))
            return -1;
    return 0;
}

// An answer "$PMGNCSM,XX" that names this checksum.
bool acknowledgesChecksum(const std::string& answer, uint8_t checksum)
{
    static constexpr std::string_view kAck = "$PMGNCSM,";
    if (answer.size() < kAck.size() + 2 || answer.compare(0, kAck.size(), kAck) != 0)
        return false;
    char* end = nullptr;
    const long value = std::strtol(answer.c_str() + kAck.size(), &end, 16);
    // Text without hex digits parses as 0 and leaves end at its start; without the first test it
    // would acknowledge a checksum of 0.
    return end != answer.c_str() + kAck.size() && value == checksum;
}

int failMagellanOpen(const char* line, int16_t status)
{
    logPrintf("%s", line);
    // The port is closed before the status changes, so whoever sees the failure finds the port
    // released.
    MagellanClosePort();
    setXferStatus(status);
    return -1;
}

} // namespace

int MagellanOpenPort(int port, int rate)
{
    MagellanClosePort();
    const std::string path = serial::serialDevicePath(port);
    errno = 0;
    if (path.empty() || !magellanPort.open(path, rate, gpsSerialTimeouts())) {
        errno = magellanPort.lastError();
        // Copied before logging, which may itself change errno.
        const int error = errno;
        logLastError();
        logSerialPortWithoutDevice(port, path, error);
        return -1;
    }
    magellanPort.setCancelFlag(&jobFlags.gpsAbort);
    return 0;
}

void MagellanClosePort() { magellanPort.close(); }

int MagellanSendSentence(std::string_view body, bool waitAck)
{
    const std::string framed = nmeaFramed(body);
    const uint8_t checksum = nmeaChecksum(body);
    for (int copy = 1;; ++copy) {
        const long written = magellanPort.write(reinterpret_cast<const uint8_t*>(framed.data()), framed.size());
        if (written != static_cast<long>(framed.size())) {
            logPrintf("unable to write message\n");
            return -1;
        }
        if (!waitAck)
            return 0;
        std::string answer;
        if (MagellanReadSentence(answer, false) < 0) {
            logPrintf("Error from read string while trying to get ack\n");
            return -1;
        }
        if (acknowledgesChecksum(answer, checksum))
            return 0;
        // Checked before the next copy goes out, so a user stop ends the resending.
        if (jobFlags.gpsAbort)
            return -1;
        if (copy >= kMagellanMaxResends) {
            logPrintf("No acknowledgement after %d copies of %.*s\n", copy, static_cast<int>(body.size()), body.data());
            return -1;
        }
    }
}

int MagellanReadSentence(std::string& sentence, bool sendAck, bool* checksumOk)
{
    for (int copy = 1;; ++copy) {
        bool matched = false;
        uint8_t computed = 0;
        if (readMagellanLine(sentence, matched, computed) < 0)
            return -1;
        if (checksumOk)
            *checksumOk = matched;
        if (!sendAck)
            return 0;
        char ack[16];
        // The computed checksum is sent even for a damaged sentence: the sender sees that it
        // differs from its own. The text takes 11 characters and the terminator.
        std::snprintf(ack, sizeof ack, "$PMGNCSM,%02X", computed);
        if (MagellanSendSentence(ack, false) < 0) {
            logPrintf("error from writeString, trying to write Ack\n");
            return -1;
        }
        if (matched)
            return 0;
        // The eighth damaged copy is still acknowledged, then the read fails.
        if (copy >= kMagellanMaxResends) {
            logPrintf("Giving up after %d sentences with a wrong checksum\n", copy);
            return -1;
        }
    }
}

int MagellanOpen(int port, int rate)
{
    logPrintf("Initializing COM%d\n", port);
    if (MagellanOpenPort(port, rate) < 0) {
        gpsJob.gpsTransferActive = false;
        return failMagellanOpen("Could not initialize port!!\n", kXferNoLink);
    }
    logPrintf("sending handshake on command\n");
    if (MagellanSendSentence("$PMGNCMD,HANDON", false) < 0)
        return failMagellanOpen("Error writing handshake on command\n", kXferSendFailed);
    // HANDON goes out without waiting for an answer, but the rate change must be acknowledged or
    // the open fails.
    if (rate > 9600) {
        // The fixed text takes 14 characters and a 32-bit int at most 11, so 26 bytes with the
        // terminator are enough.
        char baud[32];
        std::snprintf(baud, sizeof baud, "$PMGNCMD,BAUD,%d", rate);
        if (MagellanSendSentence(baud, true) < 0)
            return failMagellanOpen("Error writing baud command\n", kXferSendFailed);
    }
    return 0;
}

} // namespace terrakit
