// The shell services in their safe form: which addresses the URL opener passes on, the photo
// opener, showing a file in its folder through an argument vector, and the key sender's target.
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

using namespace forms;

// Records what would have reached the desktop; D-Bus answers as told.
class RecordingLauncher : public ShellLauncher {
public:
    // Success is always reported, so when an opener returns false, the refusal came from its own
    // check and not from the launcher.
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url.toString().toStdString());
        return true;
    }
    bool run(const std::vector<std::string>& argv, bool wait) override
    {
        // The call is recorded whatever its result. Only gdbus can be made to fail, through
        // fileManagerAnswers; argv must not be empty, as its first entry is read.
        runs.push_back(argv);
        waited.push_back(wait);
        return argv.front() != "gdbus" || fileManagerAnswers;
    }
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> runs;
    // Runs parallel to runs: waited[i] belongs to runs[i].
    std::vector<bool> waited;
    bool fileManagerAnswers = true;
};

// Puts the recorder in place of the real launcher for each test, so nothing reaches the desktop.
// Setup and teardown mirror each other: the base comes up first, and the recorder is taken out
// before the base goes down.
class ShellServices : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        desktop = std::make_shared<RecordingLauncher>();
        SetShellLauncher(desktop);
    }
    void TearDown() override
    {
        SetShellLauncher(nullptr);
        FormsTest::TearDown();
    }
    std::shared_ptr<RecordingLauncher> desktop;
    testing_support::TempDir folder;
};

TEST_F(ShellServices, OnlyWebAddressesOpen)
{
    struct Case {
        std::string address;
        bool opens;
    };
    // Besides other schemes and bare paths, the table holds an upper-case scheme, which must open,
    // an address without a host, an empty one, and one that starts like a command-line option.
    const Case cases[] = {
        {"http://example.org/track?id=3", true},
        {"HTTPS://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/home/user/track.gpx", false},
        {"C:\\Windows\\notepad.exe", false},
        {"ftp://example.org/x", false},
        {"mailto:someone@example.org", false},
        {"http://", false},
        {"", false},
        {"-n http://example.org", false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count below belongs to this address alone.
        desktop->opened.clear();
        EXPECT_EQ(OpenWebAddress(c.address), c.opens) << c.address;
        EXPECT_EQ(desktop->opened.size(), c.opens ? 1u : 0u) << c.address;
    }
}

TEST_F(ShellServices, OnlyExistingPictureFilesOpenAsPhotos)
{
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next call. Its content is no picture: the extension decides, in upper case too.
    std::ofstream(folder.file("photo.JPG")) << "x";
    std::ofstream(folder.file("script.sh")) << "x";
    EXPECT_TRUE(OpenPhotoFile(folder.file("photo.JPG")));
    ASSERT_EQ(desktop->opened.size(), 1u);
    EXPECT_EQ(desktop->opened[0], "file://" + folder.file("photo.JPG"));
    EXPECT_FALSE(OpenPhotoFile(folder.file("script.sh")));
    EXPECT_FALSE(OpenPhotoFile(folder.file("missing.jpg")));
    EXPECT_FALSE(OpenPhotoFile(folder.path()));
    // Still one: the three refused paths never got as far as the launcher.
    EXPECT_EQ(desktop->opened.size(), 1u);
}

TEST_F(ShellServices, RevealInFolderRunsProgramsWithArgumentVectors)
{
    // A name a shell would act on: quotes, a semicolon, a command substitution.
    const std::string file = folder.file("it's; $(touch pwned).gpx");
    std::ofstream(file) << "x";
    ASSERT_TRUE(RevealInFolder(file));
    ASSERT_EQ(desktop->runs.size(), 1u);
    // This refers into runs and must not be used once runs is cleared further down.
    const std::vector<std::string>& call = desktop->runs[0];
    EXPECT_EQ(call.front(), "gdbus") << "never /bin/sh";
    for (const std::string& arg : call)
        EXPECT_NE(arg, "-c");
    EXPECT_EQ(call[8], "org.freedesktop.FileManager1.ShowItems");
    // The argument is a text list of file addresses in single quotes: the quote in the name gets a
    // backslash and each blank becomes %20, while the semicolon, dollar sign and brackets stay as
    // they are.
    EXPECT_EQ(call[9], "['file://" + folder.path() + "/it\\'s;%20$(touch%20pwned).gpx']");
    // The call has to be waited for, since its result decides whether the folder is opened
    // instead.
    EXPECT_TRUE(desktop->waited[0]);

    // No file manager answers: the folder opens instead.
    desktop->fileManagerAnswers = false;
    // Cleared so that the indexes start again: 0 is the failed gdbus call, 1 the fallback.
    desktop->runs.clear();
    ASSERT_TRUE(RevealInFolder(file));
    ASSERT_EQ(desktop->runs.size(), 2u);
    EXPECT_EQ(desktop->runs[1], std::vector<std::string>({"xdg-open", folder.path()}));

    desktop->runs.clear();
    EXPECT_FALSE(RevealInFolder("/no/such/folder/file.gpx"));
    // A path that does not exist is turned down before any program is started.
    EXPECT_TRUE(desktop->runs.empty());
}

TEST_F(ShellServices, OpenFolderOpensOnlyFoldersThroughAnArgumentVector)
{
    const std::string named = folder.file("it's; $(touch pwned)");
    std::filesystem::create_directories(named);
    ASSERT_TRUE(OpenFolder(named));
    ASSERT_EQ(desktop->runs.size(), 1u);
    // Here the name is passed as a plain path in one argument, without the escaping that the file
    // address needs.
    EXPECT_EQ(desktop->runs[0], std::vector<std::string>({"xdg-open", named}));

    const std::string file = folder.file("track.gpx");
    std::ofstream(file) << "x";
    // A file, a folder that does not exist and an empty path are all refused; the count below
    // stays at the one earlier run.
    for (const std::string& refused : {file, std::string("/no/such/folder"), std::string()})
        EXPECT_FALSE(OpenFolder(refused)) << refused;
    EXPECT_EQ(desktop->runs.size(), 1u);
}

// Its text box takes the focus, so that keys sent to the focus instead of the target would show up
// there.
class KeyTargetForm : public Form {
public:
    KeyTargetForm() : Form("frmKeys") { }
    TextBox txtOther{this, "txtOther"};
};

TEST_F(ShellServices, TheKeySenderDeliversToItsTargetNotToTheFocus)
{
    auto* form = NewForm<KeyTargetForm>();
    form->Show();
    // Focus takes effect in an active window, so the test waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    // Never shown and without the focus, yet it must receive the keys.
    QLineEdit map;
    KeySender::Target(&map);
    form->txtOther.SetFocus();
    KeySender().SendKeys("t3", false);
    EXPECT_EQ(map.text(), "") << "queued, not delivered at once";
    // The queued keys arrive while events are processed; both characters are waited for.
    pumpUntil([&] { return map.text().size() == 2; });
    EXPECT_EQ(map.text(), "t3");
    EXPECT_EQ(form->txtOther.Text(), "");
    // With true the key is delivered before the call returns, so no pumping is needed: "t3"
    // becomes "t".
    KeySender().SendKeys("{BACKSPACE}", true);
    EXPECT_EQ(map.text(), "t");
    // The sender was given the address of a local object, so it is cleared before that object goes
    // away.
    KeySender::Target(nullptr);
    // Without a target the call just has to return.
    KeySender().SendKeys("x", true);
}

} // namespace
} // namespace forms_test
