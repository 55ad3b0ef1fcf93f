#pragma once
// A Garmin receiver for the tests: the far end of a pseudo-terminal, speaking the serial link
// (DLE framing and stuffing, checksums, ACK and NAK) and playing a script of packets to expect
// and packets to send. It checks what the host sends as strictly as a unit would and records it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"

#include "tests/terrakit/devices/fake_pty.h"

namespace terrakit::testing {

// Serial time-outs for the cases: none waits one out, and long ones keep a loaded machine from
// failing a case.
inline serial::Timeouts patientTimeouts()
{
    serial::Timeouts patient;
    patient.readIntervalMs = patient.readTotalConstantMs = 20000;
    return patient;
}

struct GarminWireFrame {
    uint8_t id = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> raw; // the frame as it came over the wire, stuffing included
};

inline uint8_t fakeChecksum(uint8_t id, const std::vector<uint8_t>& data)
{
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (uint8_t b : data)
        sum += b;
    return static_cast<uint8_t>(-sum);
}

// The frame of a packet with every DLE among id, size, data and checksum doubled.
inline std::vector<uint8_t> fakeFrame(uint8_t id, const std::vector<uint8_t>& data, int checksumDelta = 0)
{
    std::vector<uint8_t> frame{0x10};
    auto put = [&frame](uint8_t b) {
        frame.push_back(b);
        if (b == 0x10)
            frame.push_back(b);
    };
    put(id);
    put(static_cast<uint8_t>(data.size()));
    for (uint8_t b : data)
        put(b);
    put(static_cast<uint8_t>(fakeChecksum(id, data) + checksumDelta));
    frame.push_back(0x10);
    frame.push_back(0x03);
    return frame;
}

class FakeGarminReceiver {
public:
    struct Step {
        enum Kind { Expect, Send, Run, SendRaw, Refuse, HangUp } kind = Expect;
        uint8_t id = 0;
        std::vector<uint8_t> data;
        bool badFirstCopy = false; // Send: first copy with a wrong checksum; Expect: answer NAK first
        std::function<void()> action;
    };

    FakeGarminReceiver() = default;
    ~FakeGarminReceiver() { finish(); }
    FakeGarminReceiver(const FakeGarminReceiver&) = delete;
    FakeGarminReceiver& operator=(const FakeGarminReceiver&) = delete;

    const std::string& path() const { return pty_.path(); }

    // The script, played in order once start() runs.
    FakeGarminReceiver& expect(uint8_t id, bool nakFirst = false)
    {
        steps_.push_back({Step::Expect, id, {}, nakFirst, {}});
        return *this;
    }
    FakeGarminReceiver& send(uint8_t id, std::vector<uint8_t> data, bool badFirstCopy = false)
    {
        steps_.push_back({Step::Send, id, std::move(data), badFirstCopy, {}});
        return *this;
    }
    // Reads a packet and answers it with a NAK.
    FakeGarminReceiver& refuse(uint8_t id)
    {
        steps_.push_back({Step::Refuse, id, {}, false, {}});
        return *this;
    }
    // Bytes written as they stand, no ACK awaited.
    FakeGarminReceiver& sendRaw(std::vector<uint8_t> bytes)
    {
        steps_.push_back({Step::SendRaw, 0, std::move(bytes), false, {}});
        return *this;
    }
    // The unit goes away: what the host reads next fails at once.
    FakeGarminReceiver& hangUp()
    {
        steps_.push_back({Step::HangUp, 0, {}, false, {}});
        return *this;
    }
    FakeGarminReceiver& then(std::function<void()> action)
    {
        steps_.push_back({Step::Run, 0, {}, false, std::move(action)});
        return *this;
    }
    // The product data, extended product data (units that have it) and protocol array of a unit.
    FakeGarminReceiver& answerProductQuery(
        const std::string& description, const std::vector<std::string>& protocols, bool extendedData = true)
    {
        expect(254);
        std::vector<uint8_t> product{0x34, 0x01, 0x2C, 0x01};
        product.insert(product.end(), description.begin(), description.end());
        product.push_back(0);
        send(255, product);
        if (extendedData)
            send(248, {'V', 'E', 'R', 0});
        std::vector<uint8_t> array;
        for (const std::string& p : protocols) {
            int number = std::stoi(p.substr(1));
            array.push_back(static_cast<uint8_t>(p[0]));
            array.push_back(static_cast<uint8_t>(number));
            array.push_back(static_cast<uint8_t>(number >> 8));
        }
        return send(253, array);
    }

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    // Lets the receiver take what the host sent so far, then stops it.
    void finish()
    {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
    }

    // Every packet the host sent other than ACK and NAK, in order; NAK and ACK counts.
    std::vector<GarminWireFrame> received;
    int naksReceived = 0;
    int acksReceived = 0;
    bool scriptDone() const { return scriptDone_; }
    std::string error() const
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        return error_;
    }
    std::vector<uint16_t> receivedIds() const
    {
        std::vector<uint16_t> ids;
        for (const GarminWireFrame& f : received)
            ids.push_back(f.id);
        return ids;
    }

private:
    void fail(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        if (error_.empty())
            error_ = text;
    }

    // One byte from the host; false when stopped with nothing left to read.
    bool readByte(uint8_t& byte) { return pty_.readByte(byte, stop_); }

    // One frame from the host, checked: DLE, stuffed body, checksum, DLE ETX.
    bool readFrame(GarminWireFrame& frame)
    {
        frame = {};
        uint8_t b = 0;
        if (!readByte(b))
            return false;
        frame.raw.push_back(b);
        if (b != 0x10) {
            fail("frame does not start with DLE");
            return false;
        }
        std::vector<uint8_t> body;
        for (;;) {
            if (!readByte(b))
                return false;
            frame.raw.push_back(b);
            if (b == 0x10) {
                uint8_t next = 0;
                if (!readByte(next))
                    return false;
                frame.raw.push_back(next);
                if (next == 0x03)
                    break;
                if (next != 0x10) {
                    fail("a lone DLE inside a frame");
                    return false;
                }
            }
            body.push_back(b);
        }
        if (body.size() < 3 || body[1] != body.size() - 3) {
            fail("frame size byte does not match its data");
            return false;
        }
        frame.id = body[0];
        frame.data.assign(body.begin() + 2, body.end() - 1);
        if (fakeChecksum(frame.id, frame.data) != body.back())
            frame.id = 0xFF; // marks a bad checksum for the caller
        return true;
    }

    void write(const std::vector<uint8_t>& bytes) { pty_.write(bytes.data(), bytes.size()); }

    void ackOrNak(uint8_t answer, uint8_t id) { write(fakeFrame(answer, {id, 0})); }

    // The next non-ACK frame from the host (a frame that came while an ACK was awaited first).
    bool nextPacket(GarminWireFrame& frame)
    {
        if (!pending_.empty()) {
            frame = pending_.front();
            pending_.pop_front();
            return true;
        }
        for (;;) {
            if (!readFrame(frame))
                return false;
            if (frame.id == 6) {
                ++acksReceived;
                continue;
            }
            if (frame.id == 21) {
                ++naksReceived;
                continue;
            }
            return true;
        }
    }

    void run()
    {
        for (const Step& step : steps_) {
            if (step.kind == Step::Run) {
                step.action();
                continue;
            }
            if (step.kind == Step::HangUp) {
                pty_.hangUp();
                scriptDone_ = true;
                return;
            }
            if (step.kind == Step::SendRaw) {
                write(step.data);
                continue;
            }
            if (step.kind == Step::Refuse) {
                GarminWireFrame frame;
                if (!nextPacket(frame)) {
                    fail("host sent nothing to refuse");
                    return;
                }
                received.push_back(frame);
                ackOrNak(21, frame.id);
                continue;
            }
            if (step.kind == Step::Expect) {
                GarminWireFrame frame;
                if (!nextPacket(frame)) {
                    fail("host sent nothing where packet " + std::to_string(step.id) + " was expected");
                    return;
                }
                if (frame.id == 0xFF) {
                    fail("host frame with a bad checksum");
                    return;
                }
                received.push_back(frame);
                if (frame.id != step.id) {
                    fail("expected packet " + std::to_string(step.id) + ", got " + std::to_string(frame.id));
                    return;
                }
                if (step.badFirstCopy) {
                    ackOrNak(21, frame.id);
                    if (!nextPacket(frame) || frame.id != step.id) {
                        fail("no second copy after a NAK");
                        return;
                    }
                    received.push_back(frame);
                }
                ackOrNak(6, frame.id);
                continue;
            }
            // Send: a unit sends again until it gets its ACK.
            write(fakeFrame(step.id, step.data, step.badFirstCopy ? 1 : 0));
            for (;;) {
                GarminWireFrame answer;
                if (!readFrame(answer)) {
                    fail("no answer to packet " + std::to_string(step.id));
                    return;
                }
                if (answer.id == 6) {
                    ++acksReceived;
                    break;
                }
                if (answer.id == 21) {
                    ++naksReceived;
                    write(fakeFrame(step.id, step.data));
                    continue;
                }
                pending_.push_back(answer);
                break;
            }
        }
        scriptDone_ = true;
        // Past the script a unit still acknowledges whatever it is sent.
        GarminWireFrame frame;
        while (nextPacket(frame)) {
            received.push_back(frame);
            ackOrNak(6, frame.id);
        }
    }

    FakePtyEnd pty_;
    std::vector<Step> steps_;
    std::deque<GarminWireFrame> pending_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> scriptDone_{false};
    mutable std::mutex errorMutex_;
    std::string error_;
};

} // namespace terrakit::testing
