#pragma once
// The real engine registered as the map control the main window creates, with tiles from nowhere
// but the empty disk cache (any request would go to a closed loopback port).
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "tests/support/temp_dir.h"

#include "app/main/frmMain.h"
#include "app/shell/control_call.h"

namespace apptest {

// The engine's class registered as the control the main window creates; the settings are the
// caller's.
inline void registerEngineClass()
{
    auto entry =
        reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry(), com::S_OK);
    // Where the recording control's library was loaded first, the engine's own registration names
    // that library: the class is registered again at the engine's path.
    com::ClassRegistration control;
    control.clsid = *com::parseGuid("{8A51B180-B4AE-4B25-A267-B7E7093D2C5D}");
    control.progId = "TERRAKIT.TerrakitCtrl.1";
    control.userTypeName = "Terrakit Control";
    control.libraryPath = MW_TERRAKIT_LIBRARY;
    control.threadingModel = "Apartment";
    control.control = true;
    ASSERT_EQ(com::registerClass(control), com::S_OK);
    mapwright::startOptions().controlProgId = "TERRAKIT.TerrakitCtrl.1";
}

inline void registerEngineControl(const std::string& iniPath)
{
    ASSERT_NO_FATAL_FAILURE(registerEngineClass());
    std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
    testing_support::writeFile(
        iniPath, "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
}

// The started main window shown, with the Boulder loop opened on the engine as a user's file.
inline mapwright::frmMainForm* showWithBoulderLoop(mapwright::frmMainForm* form)
{
    form->Show();
    const std::string track = std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx";
    EXPECT_EQ(
        mapwright::CallControl("addTrack",
            {com::Variant::fromBstr(com::SysAllocString(track)), com::Variant::fromI2(-1), com::Variant::fromI2(0)}),
        0);
    return form;
}

// The elevation model of a round hill under the Boulder loop (tests/app/windows/fixtures/
// hill-boulder.dem) copied into the folder `elevations` of the test's own, for its settings to name
// as the user's elevation files; answers the folder.
inline std::string copyHillElevations(const testing_support::TempDir& dir)
{
    const std::string elevations = dir.file("elevations");
    std::filesystem::create_directories(elevations);
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/app/windows/fixtures/hill-boulder.dem", elevations + "/hill-boulder.dem");
    return elevations;
}

inline void unregisterEngineControl()
{
    auto entry =
        reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "DllUnregisterServer"));
    if (entry)
        entry();
}

} // namespace apptest
