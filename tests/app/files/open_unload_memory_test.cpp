// File > Open and the Unload File button, over and over, in the main window on the real engine:
// what the program keeps afterwards does not grow with the cycles. The file is chosen in Qt's own
// file dialog, shown and drawn, by typing its name as a user does. The engine's side of the same
// cycle with a large file is held by the engine's own test; here the track is small and what is
// measured is what the windows keep. Growth is taken per cycle as the median of the cycles, so a
// block another thread frees a moment later moves one cycle and not the verdict.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/modal_answer.h"
#include "tests/support/live_heap.h"

#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

// The sanitizers' count settles after three cycles; the C library's keeps rising a little for some
// ten cycles more.
constexpr int kSanitizerWarmUpCycles = 3, kLibraryWarmUpCycles = 12, kCycles = 12;
// A file dialog's pictures left in Qt's pixmap cache came to 15-20 kB a cycle here (30 kB under X);
// after the warm-up the count moves by 0-3 kB a cycle.
constexpr long kAllowedGrowthPerCycle = 8 * 1024;

class OpenAndUnloadInTheProgram : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        // Qt's file dialog writes its last folder and view into the user's configuration: here
        // into the test's own folder.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfigHome = config ? std::optional<std::string>(config) : std::nullopt;
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        LoadedFilesOnEngine::SetUp();
        // The program's own dialogs, not the scripted ones.
        forms::SetDialogService(nullptr);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
    }
    void TearDown() override
    {
        LoadedFilesOnEngine::TearDown();
        if (savedConfigHome)
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    frmMainForm* startShown()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->TimerReDraw.Enabled(false);
        DefaultTrackDirectory = folder;
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        return form;
    }

    // Ctrl+O; in the dialog, once it shows the folder with the file in it, the file's name typed
    // into the box that has the keys, and Return.
    void openByKeys(frmMainForm* form)
    {
        bool typed = false;
        apptest::ModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            auto* list = dialog.findChild<QAbstractItemView*>();
            const bool shown = QTest::qWaitForWindowExposed(dialog.windowHandle()) &&
                forms_test::pumpUntil([&] { return list && list->model()->rowCount(list->rootIndex()) > 0; });
            auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!shown || !box) {
                dialog.reject();
                return;
            }
            QTest::keyClicks(box, "loop.gpx");
            QTest::keyClick(box, Qt::Key_Return);
            typed = true;
        });
        form->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
        QTest::keyClick(form->window(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(typed) << "the dialog showed the folder and took the name";
    }

    // The file's row clicked, then Unload File.
    void unloadByClicks(frmMainForm* form)
    {
        QAbstractItemView* rows = form->activeTracks.view();
        const QRect row = rows->visualRect(rows->model()->index(0, 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(form->cmdRemoveTrack.widget()->isVisible());
        QTest::mouseClick(form->cmdRemoveTrack.widget(), Qt::LeftButton);
    }

    void cycle(frmMainForm* form)
    {
        ASSERT_NO_FATAL_FAILURE(openByKeys(form));
        ASSERT_EQ(LayerCount, 1);
        ASSERT_EQ(Layers[0].Path, track);
        ASSERT_NO_FATAL_FAILURE(unloadByClicks(form));
        ASSERT_EQ(LayerCount, 0);
        ASSERT_EQ(form->activeTracks.ListItems.Count(), 0);
        // Deferred deletions and the repaint of the emptied list.
        forms_test::pumpFor(20);
    }

    std::optional<std::string> savedConfigHome;
    std::string folder = dir.file("tracks");
    std::string track = folder + "/loop.gpx";
};

TEST_F(OpenAndUnloadInTheProgram, RepeatedCyclesKeepNothing)
{
    frmMainForm* form = startShown();
    const int warmUp = testing_support::sanitizersCountTheHeap() ? kSanitizerWarmUpCycles : kLibraryWarmUpCycles;
    for (int i = 0; i < warmUp; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(form));
    std::vector<long> growth;
    size_t before = testing_support::liveHeapBytes();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle(form));
        const size_t after = testing_support::liveHeapBytes();
        growth.push_back(static_cast<long>(after) - static_cast<long>(before));
        before = after;
    }
    std::vector<long> sorted = growth;
    std::nth_element(sorted.begin(), sorted.begin() + kCycles / 2, sorted.end());
    std::string each;
    for (long bytes : growth)
        each += " " + std::to_string(bytes);
    EXPECT_LT(sorted[kCycles / 2], kAllowedGrowthPerCycle) << "bytes kept in each cycle:" << each;
}

} // namespace
