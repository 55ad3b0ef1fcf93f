#pragma once
// The main window's fixture on the real engine: the engine registered as the map control the main
// window creates, with settings that keep it offline, for the test's whole life.
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

namespace apptest {

class MainWindowOnEngine : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        unregisterEngineControl();
    }
};

} // namespace apptest
