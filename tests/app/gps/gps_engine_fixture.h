#pragma once
// The GPS windows on the real engine in the main window, against receivers on pseudo-terminals
// that the serial ports are mapped to: the fixture and the records a fake Garmin unit sends.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "platform/serial/serial_port.h"

#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/magellan.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"

#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps {

using Bytes = std::vector<uint8_t>;

// Packet ids of the serial link the receivers speak.
constexpr uint8_t kRecords = 27, kWaypointRecord = 35, kTrackHeader = 99, kTrackPoint = 34, kTransferDone = 12,
                  kCommand = 10;
// Seconds from 1970 to the receivers' epoch, 1989-12-31.
constexpr int64_t kGarminEpoch = 631065600;
constexpr int kPatientMs = 60000;

inline void putLe(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A track point (D301): position, time, altitude, and the flag of a new track.
inline Bytes trackPoint(double lat, double lon, int64_t unixTime, float alt, bool first)
{
    Bytes r(21, 0);
    putLe(r, 0, static_cast<uint32_t>(terrakit::degreesToSemicircles(lat)));
    putLe(r, 4, static_cast<uint32_t>(terrakit::degreesToSemicircles(lon)));
    putLe(r, 8, static_cast<uint32_t>(unixTime - kGarminEpoch));
    uint32_t bits = 0;
    std::memcpy(&bits, &alt, 4);
    putLe(r, 12, bits);
    r[20] = first ? 1 : 0;
    return r;
}

inline Bytes trackHeader(const std::string& name)
{
    Bytes h{1, 9};
    h.insert(h.end(), name.begin(), name.end());
    h.push_back(0);
    return h;
}

// A newer unit's waypoint record (D108) named `name`.
inline Bytes newerWaypointRecord(const std::string& name, double lat, double lon)
{
    Bytes r(48, 0);
    putLe(r, 24, static_cast<uint32_t>(terrakit::degreesToSemicircles(lat)));
    putLe(r, 28, static_cast<uint32_t>(terrakit::degreesToSemicircles(lon)));
    r.insert(r.end(), name.begin(), name.end());
    r.insert(r.end(), {0, 0});
    return r;
}

class GpsOnTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        savedPaths_ = serial::serialPortPaths();
        terrakit::setGarminSerialTimeouts(terrakit::testing::patientTimeouts());
        terrakit::setNmeaLivePauses(0, 0);
    }
    void TearDown() override
    {
        LoadedFilesOnEngine::TearDown();
        serial::setSerialPortPaths(savedPaths_);
        terrakit::setGarminSerialTimeouts(serial::Timeouts{});
        terrakit::setNmeaLivePauses(1000, 900);
    }
    mapwright::frmMainForm* startEngine()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        return form;
    }
    // The engine started, a Garmin serial unit chosen on `port`.
    void startOnGarminSerial(int16_t port)
    {
        startEngine();
        mapwright::GPSType = mapwright::kGarminSerial;
        mapwright::GPSPort = port;
    }
    void begin()
    {
        mapwright::GPSDialog->OKButton_Click();
        ASSERT_TRUE(forms_test::pumpUntil([] { return !mapwright::GPSTransferActive; }, kPatientMs));
    }
    bool loaded(const std::string& path)
    {
        return forms_test::pumpUntil([&] { return mapwright::FindLayerIndex(path) >= 0; }, kPatientMs);
    }
    // What the message boxes said, in order.
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> asked;
        for (const forms::MsgBoxRequest& r : boxes->asked())
            asked.push_back(r.prompt);
        return asked;
    }
    std::vector<std::string> savedPaths_;
};

} // namespace apptest::gps
