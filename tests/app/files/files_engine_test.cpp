// The loaded-file list on the real engine: a row renamed through its own inline editor, with every
// key typed into it, onto a name that another file on disk has; Reload of a changed file; files
// that show nothing saying why.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/screen_mapping.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"
#include "tests/support/without_permission_override.h"

#include "app/analysis/frmAthlete.h"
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

class LoadedFilesOnTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
        testing_support::writeFile(other, kOtherFile);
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

    // The row's own editor opened on its name, the keys given pressed into it, then Return; waits
    // until the edit is over (the editor gone), whatever it brought.
    void editRowName(frmMainForm* form, int rowIndex, const std::function<void(QLineEdit*)>& keys)
    {
        form->activeTracks.SetFocus();
        forms::ListItem& row = form->activeTracks.ListItems(rowIndex);
        for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
            form->activeTracks.ListItems(i).Selected(i == rowIndex);
        form->activeTracks.SelectedItem(&row);
        form->activeTracks.StartLabelEdit();
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_FALSE(editor.isNull()) << "the inline editor has the keys";
        keys(editor);
        ASSERT_FALSE(editor.isNull()) << "the editor is still open for Return";
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(forms_test::pumpUntil([&] { return editor.isNull() || !editor->isVisible(); }));
    }
    void renameTo(frmMainForm* form, int rowIndex, const std::string& text)
    {
        boxes->answer(forms::vbYes);
        editRowName(form, rowIndex, [&](QLineEdit* editor) {
            editor->selectAll();
            QTest::keyClicks(editor, QString::fromStdString(text));
        });
    }
    // Save As, answered with the path, while the path's folder takes no new file: its owner may
    // not write it (as root, this thread gives up its override of the permissions). The file
    // already there stays as it was.
    void saveAsIntoLockedFolder(frmMainForm* form, const std::string& path)
    {
        const std::string locked(port::folderOf(path));
        const std::string before = testing_support::readFile(path);
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        {
            testing_support::WithoutPermissionOverride unprivileged;
            form->mnuSaveAsSingle_Click();
        }
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        EXPECT_EQ(testing_support::readFile(path), before);
    }
    std::vector<std::string> prompts()
    {
        std::vector<std::string> all;
        for (const auto& asked : boxes->asked())
            all.push_back(asked.prompt);
        return all;
    }
    std::vector<std::string> filesInFolder()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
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

// A save that fails says why, as the system told it, naming the folder when the folder refused
// the save's safe copy; the file on disk stays as it was.
TEST_F(LoadedFilesOnTheEngine, AFailedSaveNamesItsCause)
{
    frmMainForm* form = startWithTrack();
    const std::string before = testing_support::readFile(track);
    struct Case {
        const char* name;
        std::function<void()> save;
        std::string prompt;
        std::string replaceQuestion = {}; // asked first, answered Yes
    };
    const std::string underAFile = other + "/loop.gpx";
    const std::string lockedFolder = dir.file("locked"), ownFile = lockedFolder + "/own.gpx";
    const std::string selfLink = folder + "/self.gpx";
    std::filesystem::create_directories(lockedFolder);
    testing_support::writeFile(ownFile, kOtherFile);
    const Case cases[] = {
        {"Save As into a folder that is a file",
            [&] {
                dialogs->files.push_back(forms::FileAnswer{{underAFile}, 1});
                form->mnuSaveAsSingle_Click();
            },
            "Error writing to \"" + underAFile + "\": Not a directory"},
        {"Export View Parameters into a folder that is a file",
            [&] {
                dialogs->files.push_back(forms::FileAnswer{{other + "/view.mwv"}, 1});
                form->menus()[MenuId::mnuExportParams].action()->trigger();
            },
            "Error writing to \"" + other + "/view.mwv\": Not a directory"},
        {"RaceDay export into a folder that is a file",
            [&] {
                form->menus()[MenuId::mnuAthlete].action()->trigger();
                dialogs->files.push_back(forms::FileAnswer{{other + "/race.csv"}, 1});
                frmAthlete->cmdExport.Value(true);
                forms::Unload(*frmAthlete);
            },
            "Error writing to \"" + other + "/race.csv\": Not a directory"},
        {"Save All on a full disk",
            [&] {
                port::SafeFileWriter::injectFailureAfterBytes(0);
                form->mnuSaveAll_Click();
                port::SafeFileWriter::injectFailureAfterBytes(-1);
            },
            "Error writing to \"" + track + "\": No space left on device"},
        {"Save As a shapefile into a folder that is a file",
            [&] {
                dialogs->files.push_back(forms::FileAnswer{{other + "/loop.shp"}, 1});
                form->mnuSaveAsSingle_Click();
            },
            "Error writing to \"" + other + "/loop.shp\": Not a directory"},
        // The file is the user's to write; the folder, where its safe copy is made, is not.
        {"Save As onto a file of the user's in a folder the user cannot write",
            [&] { saveAsIntoLockedFolder(form, ownFile); },
            "Error writing to \"" + ownFile + "\": the safe copy cannot be made beside it in the folder \"" +
                lockedFolder + "\": Permission denied",
            "own.gpx already exists.\r\nDo you want to replace it?"},
        {"Save As a shapefile into a folder the user cannot write",
            [&] { saveAsIntoLockedFolder(form, lockedFolder + "/loop.shp"); },
            "Error writing to \"" + lockedFolder +
                "/loop.shp\": the safe copy cannot be made beside it in the folder \"" + lockedFolder +
                "\": Permission denied"},
        {"Save As onto a link that leads to itself",
            [&] {
                std::filesystem::create_symlink("self.gpx", selfLink);
                dialogs->files.push_back(forms::FileAnswer{{selfLink}, 1});
                form->mnuSaveAsSingle_Click();
                EXPECT_TRUE(std::filesystem::is_symlink(selfLink)) << "the link was replaced";
                std::filesystem::remove(selfLink);
            },
            "Error writing to \"" + selfLink + "\": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        selectOnly(form, track);
        std::vector<std::string> expected;
        if (!c.replaceQuestion.empty()) {
            boxes->answer(forms::vbYes);
            expected.push_back(c.replaceQuestion);
        }
        expected.push_back(c.prompt);
        c.save();
        EXPECT_EQ(prompts(), expected);
        EXPECT_EQ(Layers[0].Path, track);
        EXPECT_EQ(testing_support::readFile(track), before);
    }
}

// A loaded file the user may not write (mode 0444; as root, this thread gives up its override of
// the permissions) is not replaced by a save: the user is told why and asked whether to save it
// under another name. No keeps the file loaded as it was; Yes asks the name, writes the file there
// and the file is known by it from then on. The read-only file keeps its contents and its mode.
TEST_F(LoadedFilesOnTheEngine, ASaveOfAReadOnlyFileSaysWhyAndOffersAnotherName)
{
    frmMainForm* form = startWithTrack();
    const std::string before = testing_support::readFile(track);
    const auto readOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    std::filesystem::permissions(track, readOnly);
    const std::string question =
        "Error writing to \"" + track + "\": the file is read-only: Permission denied\r\nSave it under another name?";
    const std::string copy = folder + "/loop copy.gpx";
    struct Case {
        const char* name;
        std::function<void()> save;
        int answer;
        std::string path; // the file's path afterwards
    };
    const Case cases[] = {
        {"Save, answered No", [&] { form->mnuSaveSel_Click(); }, forms::vbNo, track},
        {"Save All, answered Yes", [&] { form->mnuSaveAll_Click(); }, forms::vbYes, copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        selectOnly(form, track);
        boxes->answer(c.answer);
        if (c.answer == forms::vbYes)
            dialogs->files.push_back(forms::FileAnswer{{copy}, 1});
        {
            testing_support::WithoutPermissionOverride unprivileged;
            c.save();
        }
        EXPECT_EQ(prompts(), std::vector<std::string>{question});
        EXPECT_EQ(Layers[0].Path, c.path);
        EXPECT_EQ(testing_support::readFile(track), before);
        EXPECT_EQ(std::filesystem::status(track).permissions(), readOnly);
    }
    EXPECT_EQ(form->activeTracks.ListItems(1).Key(), copy);
    EXPECT_EQ(apptest::readSavedGpx(copy).tracks,
        (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));
    std::filesystem::permissions(track, std::filesystem::perms::owner_all);
}

// The file browser open on the loaded file's folder lists the folder as it is after each change
// the program makes to it: a rename typed into the row's editor (the old file gone), a save of
// the read-only file under another name, and Save As.
TEST_F(LoadedFilesOnTheEngine, TheFileBrowserListsTheFolderAsEachSaveAndRenameLeftIt)
{
    frmMainForm* form = startWithTrack();
    form->Dir1.Path(folder);
    auto browserRows = [&] {
        std::vector<std::string> rows;
        for (int i = 1; i <= form->fileView.ListItems.Count(); ++i)
            rows.push_back(form->fileView.ListItems(i).Text());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    ASSERT_EQ(browserRows(), filesInFolder());
    const std::string renamed = folder + "/dew path.gpx", copy = folder + "/dew copy.gpx",
                      another = folder + "/dew again.gpx";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string path; // the loaded file's afterwards
    };
    const Case cases[] = {
        {"a rename", [&] { renameTo(form, 1, "dew path"); }, renamed},
        {"a read-only file saved under another name",
            [&] {
                std::filesystem::permissions(renamed,
                    std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                        std::filesystem::perms::others_read);
                selectOnly(form, renamed);
                boxes->answer(forms::vbYes);
                dialogs->files.push_back(forms::FileAnswer{{copy}, 1});
                testing_support::WithoutPermissionOverride unprivileged;
                form->mnuSaveSel_Click();
            },
            copy},
        {"Save As",
            [&] {
                selectOnly(form, copy);
                dialogs->files.push_back(forms::FileAnswer{{another}, 1});
                form->mnuSaveAsSingle_Click();
            },
            another},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        c.change();
        ASSERT_EQ(Layers[0].Path, c.path) << (prompts().empty() ? "" : prompts().back());
        EXPECT_EQ(browserRows(), filesInFolder());
    }
    std::filesystem::permissions(renamed, std::filesystem::perms::owner_all);
}

// A FIT file opened on the engine that shows nothing says why: a damaged one is not read, and
// its message gives the reason; one without positions (a wrist heart-rate recording) is listed
// and the engine says why it is empty.
TEST_F(LoadedFilesOnTheEngine, AFitFileThatShowsNothingSaysWhy)
{
    frmMainForm* form = startWithTrack();
    const struct {
        const char* name;
        std::string prompt;
        int rows;
    } cases[] = {
        {"bad-crc.fit", "Error reading file: %s\r\nThe file is damaged: its check sum does not match its contents.", 1},
        {"heart-rate-without-positions.fit",
            "\"%s\" shows nothing on the map. The file holds no positions: none of its 4 recorded points has one.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made by tests/terrakit/formats/data/fit/make_fit_fixtures.py.
        const std::string path = folder + "/" + c.name;
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/terrakit/formats/data/fit/" + c.name, path);
        boxes->clear();
        form->dropFiles({path});
        std::string prompt = c.prompt;
        prompt.replace(prompt.find("%s"), 2, path);
        EXPECT_EQ(prompts(), std::vector<std::string>{prompt});
        EXPECT_EQ(form->activeTracks.ListItems.Count(), c.rows);
    }
}

// A KML file that holds only a network link the reader does not follow (it fetches only the
// web-map service's) is listed, and says why it shows nothing; nothing is fetched.
TEST_F(LoadedFilesOnTheEngine, AKmlFileOfANetworkLinkItDoesNotFollowSaysWhy)
{
    frmMainForm* form = startWithTrack();
    const std::string path = folder + "/shared map.kml";
    const std::string address = "http://127.0.0.1:9/maps/shared.kml";
    testing_support::writeFile(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><NetworkLink>"
        "<name>Shared map</name><Link><href>" +
            address + "</href></Link></NetworkLink></kml>\n");
    boxes->clear();
    form->dropFiles({path});
    EXPECT_EQ(prompts(),
        std::vector<std::string>{"\"" + path + "\" shows nothing on the map. It holds a network link to \"" + address +
            "\", which is not followed: only links to the web-map service are fetched."});
    EXPECT_EQ(form->activeTracks.ListItems.Count(), 2);
}

// Text files hold no times, in UTM lines as in latitude/longitude lines: the list says so for every
// duration of both, as it does for any other file without times.
TEST_F(LoadedFilesOnTheEngine, TextFilesOfEitherFormShowNoTimeData)
{
    frmMainForm* form = startWithTrack();
    const std::string utm = folder + "/utm lines.txt", latLon = folder + "/lat lon lines.txt";
    testing_support::writeFile(utm,
        "BEGIN LINE\n13S,476800.00,4428000.00\n13S,477300.00,4428400.00\n"
        "13S,477900.00,4428700.00\nEND LINE\n");
    testing_support::writeFile(latLon, "40.0010,-105.2710\n40.0046,-105.2652\n40.0073,-105.2582\n");
    form->dropFiles({utm, latLon});
    ASSERT_EQ(form->activeTracks.ListItems.Count(), 3);
    for (const std::string& path : {utm, latLon}) {
        SCOPED_TRACE(path);
        EXPECT_NE(cell(form, path, colLength), "0.00 mi") << "the points are read";
        for (int column : {colTotalTime, colMovingTime, colStoppedTime})
            EXPECT_EQ(cell(form, path, column), "No Time Data") << ListColumnCaption(column);
    }
}

// A point of the loop dragged with the mouse in the point tool, then Ctrl+Z pressed on the map as
// the keys come (Ctrl first, which holds the pan mode): the points go back and so do the file's
// figures in the list, not left at those of the move.
TEST_F(LoadedFilesOnTheEngine, CtrlZAfterMovingAPointPutsTheFilesFiguresBack)
{
    frmMainForm* form = startWithTrack();
    const std::string length = cell(form, track, colLength), fastest = cell(form, track, colMaxSpeed);
    form->menus()[MenuId::mnuSelectPoint].Click();
    QWidget* map = form->GPS.widget();
    ASSERT_NE(map, nullptr);
    QPoint point;
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        int x = 0, y = 0;
        terrakit::worldToScreen(x, y, terrakit::layers.at(0).tracks.at(0).list.points.at(kLoopPoints / 2));
        point = QPoint(x, y);
    }
    ASSERT_TRUE(map->rect().contains(point)) << "the loop is in view";
    const QPoint away = point + QPoint(60, 40);
    testinput::dragBy(map, point, away - point, 4);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return cell(form, track, colLength) != length; })) << "the point moved";

    map->setFocus();
    QTest::keyClick(map, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(forms_test::pumpUntil([&] { return cell(form, track, colLength) == length; }))
        << cell(form, track, colLength) << " where the loop is " << length;
    EXPECT_EQ(cell(form, track, colMaxSpeed), fastest);
}

// Save All writes through the engine's one save: a copy that a killed save of the file left beside
// it goes, a file named like one that is none stays.
TEST_F(LoadedFilesOnTheEngine, SaveAllRemovesWhatAKilledSaveOfTheFileLeft)
{
    frmMainForm* form = startWithTrack();
    const std::string stale = folder + "/.loop.gpx.tmp-Xk3d9Q", lookAlike = folder + "/.loop.gpx.tmp-Xk3d9";
    testing_support::writeFile(stale, "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"4");
    testing_support::writeFile(lookAlike, "kept");
    form->mnuSaveAll_Click();
    EXPECT_TRUE(boxes->asked().empty());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(testing_support::readFile(lookAlike), "kept");
    EXPECT_EQ(apptest::readSavedGpx(track).tracks,
        (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));
}

// A run remembers, in the per-user folder, every folder it saves or exports into; the next start
// removes what a killed save left in any of them, though that run opens nothing there. Only the
// program's own copies of the kinds it saves go.
TEST_F(LoadedFilesOnTheEngine, TheNextStartSweepsEveryFolderAnEarlierRunSavedInto)
{
    // An export: the file stays loaded from its own folder, so the next run opens nothing here.
    const std::string away = dir.file("away"), exported = away + "/loop.csv";
    std::filesystem::create_directories(away);
    frmMainForm* form = startWithTrack();
    selectOnly(form, track);
    dialogs->files.push_back(forms::FileAnswer{{exported}, 1});
    form->mnuSaveAsSingle_Click();
    ASSERT_TRUE(boxes->asked().empty());
    ASSERT_TRUE(forms::Unload(*form));
    const std::string written = testing_support::readFile(exported);
    ASSERT_FALSE(written.empty());

    // An export into the folder killed after that run, and hidden files of the user's that only
    // look like what it left.
    const std::string killed = away + "/.loop.csv.tmp-Xk3d9Q";
    const std::vector<std::string> kept = {away + "/.loop.csv.tmp-Xk3d9", away + "/.notes.tmp-Ab12Cd"};
    testing_support::writeFile(killed, written.substr(0, written.size() / 2));
    for (const std::string& path : kept)
        testing_support::writeFile(path, "the user's own");

    // The next start: it opens the loaded file again, from its own folder.
    ASSERT_TRUE(forms::NewForm<frmMainForm>()->IsLoaded());
    EXPECT_FALSE(std::filesystem::exists(killed)) << "the killed export's copy is still there";
    for (const std::string& path : kept)
        EXPECT_EQ(testing_support::readFile(path), "the user's own");
    EXPECT_EQ(testing_support::readFile(exported), written);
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

// The copy of the file a rename would replace appears only whole: a disk that fills while it is
// written leaves no backup under its name, nothing hidden beside it, and the rename is refused
// with the system's reason.
TEST_F(LoadedFilesOnTheEngine, ARenameWhoseBackupCannotBeWrittenIsRefusedWithItsReason)
{
    frmMainForm* form = startWithTrack();
    const std::string backup = DefaultTrackDirectory + "/backup";
    boxes->answer(forms::vbYes);
    boxes->answer(forms::vbYes);
    port::SafeFileWriter::injectFailureAfterBytes(0);
    renameByTyping(form, "hedwig");
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    ASSERT_EQ(boxes->asked().size(), 3u);
    EXPECT_EQ(boxes->asked()[2].prompt,
        "No copy of " + other + " could be made in " + backup + ", so it was not replaced.\r\nError writing to \"" +
            backup + "\": No space left on device");
    EXPECT_EQ(testing_support::readFile(other), kOtherFile);
    EXPECT_TRUE(std::filesystem::exists(track));
    EXPECT_EQ(Layers[0].Path, track);
    EXPECT_EQ(form->activeTracks.ListItems(1).Text(), "loop");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(backup))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "a backup that is not whole";
}

// What the user leaves in the row's editor when Return is pressed: the name as it was is no rename;
// an empty or blank one, or one with a folder in it, is refused, saying so; a save that fails says
// why; Ctrl+A selects the editor's text, not every row.
TEST_F(LoadedFilesOnTheEngine, TheRowsEditorTakesWhatTheUserTypesOrSaysWhyNot)
{
    frmMainForm* form = startWithTrack();
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(other), I2Arg(-1), I2Arg(0)}), 0);
    ASSERT_EQ(form->activeTracks.ListItems(1).Key(), track);
    const std::string refused =
        "Error renaming file: " + track + ", a file name cannot be empty; file remains as originally named.";
    const std::string folderRefused =
        "Error renaming file: " + track + ", a file name cannot contain \"/\"; file remains as originally named.";
    std::filesystem::create_directories(folder + "/sub");
    const std::string tooLong(300, 'n');
    const struct {
        const char* what;
        std::function<void(QLineEdit*)> keys;
        std::vector<std::string> asked;
        const char* name; // the row's name afterwards
    } cases[] = {
        {"the name as it was", [](QLineEdit*) {}, {}, "loop"},
        {"the name deleted",
            [](QLineEdit* editor) {
                editor->selectAll();
                QTest::keyClick(editor, Qt::Key_Delete);
            },
            {refused}, "loop"},
        {"blanks only",
            [](QLineEdit* editor) {
                editor->selectAll();
                QTest::keyClicks(editor, "   ");
            },
            {refused}, "loop"},
        {"a folder that does not exist",
            [](QLineEdit* editor) {
                editor->selectAll();
                QTest::keyClicks(editor, "nosuch/y");
            },
            {folderRefused}, "loop"},
        {"a folder that exists",
            [](QLineEdit* editor) {
                editor->selectAll();
                QTest::keyClicks(editor, "sub/x");
            },
            {folderRefused}, "loop"},
        {"a name too long for the system",
            [&](QLineEdit* editor) {
                editor->selectAll();
                QTest::keyClicks(editor, QString::fromStdString(tooLong));
            },
            {"Rename " + track + " to " + folder + "/" + tooLong + ".gpx?",
                "Error renaming file: " + track + ", file remains as originally named.\r\nError writing to \"" +
                    folder + "/" + tooLong + ".gpx\": File name too long"},
            "loop"},
        {"Ctrl+A and a new name",
            [](QLineEdit* editor) {
                editor->end(false);
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(editor, "ridge");
            },
            {"Rename " + track + " to " + folder + "/ridge.gpx?"}, "ridge"},
    };
    for (const auto& c : cases) {
        boxes->clear();
        boxes->answer(forms::vbYes);
        editRowName(form, 1, c.keys);
        EXPECT_EQ(prompts(), c.asked) << c.what;
        EXPECT_EQ(form->activeTracks.ListItems(1).Text(), c.name) << c.what;
        EXPECT_EQ(Layers[0].Name, c.name) << c.what;
        EXPECT_EQ(form->activeTracks.ListItems(2).Selected(), false) << c.what << ": the other row stays unselected";
        EXPECT_EQ(Layers[0].Path, folder + "/" + c.name + ".gpx") << c.what;
    }
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"hedwig.gpx", "ridge.gpx", "sub"}))
        << "no hidden .gpx was made";
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/sub"));
    EXPECT_EQ(apptest::readSavedGpx(folder + "/ridge.gpx").tracks,
        (std::vector<apptest::SavedTrack>{{kLoopPoints, kLoopPoints, kLoopPoints}}));

    // A hidden file named only by its extension is renamed in its own folder.
    const std::string hidden = folder + "/.gpx";
    std::filesystem::copy_file(folder + "/ridge.gpx", hidden);
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(hidden), I2Arg(-1), I2Arg(0)}), 0);
    ASSERT_EQ(form->activeTracks.ListItems(3).Key(), hidden);
    boxes->clear();
    renameTo(form, 3, "found");
    EXPECT_EQ(prompts(), std::vector<std::string>{"Rename " + hidden + " to " + folder + "/found.gpx?"});
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"found.gpx", "hedwig.gpx", "ridge.gpx", "sub"}));
}

// A file whose only track has no name of its own writes and labels that track with its file's name;
// renamed, the file's track takes its new name, also after the file was closed and opened again. A
// track with a name of its own keeps it.
TEST_F(LoadedFilesOnTheEngine, AnUnnamedTrackFollowsItsFilesNameThroughRenames)
{
    frmMainForm* form = startWithTrack();
    auto trackNames = [&](const std::string& name) {
        return apptest::readSavedGpx(folder + "/" + name + ".gpx").trackNames;
    };
    renameTo(form, 1, "b");
    EXPECT_EQ(trackNames("b"), std::vector<std::string>{"b.gpx"});
    // Saved again in place: the layer itself now goes by its new name.
    form->activeTracks.ListItems(1).Selected(true);
    form->mnuSaveSel_Click();
    EXPECT_EQ(trackNames("b"), std::vector<std::string>{"b.gpx"});
    renameTo(form, 1, "c");
    EXPECT_EQ(trackNames("c"), std::vector<std::string>{"c.gpx"});

    // Closed and opened again, as after a restart: the track's name is the one the file holds.
    form->activeTracks.ListItems(1).Selected(true);
    form->cmdRemoveTrack_Click();
    ASSERT_EQ(form->activeTracks.ListItems.Count(), 0);
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(folder + "/c.gpx"), I2Arg(-1), I2Arg(0)}), 0);
    renameTo(form, 1, "d");
    EXPECT_EQ(trackNames("d"), std::vector<std::string>{"d.gpx"});

    // A track of its own name.
    const std::string named = folder + "/evening.gpx";
    std::string text = testing_support::readFile(folder + "/d.gpx");
    const size_t at = text.find("<name>d.gpx</name>");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("<name>d.gpx</name>").size(), "<name>Evening ride</name>");
    testing_support::writeFile(named, text);
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(named), I2Arg(-1), I2Arg(0)}), 0);
    renameTo(form, 2, "dusk");
    EXPECT_EQ(trackNames("dusk"), std::vector<std::string>{"Evening ride"});
    EXPECT_EQ(prompts().size(), 4u) << "one question per rename, nothing else";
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

// A merge the engine cannot write (its folder is a file) is not lost without a word: the merged
// file stays listed as unsaved, the user is told why, and Exit asks about it.
TEST_F(LoadedFilesOnTheEngine, AMergeThatCannotBeWrittenSaysWhyAndStaysUnsaved)
{
    frmMainForm* form = startWithTrack();
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(other), I2Arg(-1), I2Arg(0)}), 0);
    ASSERT_EQ(form->activeTracks.ListItems.Count(), 2);
    for (int i = 1; i <= form->activeTracks.ListItems.Count(); ++i)
        form->activeTracks.ListItems(i).Selected(true);
    testing_support::writeFile(dir.file("notes.txt"), "not a folder");
    const std::string merged = dir.file("notes.txt") + "/merged.gpx";
    dialogs->files.push_back(forms::FileAnswer{{merged}, 1});
    form->menus()[MenuId::mnuMergeFiles].Click();
    EXPECT_EQ(prompts(), std::vector<std::string>{"Error writing to \"" + merged + "\": Not a directory"});
    EXPECT_FALSE(std::filesystem::exists(merged));
    const int index = FindLayerIndex(merged);
    ASSERT_GE(index, 0) << "the merge is kept in the list";
    EXPECT_TRUE(Layers[static_cast<size_t>(index)].Modified);

    boxes->clear();
    boxes->answer(forms::vbCancel);
    form->menus()[MenuId::mnuExit].Click();
    EXPECT_EQ(prompts(), std::vector<std::string>{"Save changes to " + merged + "?"});
    EXPECT_TRUE(form->IsLoaded());
}

// A format that keeps only some of what a file holds refuses a file without it, and the user is
// told why, not only that the write failed: File > Save As of a plain track as a trail graph, and
// of a file of waypoints as a track log, chosen through the opened File menu.
TEST_F(LoadedFilesOnTheEngine, AFormatsRefusalOfAFileReachesTheUserWithItsReason)
{
    frmMainForm* form = startWithTrack();
    ASSERT_EQ(mapwright::CallControl("addTrack", {TextArg(other), I2Arg(-1), I2Arg(0)}), 0);
    const struct {
        const char* what;
        int row;
        std::string target;
        const char* reason;
        // What the save asks first, of a format that keeps less than the file holds (answered Yes).
        std::string question;
    } cases[] = {
        {"a plain track as a trail graph", 1, folder + "/loop.tgf",
            "the file has no trail network, and a .tgf file holds trail networks only", ""},
        {"waypoints as a track log", 2, folder + "/hedwig.log",
            "the file has no track, and a .log file holds tracks only",
            "hedwig has 1 waypoint; a .log file keeps tracks only. Save anyway?"},
    };
    auto* bar = form->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    for (const auto& c : cases) {
        boxes->clear();
        std::vector<std::string> said;
        if (!c.question.empty()) {
            boxes->answer(forms::vbYes);
            said.push_back(c.question);
        }
        said.push_back("Error writing to \"" + c.target + "\": " + c.reason);
        apptest::clickRow(form->activeTracks, c.row);
        dialogs->files.push_back(forms::FileAnswer{{c.target}, 1});
        testinput::click(bar, bar->actionGeometry(form->menus()[MenuId::mnuFile].action()).center());
        QMenu* menu = form->menus()[MenuId::mnuFile].submenu();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return menu->isVisible(); })) << c.what << ": the File menu opened";
        testinput::click(menu, menu->actionGeometry(form->menus()[MenuId::mnuSaveAs].action()).center());
        ASSERT_TRUE(forms_test::pumpUntil([&] { return boxes->asked().size() >= said.size(); }))
            << c.what << ": not all was said";
        EXPECT_EQ(prompts(), said) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.target)) << c.what;
        EXPECT_EQ(FindLayerIndex(c.target), -1) << c.what << ": the file keeps its name";
    }
}

} // namespace
