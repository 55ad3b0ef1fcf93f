#pragma once
// A Magellan receiver and an NMEA streamer for the tests: the far end of a pseudo-terminal.
//
// As a Magellan unit it checks every sentence the host sends (framing and checksum), acknowledges
// those that ask for it with "$PMGNCSM,XX", answers TRACK,2 and WAYPOINT with its track log and
// waypoints (each sent until the host acknowledges it), and keeps what the host uploads. As a
// streamer it plays a script of raw text to write and host sentences to wait for, starting once
// the host has opened the port (an open flushes what waits in the line, as a real port does).

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terrakit/formats/nmea_sentence.h"

#include "tests/terrakit/devices/fake_pty.h"

namespace terrakit::testing {

class FakeMagellanUnit {
public:
    FakeMagellanUnit() = default;
    ~FakeMagellanUnit() { finish(); }
    FakeMagellanUnit(const FakeMagellanUnit&) = delete;
    FakeMagellanUnit& operator=(const FakeMagellanUnit&) = delete;

    const std::string& path() const { return pty_.path(); }

    // The unit's data, as sentence bodies ("$PMGNTRK,...").
    std::vector<std::string> trackLog;
    std::vector<std::string> waypoints;
    // Every host sentence is answered with an acknowledgement of another checksum.
    bool wrongAcknowledgements = false;
    // The data sentence at this index goes out once damaged first.
    int badChecksumAt = -1;
    // Called on the unit's thread before data sentence i goes out.
    std::function<void(int)> beforeSending;
    // The unit goes away (a cable pulled) before the data sentence at this index goes out: what
    // the host reads next fails at once.
    int hangUpBefore = -1;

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
    // The streamer stops here until release() is called: what follows goes out only then.
    FakeMagellanUnit& holdUntilReleased()
    {
        script_.push_back({false, {}, true});
        return *this;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        releasedOrStopped_.notify_all();
    }

    void start()
    {
        thread_ = std::thread([this] { script_.empty() ? runUnit() : runScript(); });
    }
    void finish()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        releasedOrStopped_.notify_all();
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
        bool hold = false;
    };

    // False when the unit was finished while it held.
    bool heldUntilReleased()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        releasedOrStopped_.wait(lock, [this] { return released_ || stop_; });
        return released_;
    }

    void fail(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty())
            error_ = text;
    }

    bool readByte(char& c)
    {
        uint8_t byte = 0;
        if (!pty_.readByte(byte, stop_))
            return false;
        c = static_cast<char>(byte);
        return true;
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

    void put(const std::string& text) { pty_.write(text.data(), text.size()); }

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
            if (static_cast<int>(i) == hangUpBefore) {
                pty_.hangUp();
                return;
            }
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
        while (pty_.hostFlushes() == 0)
            if (!pty_.fill(stop_))
                return false;
        return true;
    }

    void runScript()
    {
        if (!waitForOpen()) {
            fail("the host never opened the port");
            return;
        }
        for (const Step& step : script_) {
            if (step.hold) {
                if (!heldUntilReleased())
                    return;
                continue;
            }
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

    FakePtyEnd pty_{true};
    std::vector<Step> script_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> scriptDone_{false};
    mutable std::mutex mutex_;
    std::condition_variable releasedOrStopped_;
    bool released_ = false;
    std::vector<std::string> received_;
    std::vector<std::string> uploaded_;
    std::string error_;
};

} // namespace terrakit::testing
