#pragma once
// A main window started against the recording control in a folder of its own: the per-user data
// and documents folders, the program folder and the start options point into it, and the
// settings start from their defaults.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/recording_control.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/gps/gps_shared.h"
#include "app/logbook/log_entries.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace apptest {

// The members the control was called with, in call order.
inline std::vector<std::string> calledMembers()
{
    std::vector<std::string> names;
    for (const RecordedCall& call : recordedCalls())
        names.push_back(call.member);
    return names;
}

inline const RecordedCall* firstCall(const std::string& member)
{
    for (const RecordedCall& call : recordedCalls())
        if (call.member == member)
            return &call;
    return nullptr;
}

// The keys of the mouse tools shown pressed, one after the other (one key when all is well).
inline std::string pressedTool(mapwright::frmMainForm& form)
{
    std::string keys;
    forms::Toolbar& bar = form.menus().Toolbar1;
    for (int i = 1; i <= bar.ButtonCount(); ++i)
        if (bar.Buttons(i).Value() == forms::tbrPressed)
            keys += bar.Buttons(i).Key();
    return keys;
}

class MainWindowTest : public forms_test::FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", dir.file("docs").c_str(), 1);
        std::filesystem::create_directories(dir.file("bin"));
        ASSERT_TRUE(registerRecordingControl());
        resetRecordingControl();
        scriptAnswer("getVersion", 5.8);
        mapwright::ResetSettingVariables();
        mapwright::ResetIniMode = false;
        mapwright::startOptions() = {};
        mapwright::startOptions().controlProgId = kRecordingControlProgId;
        mapwright::startOptions().programDir = dir.file("bin");
        mapwright::startOptions().workingDir = dir.path();
        iniPath = dir.file("data") + "/Mapwright/Mapwright.ini";
    }
    void TearDown() override
    {
        mapwright::LayerCount = 0;
        mapwright::ClearLogEntries();
        mapwright::GPSTransferActive = false;
        FormsTest::TearDown();
        unregisterRecordingControl();
        mapwright::ResetIniMode = false;
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    // The redraw timer's calls come with time, not with what a test does; a test of the timer
    // switches it back on.
    mapwright::frmMainForm* start()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        form->TimerReDraw.Enabled(false);
        return form;
    }

    testing_support::TempDir dir;
    std::string iniPath;
};

} // namespace apptest
