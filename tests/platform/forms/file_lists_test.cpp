// The file browser's lists on a real folder tree: patterns matched without regard to case, the
// folder list's parents and sub-folders, the events of a path change, and missing folders.
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;

// Tries the drive, folder and file lists on a small tree of real files that the fixture builds
// before each test. The form holds the three lists without connecting them, so the test that wants
// the files to follow the folder sets the Change handler itself. Paths, patterns and selections
// are set through the properties, and the tests then look at the listed names, the order of the
// events and the errors raised. The last test needs real focus and wheel input, so it also lays
// out and shows the form.
class BrowserForm : public Form {
public:
    BrowserForm() : Form("frmBrowser") { }
    DriveListBox drvList{this, "drvList"};
    DirListBox dirList{this, "dirList"};
    FileListBox filList{this, "filList"};
};

class FileLists : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // "B.GPX" is there for matching without regard to case, and "noext" for a name without a
        // dot.
        for (const char* name : {"a.gpx", "B.GPX", "c.fit", "d.kml", "noext"})
            std::ofstream(folder.file(name)) << "x";
        std::filesystem::create_directory(folder.file("tracks"));
        std::filesystem::create_directory(folder.file("Photos"));
        // Comes after the folder is created, because opening a stream does not create missing
        // folders.
        std::ofstream(folder.file("tracks/e.gpx")) << "x";
        form = NewForm<BrowserForm>();
    }
    // googletest builds a new fixture object for each test, so files and form are not carried over
    // from one test to the next.
    testing_support::TempDir folder;
    BrowserForm* form = nullptr;
};

TEST_F(FileLists, PatternsMatchWithoutRegardToCase)
{
    struct Case {
        std::string pattern;
        std::vector<std::string> files;
    };
    // A semicolon separates alternatives and "?" stands for one character. "*.*" takes in names
    // without a dot as well. The expected order ignores case too, which puts "B.GPX" between
    // "a.gpx" and "c.fit", and the sub-folders are not listed.
    const Case cases[] = {
        {"*.gpx", {"a.gpx", "B.GPX"}},
        {"*.gpx;*.fit", {"a.gpx", "B.GPX", "c.fit"}},
        {"*.*", {"a.gpx", "B.GPX", "c.fit", "d.kml", "noext"}},
        {"?.kml", {"d.kml"}},
        {"*.shp", {}},
    };
    FileListBox& files = form->filList;
    files.Path(folder.path());
    for (const Case& c : cases) {
        files.Pattern(c.pattern);
        std::vector<std::string> listed;
        for (int i = 0; i < files.ListCount(); ++i)
            listed.push_back(files.List(i));
        EXPECT_EQ(listed, c.files) << c.pattern;
    }
}

TEST_F(FileLists, PathAndPatternChangesRaiseTheirEvents)
{
    FileListBox& files = form->filList;
    DirListBox& dirs = form->dirList;
    std::vector<std::string> seen;
    files.PathChange = [&] { seen.push_back("path:" + files.Path()); };
    files.PatternChange = [&] { seen.push_back("pattern:" + files.Pattern()); };
    files.Click = [&] { seen.push_back("click:" + files.FileName()); };
    // Logs before it passes the path on, so "dir:" always comes ahead of the "path:" that the file
    // list raises from inside this handler.
    dirs.Change = [&] {
        seen.push_back("dir:" + dirs.Path());
        files.Path(dirs.Path());
    };

    dirs.Path(folder.path());
    files.Pattern("*.gpx");
    // Repeats the pattern, as the last call repeats the path; neither may add an entry to the four
    // expected.
    files.Pattern("*.gpx");
    files.ListIndex(1);
    dirs.Path(folder.path());
    EXPECT_EQ(seen,
        std::vector<std::string>({"dir:" + folder.path(), "path:" + folder.path(), "pattern:*.gpx", "click:B.GPX"}));
    EXPECT_EQ(files.FileName(), "B.GPX");

    // The folder list: sub-folders by name, the path and its parents below -1.
    ASSERT_EQ(dirs.ListCount(), 2);
    EXPECT_EQ(dirs.List(0), folder.file("Photos"));
    EXPECT_EQ(dirs.List(1), folder.file("tracks"));
    EXPECT_EQ(dirs.List(-1), folder.path());
    // Going further below -1 climbs the tree: -1 is the path itself and -2 its parent.
    EXPECT_EQ(dirs.List(-2), std::filesystem::path(folder.path()).parent_path().string());
    EXPECT_EQ(dirs.ListIndex(), -1);

    // Double-clicking a sub-folder opens it, and the file list follows through Change.
    seen.clear();
    auto* list = static_cast<QListWidget*>(dirs.widget());
    // The last row is the last sub-folder, "tracks", however many rows the widget shows above the
    // sub-folders.
    int row = list->count() - 1;
    // Emitting the widget's signal stands in for the double click, so the form need not be shown.
    emit list->itemDoubleClicked(list->item(row));
    EXPECT_EQ(dirs.Path(), folder.file("tracks"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "path:" + folder.file("tracks"));
    // The pattern is still "*.gpx" after the change of folder, and "tracks" holds the single file
    // e.gpx.
    EXPECT_EQ(files.ListCount(), 1);
}

TEST_F(FileLists, AMissingFolderIsPathNotFound)
{
    const std::string missing = folder.file("gone");
    EXPECT_EQ(RaisedErrorNumber([&] { form->filList.Path(missing); }), vbErrPathNotFound);
    EXPECT_EQ(RaisedErrorNumber([&] { form->dirList.Path(missing); }), vbErrPathNotFound);
    EXPECT_EQ(RaisedErrorNumber([&] { form->dirList.Path(folder.file("a.gpx")); }), vbErrPathNotFound)
        << "a file is no folder";
    // The checks above already require this call to raise, so only the message, which names the
    // path, is left to compare.
    try {
        form->filList.Path(missing);
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Description(), "Path not found: " + missing);
    }
}

TEST_F(FileLists, TheDriveListHoldsTheRootAndChoosesTheVolumeOfAPath)
{
    DriveListBox& drives = form->drvList;
    ASSERT_GE(drives.ListCount(), 1);
    EXPECT_EQ(drives.List(0), "/");
    drives.Drive(folder.path());
    std::string chosen = drives.Drive();
    // The chosen volume must be a prefix of the folder's path, which "/" satisfies for any
    // absolute path.
    EXPECT_EQ(folder.path().compare(0, chosen.size(), chosen), 0) << chosen << " holds " << folder.path();
}

// The drive list is a drop-down list: a wheel notch over it while the user works elsewhere leaves
// the drive (and so the folder list beside it) where it was; with the focus a notch steps it.
TEST_F(FileLists, TheWheelOverTheDriveListWithoutTheFocusLeavesTheDrive)
{
    DriveListBox& drives = form->drvList;
    if (drives.ListCount() < 2)
        GTEST_SKIP() << "one mounted volume: no other drive to step to";
    int changes = 0;
    drives.Change = [&] { ++changes; };
    drives.Move(120, 120, 3000, 315);
    form->dirList.Move(120, 600, 3000, 1500);
    form->filList.Move(3300, 120, 3000, 2000);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->window()));
    // The focus goes to another list first, and the test waits until it has arrived, since the
    // rule depends on who holds it when the wheel turns.
    form->dirList.SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return form->dirList.widget()->hasFocus(); }));
    testinput::wheel(drives.widget(), -1);
    EXPECT_EQ(drives.Drive(), drives.List(0));
    EXPECT_EQ(changes, 0);
    drives.SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return drives.widget()->hasFocus(); }));
    // The same notch as before, now with the focus: it steps from the first drive to the second
    // and raises Change once.
    testinput::wheel(drives.widget(), -1);
    EXPECT_EQ(drives.Drive(), drives.List(1));
    EXPECT_EQ(changes, 1);
    // The handler refers to the local counter, so it is removed before that variable goes out of
    // scope.
    drives.Change = nullptr;
}

} // namespace
} // namespace forms_test
