#pragma once
// The loaded-file fixture on the real engine: the engine registered as the map control the main
// window creates, with settings that keep it offline, for the test's whole life.
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"

namespace apptest {

class LoadedFilesOnEngine : public LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        ASSERT_NO_FATAL_FAILURE(registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        LoadedFiles::TearDown();
        unregisterEngineControl();
    }
};

} // namespace apptest
