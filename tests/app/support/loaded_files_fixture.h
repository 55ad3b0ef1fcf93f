#pragma once
// The main window's loaded files against the recording control: the event pair the control fires
// for one file, and a main window started with the dialogs scripted and no file loaded.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/scripted_dialogs.h"

#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_vars.h"
#include "app/trackwin/track_windows.h"

namespace apptest {

inline com::Variant bstr(const std::string& s) { return com::Variant::fromBstr(com::SysAllocString(s)); }

inline void raise(int dispid, std::vector<com::Variant> args)
{
    std::vector<com::Variant> copy = args;
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(dispid, copy));
    for (com::Variant& v : args)
        com::VariantClear(v);
}

struct Summary {
    double length = 12345.6;
    int32_t points = 120;
    std::string total = "1:02:03";
    double upGrade = 0.05;
    bool enabled = true;
    bool modified = false;
    // The second event's times (moving, stopped, uphill, downhill, flat, pace) and distances
    // (uphill, downhill, flat; metres).
    std::string moving = "0:55:00", stopped = "0:07:03", up = "0:30:00", down = "0:20:00", flat = "0:05:00",
                pace = "5:00 min/km";
    double upDist = 5000, downDist = 5000, flatDist = 2345.6;
    // Metres per hour.
    double avgSpeed = 12000, maxSpeed = 30000;
};

// The pair the control fires for one file.
inline void reportFile(const std::string& path, const Summary& s = {})
{
    raise(3,
        {bstr(path), com::Variant::fromR8(s.length), com::Variant::fromI4(s.points), com::Variant::fromI4(0xFF),
            bstr(s.total), com::Variant::fromR8(100), com::Variant::fromR8(90), com::Variant::fromR8(s.avgSpeed),
            bstr("07-04-2010"), com::Variant::fromI2(s.enabled ? 1 : 0), com::Variant::fromI2(0),
            com::Variant::fromI2(s.modified ? 1 : 0)});
    raise(24,
        {com::Variant::fromI2(0), bstr(s.moving), bstr(s.stopped), bstr(s.up), bstr(s.down), bstr(s.flat), bstr(s.pace),
            com::Variant::fromR8(s.maxSpeed), com::Variant::fromR8(s.upDist), com::Variant::fromR8(s.downDist),
            com::Variant::fromR8(s.flatDist), com::Variant::fromR8(s.upGrade), com::Variant::fromR8(-0.04),
            com::Variant::fromR8(1.5), com::Variant::fromR8(2.5)});
}

class LoadedFiles : public WithScriptedDialogs<MainWindowTest> {
protected:
    void SetUp() override
    {
        WithScriptedDialogs::SetUp();
        mapwright::TrackWindows.clear();
        mapwright::LayerCount = 0;
        // The device the program keeps beside the receiver's port names one of an earlier test's
        // pseudo-terminals: each test starts as from a settings file without one.
        mapwright::GPSPortDevice.clear();
    }
    void TearDown() override
    {
        WithScriptedDialogs::TearDown();
        mapwright::TrackWindows.clear();
        mapwright::GPSPortDevice.clear();
    }

    mapwright::frmMainForm* start()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        // The redraw timer's calls come with time, not with what a test does.
        form->TimerReDraw.Enabled(false);
        resetRecordingControl();
        scriptAnswer("getVersion", 5.8);
        return form;
    }
    static std::vector<std::string> rowKeys(mapwright::frmMainForm* form)
    {
        std::vector<std::string> keys;
        for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
            keys.push_back(form->activeTracks.ListItems(i).Key());
        return keys;
    }
    static std::string cell(mapwright::frmMainForm* form, const std::string& key, int columnId)
    {
        return form->activeTracks.ListItems(key).SubItems(mapwright::ListColumns[columnId].realpos - 1);
    }
    static void selectOnly(mapwright::frmMainForm* form, const std::string& key)
    {
        for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
            form->activeTracks.ListItems(i).Selected(form->activeTracks.ListItems(i).Key() == key);
    }
};

} // namespace apptest
