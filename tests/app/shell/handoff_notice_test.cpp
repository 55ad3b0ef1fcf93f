// A later start of the program hands over files that cannot be opened: the running main window
// names each with what is wrong in a message box of its own, since a start from a desktop launcher
// has no terminal to say it on. The later start is a real process over the real socket.
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/shell/single_instance.h"

namespace handoff_notice_test {

// Generous bounds for a process to start or end and for the message to arrive; only a hang runs
// into them.
constexpr int kLaterStartBoundMs = 60000;

class HandOffNotice : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        runtime = dir.file("runtime");
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        // This process holds the instance lock, as the running program does.
        ASSERT_TRUE(mapwright::WeAreAlone(runtime, mapwright::kAppMutexName));
        mapwright::startOptions().handOffFolder = runtime;
    }

    // A later start with those files on its command line; answers its exit status once it ended
    // and the main window has handled what it sent.
    int startLater(const QStringList& files, size_t boxesBefore)
    {
        QProcess later;
        later.setWorkingDirectory(QString::fromStdString(dir.path()));
        later.start(MW_HANDOFF_PEER,
            QStringList{QString::fromStdString(runtime), files.front(), QString::fromStdString(dir.file("unused"))} +
                files.mid(1));
        EXPECT_TRUE(later.waitForStarted(kLaterStartBoundMs));
        // The running window answers the socket from its event loop, so the loop runs meanwhile.
        EXPECT_TRUE(forms_test::pumpUntil(
            [&] { return later.state() == QProcess::NotRunning && boxes->asked().size() > boxesBefore; },
            kLaterStartBoundMs));
        return later.exitCode();
    }

    std::string runtime;
};

TEST_F(HandOffNotice, TheRunningWindowNamesEachFileItCannotOpenAndWhy)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main->IsLoaded());
    const std::string folder = dir.file("a folder.gpx");
    std::filesystem::create_directories(folder);
    boxes->clear();

    EXPECT_EQ(startLater({"missing.gpx", QString::fromStdString(folder)}, 0), 6) << "nothing could be opened";
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Another start of Mapwright handed over files that cannot be opened:\n" + dir.file("missing.gpx") +
            ": no such file\n" + folder + ": is a folder, not a file");
    EXPECT_EQ(mapwright::LayerCount, 0);
}

TEST(HandOffLines, EveryLineTheReceiverRefusesIsNamedWithWhy)
{
    testing_support::TempDir dir;
    const std::string track = dir.file("a.gpx");
    testing_support::writeFile(track, "<gpx/>");
    EXPECT_EQ(
        mapwright::refusedHandOffLines(track + "\nrelative.gpx\n/no/such.gpx\n" + dir.path() + "\n" + track + "\r"),
        (std::vector<std::string>{"relative.gpx: is not a full path", "/no/such.gpx: no such file",
            dir.path() + ": is a folder, not a file", track + "\r: holds a control character"}));
    EXPECT_EQ(mapwright::handOffRefusalMessage(track), "");
    EXPECT_EQ(mapwright::handOffRefusalMessage(""), "");
}

} // namespace handoff_notice_test
