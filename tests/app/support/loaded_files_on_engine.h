#pragma once
// The loaded-file fixture on the real engine: the engine registered as the map control the main
// window creates, with settings that keep it offline, for the test's whole life.
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

    // The main window shown and active, its redraw timer off (its calls come with time, not with
    // what a test does).
    mapwright::frmMainForm* startShown()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->TimerReDraw.Enabled(false);
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        return form;
    }
    // What the message boxes asked so far, in order.
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> all;
        for (const auto& asked : boxes->asked())
            all.push_back(asked.prompt);
        return all;
    }
};

} // namespace apptest
