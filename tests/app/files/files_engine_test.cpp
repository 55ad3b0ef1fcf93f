// The loaded-file list on the real engine: a row renamed through its own inline editor, with every
// key typed into it, onto a name that another file on disk has; and Reload of a changed file.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"

#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/trackwin/spline_dialog.h"

namespace {

using namespace mapwright;

constexpr int kLoopPoints = 120;

// A file of one waypoint, as another program left it in the folder.
constexpr const char* kOtherFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="hand" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="40.010000" lon="-105.270000"><name>Hut</name></wpt>
</gpx>
)";

class LoadedFilesOnTheEngine : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
        testing_support::writeFile(other, kOtherFile);
    }
    void TearDown() override
    {
        LoadedFiles::TearDown();
        apptest::unregisterEngineControl();
    }

    frmMainForm* startWithTrack()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->TimerReDraw.Enabled(false);
        DefaultTrackDirectory = dir.file("tracks-home");
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->window()));
        EXPECT_EQ(mapwright::CallControl("addTrack", {TextArg(track), I2Arg(-1), I2Arg(0)}), 0);
        return form;
    }

    // The row's own editor, opened as a slow second click opens it, with the text typed into it
    // key by key and Return pressed.
    void renameByTyping(frmMainForm* form, const std::string& text)
    {
        form->activeTracks.SetFocus();
        forms::ListItem& row = form->activeTracks.ListItems(1);
        form->activeTracks.SelectedItem(&row);
        row.Selected(true);
        form->activeTracks.StartLabelEdit();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the inline editor has the keys";
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromStdString(text));
        EXPECT_EQ(QApplication::focusWidget(), editor) << "no letter moved the focus away";
        EXPECT_EQ(editor->text().toStdString(), text);
        const size_t askedBefore = boxes->asked().size();
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the edit once the key's event is over.
        EXPECT_TRUE(forms_test::pumpUntil([&] { return boxes->asked().size() > askedBefore; }));
    }

    std::string pressedTool(frmMainForm* form)
    {
        std::string keys;
        forms::Toolbar& bar = form->menus().Toolbar1;
        for (int i = 1; i <= bar.ButtonCount(); ++i)
            if (bar.Buttons(i).Value() == forms::tbrPressed)
                keys += bar.Buttons(i).Key();
        return keys;
    }

    std::string folder = dir.file("tracks");
    std::string track = folder + "/loop.gpx";
    std::string other = folder + "/hedwig.gpx";
};

TEST_F(LoadedFilesOnTheEngine, LettersOfTheMapToolsTypedIntoTheRowsEditorNameTheFile)
{
    frmMainForm* form = startWithTrack();
    const std::string tool = pressedTool(form);
    boxes->answer(forms::vbYes);
    renameByTyping(form, "dew path");
    ASSERT_FALSE(boxes->asked().empty());
    EXPECT_EQ(boxes->asked()[0].prompt, "Rename " + track + " to " + folder + "/dew path.gpx?");
    EXPECT_EQ(Layers[0].Path, folder + "/dew path.gpx");
    EXPECT_EQ(form->activeTracks.ListItems(1).Text(), "dew path");
    EXPECT_EQ(pressedTool(form), tool) << "d, e and w picked no map tool";
    EXPECT_EQ(apptest::readSavedGpx(folder + "/dew path.gpx").tracks,
        (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));
    EXPECT_FALSE(std::filesystem::exists(track));
}

TEST_F(LoadedFilesOnTheEngine, ARenameOntoAnotherFileAsksNamingItAndKeepsACopyOfIt)
{
    frmMainForm* form = startWithTrack();

    // No to the question naming the file: both files stay as they are.
    boxes->answer(forms::vbYes);
    boxes->answer(forms::vbNo);
    renameByTyping(form, "hedwig");
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Rename " + track + " to " + other + "?");
    EXPECT_EQ(boxes->asked()[1].prompt, "hedwig.gpx already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(testing_support::readFile(other), kOtherFile);
    EXPECT_TRUE(std::filesystem::exists(track));
    EXPECT_EQ(Layers[0].Path, track);
    EXPECT_EQ(form->activeTracks.ListItems(1).Text(), "loop");

    // Yes: the file replaced is first copied into the backup folder.
    boxes->clear();
    boxes->answer(forms::vbYes);
    boxes->answer(forms::vbYes);
    renameByTyping(form, "hedwig");
    EXPECT_EQ(Layers[0].Path, other);
    EXPECT_FALSE(std::filesystem::exists(track));
    const apptest::SavedGpx renamed = apptest::readSavedGpx(other);
    EXPECT_EQ(renamed.tracks, (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));
    EXPECT_TRUE(renamed.waypoints.empty());
    const std::string copy = DefaultTrackDirectory + "/backup/hedwig.gpx";
    EXPECT_EQ(testing_support::readFile(copy), kOtherFile);
    EXPECT_EQ(apptest::readSavedGpx(copy).waypoints, std::vector<std::string>{"Hut"});
}

TEST_F(LoadedFilesOnTheEngine, ReloadAsksBeforeItThrowsAwayUnsavedChanges)
{
    frmMainForm* form = startWithTrack();
    OpenSplineDialog(track, 0, kLoopPoints);
    frmSpline->optsplit.Value(true);
    frmSpline->splitbox.Text("50");
    frmSpline->cmdOK_Click();
    ASSERT_TRUE(Layers[0].Modified);
    int listed = 0;
    form->events().replace(ControlEvent::returnTracks, [&](const EventArgs&) { ++listed; });
    auto trackCount = [&] {
        listed = 0;
        mapwright::CallControl("getLayerProps", {TextArg(track), I2Arg(1)});
        return listed;
    };
    ASSERT_EQ(trackCount(), 3);

    form->activeTracks.ListItems(1).Selected(true);
    boxes->answer(forms::vbNo);
    form->menus()[MenuId::mnuReloadSingle].Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Reload " + track + "?  The changes made to it since it was last saved will be lost.");
    EXPECT_EQ(trackCount(), 3) << "No keeps the changes";

    boxes->answer(forms::vbYes);
    form->menus()[MenuId::mnuReloadSingle].Click();
    EXPECT_EQ(trackCount(), 1);
    EXPECT_FALSE(Layers[0].Modified);
    // A file without changes is read again without a question.
    form->menus()[MenuId::mnuReloadSingle].Click();
    EXPECT_EQ(boxes->asked().size(), 2u);
}

} // namespace
