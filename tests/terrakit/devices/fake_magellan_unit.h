#pragma once
// A Magellan receiver and an NMEA streamer for the tests: the far end of a pseudo-terminal.
//
// As a Magellan unit it checks every sentence the host sends (framing and checksum), acknowledges
// those that ask for it with "$PMGNCSM,XX", answers TRACK,2 and WAYPOINT with its track log and
// waypoints (each sent until the host acknowledges it), and keeps what the host uploads. As a
// streamer it plays a script of raw text to write and host sentences to wait for, starting once
// the host has opened the port (an open flushes what waits in the line, as a real port does).
//
// The master side runs in packet mode, so that the host's flush on opening reaches the unit.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "terrakit/formats/nmea_sentence.h"

namespace terrakit::testing {

class FakeMagellanUnit {
public:
    FakeMagellanUnit()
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
            int packet = 1;
            ioctl(master_, TIOCPKT, &packet);
        }
    }
    ~FakeMagellanUnit()
    {
        finish();
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }
    FakeMagellanUnit(const FakeMagellanUnit&) = delete;
    FakeMagellanUnit& operator=(const FakeMagellanUnit&) = delete;

    const std::string& path() const { return path_; }

    // The unit's data, as sentence bodies ("$PMGNTRK,...").
    std::vector<std::string> trackLog;
    std::vector<std::string> waypoints;
    // Every host sentence is answered with an acknowledgement of another checksum.
    bool wrongAcknowledgements = false;
    // The data sentence at this index goes out once damaged first.
    int badChecksumAt = -1;
    // Called on the unit's thread before data sentence i goes out.
    std::function<void(int)> beforeSending;

    // Streamer script: raw text written as it stands, or a host sentence body waited for.
    FakeMagellanUnit& write(std::string text)
    {
        script_.push_back({false, std::move(text)});
        return *this;
    }
    FakeMagellanUnit& waitFor(std::string body)
    {
        script_.push_back({true, std::move(body)});
        return *this;
    }

    void start()
    {
        thread_ = std::thread([this] { script_.empty() ? runUnit() : runScript(); });
    }
    void finish()
    {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
    }

    // Every sentence body the host sent, acknowledgements included, and the ones it uploaded.
    std::vector<std::string> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::vector<std::string> uploaded() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploaded_;
    }
    int count(const std::string& body) const
    {
        int n = 0;
        for (const std::string& r : received())
            n += r == body;
        return n;
    }
    std::string error() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }
    bool scriptDone() const { return scriptDone_; }

private:
    struct Step {
        bool wait = false;
        std::string text;
    };

    void fail(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty())
            error_ = text;
    }

    bool readByte(char& c)
    {
        for (;;) {
            if (begin_ < end_) {
                c = buffer_[begin_++];
                return true;
            }
            pollfd pfd{master_, POLLIN, 0};
            const int ready = poll(&pfd, 1, stop_ ? 0 : 20);
            if (ready > 0) {
                const ssize_t got = ::read(master_, buffer_, sizeof buffer_);
                if (got <= 0)
                    return false;
                // Packet mode: a leading 0 for data, else a lone status byte.
                if (buffer_[0] != TIOCPKT_DATA) {
                    if (buffer_[0] & TIOCPKT_FLUSHREAD)
                        ++opens_;
                    continue;
                }
                begin_ = 1;
                end_ = static_cast<size_t>(got);
                continue;
            }
            if (stop_)
                return false;
        }
    }

    // The next host sentence, checked: "$", body, "*", two digits of its checksum, CR LF.
    bool readSentence(std::string& body)
    {
        std::string line;
        char c = 0;
        do {
            if (!readByte(c))
                return false;
        } while (c != '$');
        line = "$";
        for (;;) {
            if (!readByte(c))
                return false;
            if (c == '\n')
                break;
            line.push_back(c);
        }
        const size_t star = line.find('*');
        if (star == std::string::npos || line.size() != star + 4 || line.back() != '\r') {
            fail("badly framed host sentence: " + line);
            return false;
        }
        body = line.substr(0, star);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", nmeaChecksum(body));
        if (line.compare(star + 1, 2, digits) != 0) {
            fail("host sentence with a wrong checksum: " + line);
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(body);
        return true;
    }

    void put(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    void acknowledge(const std::string& body)
    {
        char ack[16];
        std::snprintf(ack, sizeof ack, "$PMGNCSM,%02X", nmeaChecksum(body));
        put(nmeaFramed(ack));
    }

    // A data sentence, sent again until the host acknowledges its checksum.
    bool sendData(const std::string& body, bool corruptFirst)
    {
        char expected[16];
        std::snprintf(expected, sizeof expected, "$PMGNCSM,%02X", nmeaChecksum(body));
        for (int copy = 0; copy < 10; ++copy) {
            std::string framed = nmeaFramed(body);
            // A byte changed on the line: the checksum no longer fits the text the host reads.
            if (corruptFirst && copy == 0)
                framed[body.size() - 1] ^= 0x01;
            put(framed);
            std::string answer;
            if (!readSentence(answer))
                return false;
            if (answer == expected)
                return true;
        }
        fail("host never acknowledged " + body);
        return false;
    }

    void sendAll(const std::vector<std::string>& bodies)
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (beforeSending)
                beforeSending(static_cast<int>(i));
            if (!sendData(bodies[i], static_cast<int>(i) == badChecksumAt))
                return;
        }
        sendData("$PMGNCMD,END", false);
    }

    void runUnit()
    {
        std::string body;
        while (readSentence(body)) {
            if (body.rfind("$PMGNCSM,", 0) == 0 || body == "$PMGNCMD,HANDON" || body == "$PMGNCMD,NMEAON" ||
                body == "$PMGNCMD,NMEAOFF")
                continue;
            if (wrongAcknowledgements) {
                char wrong[16];
                std::snprintf(wrong, sizeof wrong, "$PMGNCSM,%02X", nmeaChecksum(body) ^ 0xFF);
                put(nmeaFramed(wrong));
                continue;
            }
            acknowledge(body);
            if (body == "$PMGNCMD,TRACK,2")
                sendAll(trackLog);
            else if (body == "$PMGNCMD,WAYPOINT")
                sendAll(waypoints);
            else if (body.rfind("$PMGNTRK,", 0) == 0 || body.rfind("$PMGNWPL,", 0) == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                uploaded_.push_back(body);
            }
        }
    }

    // Waits for the flush of the host's open; false when stopped first.
    bool waitForOpen()
    {
        while (opens_ == 0) {
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) {
                const ssize_t got = ::read(master_, buffer_, sizeof buffer_);
                if (got <= 0)
                    return false;
                if (buffer_[0] != TIOCPKT_DATA && (buffer_[0] & TIOCPKT_FLUSHREAD))
                    ++opens_;
            } else if (stop_) {
                return false;
            }
        }
        return true;
    }

    void runScript()
    {
        if (!waitForOpen()) {
            fail("the host never opened the port");
            return;
        }
        for (const Step& step : script_) {
            if (!step.wait) {
                put(step.text);
                continue;
            }
            std::string body;
            do {
                if (!readSentence(body)) {
                    fail("host never sent " + step.text);
                    return;
                }
            } while (body != step.text);
        }
        scriptDone_ = true;
        std::string body;
        while (readSentence(body)) { }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::vector<Step> script_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> scriptDone_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::vector<std::string> uploaded_;
    std::string error_;
    char buffer_[4096] = {};
    size_t begin_ = 0, end_ = 0;
    int opens_ = 0;
};

} // namespace terrakit::testing
