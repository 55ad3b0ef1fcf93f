#pragma once
// A main window on the recording control that receives profiles as the control sends them:
// the ranges, the measurements present, the header and one event per sample.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/profile/frmProfile.h"
#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace apptest {

inline constexpr int kReturnProfile = 12;
inline constexpr int kReturnMinMax = 37;
inline constexpr int kExportProfile = 27;
inline constexpr int kUpdateScale = 15;
inline constexpr int kUpdateZoom = 4;

struct Sample {
    double ele = 0;
    double dist = 0;
    int32_t time = 0;
    int hr = 255;
    // The point's time as the engine writes it; a timed sample without one is sent "t" and its index.
    std::string timeText = {};
};

struct Measures {
    bool elevation = true, time = true, heartRate = false;
};

class ProfileWindowTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        mapwright::ProfilePoints.clear();
        mapwright::ProfilePointCount = 0;
        mapwright::ResetProfileState();
        mapwright::ProfileXAxis = mapwright::ProfileYAxis = 0;
        MainWindowTest::TearDown();
    }

    static void sendProfile(const std::vector<Sample>& samples, Measures m = {}, const std::string& caption = "")
    {
        double minEle = samples.front().ele, maxEle = minEle;
        for (const Sample& s : samples) {
            minEle = std::min(minEle, s.ele);
            maxEle = std::max(maxEle, s.ele);
        }
        using V = com::Variant;
        raise(kReturnMinMax,
            {V::fromR8(minEle), V::fromR8(maxEle), V::fromR8(0), V::fromR8(20), V::fromR8(-0.2), V::fromR8(0.2),
                V::fromI2(60), V::fromI2(180), V::fromI2(0), V::fromI2(0), V::fromR8(0), V::fromR8(0), V::fromR4(0),
                V::fromR4(0)});
        raise(kReturnMinMax,
            {V::fromR8(-999999), V::fromR8(m.elevation), V::fromR8(m.time), V::fromR8(m.heartRate), V::fromR8(0),
                V::fromR8(0), V::fromI2(0), V::fromI2(0), V::fromI2(0), V::fromI2(0), V::fromR8(0), V::fromR8(0),
                V::fromR4(0), V::fromR4(0)});
        const Sample& first = samples.front();
        raise(kReturnProfile,
            {V::fromI4(-static_cast<int32_t>(samples.size())), V::fromR8(first.ele), V::fromR8(0),
                V::fromI4(first.time), bstr(caption), V::fromI2(first.hr), V::fromI2(255), V::fromR4(0), V::fromR4(0)});
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            raise(kReturnProfile,
                {V::fromI4(static_cast<int32_t>(i)), V::fromR8(s.ele), V::fromR8(s.dist), V::fromI4(s.time),
                    bstr(!s.timeText.empty() ? s.timeText
                            : s.time         ? "t" + std::to_string(i)
                                             : ""),
                    V::fromI2(s.hr), V::fromI2(255), V::fromR4(0), V::fromR4(0)});
        }
    }

    // A ride of n samples 10 m and 2 s apart over a hill, with heart rates.
    static std::vector<Sample> ride(int n, int32_t startTime = 1700000000)
    {
        std::vector<Sample> samples;
        for (int i = 0; i < n; ++i)
            samples.push_back({100 + 50 * std::sin(i * 6.28318 / n), 10.0 * i, startTime + 2 * i, 120 + i % 40});
        return samples;
    }
};

// The main window on the real engine, the profiles of the user's files opened as the track menu
// opens them.
class ProfileOnTheEngine : public LoadedFilesOnEngine {
protected:
    void TearDown() override
    {
        if (forms::IsFormLoaded(mapwright::frmProfile))
            forms::Unload(*mapwright::frmProfile);
        mapwright::ProfilePoints.clear();
        mapwright::ProfilePointCount = 0;
        mapwright::ResetProfileState();
        mapwright::ProfileXAxis = mapwright::ProfileYAxis = mapwright::ProfileType = 0;
        LoadedFilesOnEngine::TearDown();
    }
    void startOnTheEngine()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        ASSERT_TRUE(form->IsLoaded());
        form->TimerReDraw.Enabled(false);
        form->Show();
    }
    // A copy of the file loaded as the user's, and the profile of its first track opened.
    void openProfileOf(const std::string& fixture)
    {
        const std::string file = dir.file(std::filesystem::path(fixture).filename().string());
        if (!std::filesystem::exists(file))
            std::filesystem::copy_file(fixture, file);
        if (mapwright::FindLayerIndex(file) < 0) {
            ASSERT_EQ(mapwright::CallControl(
                          "addTrack", {mapwright::TextArg(file), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
                0);
        }
        mapwright::ShowTrackProfile(file, 0, -1);
        ASSERT_TRUE(mapwright::frmProfile->Visible());
    }
};

} // namespace apptest
