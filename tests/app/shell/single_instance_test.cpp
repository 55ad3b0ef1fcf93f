// The single instance between real processes: a lock file held by the first start and a socket
// only the user can reach, over which a later start hands its file to the first.
#include "app/shell/single_instance.h"

#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Generous bounds for a process to start or end; only a hang runs into them.
constexpr int kProcessBoundMs = 60000;

class SingleInstanceProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        forms_test::application();
        runtime = dir.file("runtime");
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        report = dir.file("opened.txt");
        track = dir.file("a track.gpx");
        writeFile(track, "<gpx/>");
    }
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(kProcessBoundMs);
        }
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void startFirst()
    {
        first.start(MW_HANDOFF_PEER,
            {QString::fromStdString(mapwright::singleInstanceDir("/nonexistent")), "", QString::fromStdString(report)});
        ASSERT_TRUE(first.waitForStarted(kProcessBoundMs));
        ASSERT_TRUE(first.waitForReadyRead(kProcessBoundMs));
        ASSERT_EQ(first.readAllStandardOutput().trimmed(), "ready");
    }
    int runSecond(const std::string& commandLine, const std::string& workingDir = {})
    {
        QProcess second;
        if (!workingDir.empty())
            second.setWorkingDirectory(QString::fromStdString(workingDir));
        second.start(MW_HANDOFF_PEER,
            {QString::fromStdString(runtime), QString::fromStdString(commandLine), QString::fromStdString(report)});
        EXPECT_TRUE(second.waitForFinished(kProcessBoundMs));
        return second.exitCode();
    }

    testing_support::TempDir dir;
    std::string runtime, report, track;
    QProcess first;
};

TEST_F(SingleInstanceProcesses, ASecondStartHandsItsFileToTheFirstAndEnds)
{
    struct Row {
        const char* name;
        std::string commandLine;
        std::string workingDir;
    };
    const std::vector<Row> rows = {
        {"quoted", "\"" + track + "\"", {}},
        {"unquoted keeps every character", track, {}},
        {"relative to the second start's folder", "a track.gpx", dir.path()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(report);
        startFirst();
        EXPECT_EQ(runSecond(row.commandLine, row.workingDir), 3) << "the second start ends after the hand-off";
        ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
        EXPECT_EQ(readFile(report), "[" + track + "]\n");
    }
}

TEST_F(SingleInstanceProcesses, ASecondStartHandsOverEveryFileItNamesAndSaysWhichItLeftOut)
{
    const std::string other = dir.file("b.gpx");
    writeFile(other, "<gpx/>");
    startFirst();
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(dir.path()));
    second.start(MW_HANDOFF_PEER,
        {QString::fromStdString(runtime), QString::fromStdString(track), QString::fromStdString(report), "b.gpx",
            "missing.gpx", "resetINI"});
    ASSERT_TRUE(second.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_NE(second.readAllStandardError().toStdString().find(dir.file("missing.gpx") + ": no such file"),
        std::string::npos);
    ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(readFile(report), "[" + track + "]\n[" + other + "]\n");
    EXPECT_EQ(readFile(report + ".refused"), dir.file("missing.gpx") + ": no such file\n")
        << "the running instance is told of the file too";
}

TEST_F(SingleInstanceProcesses, TheProgramsSecondStartHandsOverAndEndsWithoutAWindow)
{
    startFirst();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    // No display at all: a second start that tried to show a window would fail.
    environment.insert("QT_QPA_PLATFORM", "none-such");
    program.setProcessEnvironment(environment);
    program.start(MW_PROGRAM, {"/no/such/file.gpx"});
    ASSERT_TRUE(program.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(program.exitCode(), 1) << "a file that is not there opens nothing";
    EXPECT_NE(program.readAllStandardError().toStdString().find("/no/such/file.gpx: no such file"), std::string::npos);
    ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(readFile(report), "[]\n");
    EXPECT_EQ(readFile(report + ".refused"), "/no/such/file.gpx: no such file\n") << "said in the running instance too";
    std::filesystem::remove(report);
    startFirst();
    program.start(MW_PROGRAM, {QString::fromStdString(track)});
    ASSERT_TRUE(program.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(readFile(report), "[" + track + "]\n");
}

// Each file is said on the later start's terminal and handed over all the same, so that the
// running instance names it too; only a path that cannot travel as one line stays behind.
TEST_F(SingleInstanceProcesses, ASecondStartNamingNoReadableFileSaysSoThereAndInTheRunningInstance)
{
    const std::string fifo = dir.file("a pipe.gpx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string commandLine, said;
    };
    std::vector<Row> rows = {
        {"/no/such/file.gpx", "/no/such/file.gpx: no such file"},
        {dir.path(), dir.path() + ": is a folder, not a file"},
        {fifo, fifo + ": is not a regular file"},
    };
    // Permissions do not bind the superuser, so the unreadable file is tried only for others.
    const std::string locked = dir.file("locked.gpx");
    writeFile(locked, "<gpx/>");
    chmod(locked.c_str(), 0);
    if (geteuid() != 0)
        rows.push_back({locked, locked + ": cannot be read: Permission denied"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine);
        std::filesystem::remove(report);
        std::filesystem::remove(report + ".refused");
        startFirst();
        QProcess second;
        second.start(MW_HANDOFF_PEER,
            {QString::fromStdString(runtime), QString::fromStdString(row.commandLine), QString::fromStdString(report)});
        ASSERT_TRUE(second.waitForFinished(kProcessBoundMs));
        EXPECT_EQ(second.exitCode(), 6) << "nothing could be opened";
        EXPECT_NE(second.readAllStandardError().toStdString().find(row.said), std::string::npos);
        ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
        EXPECT_EQ(readFile(report), "[]\n") << "the running instance opened nothing";
        EXPECT_EQ(readFile(report + ".refused"), row.said + "\n");
    }

    // A line end inside the path would split it into other paths: it is never sent.
    std::filesystem::remove(report);
    startFirst();
    QProcess second;
    second.start(MW_HANDOFF_PEER,
        {QString::fromStdString(runtime), QString::fromStdString(track + "\nrm -rf ~"),
            QString::fromStdString(report)});
    ASSERT_TRUE(second.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(second.exitCode(), 6) << "refused before anything is sent";
    EXPECT_NE(second.readAllStandardError().toStdString().find("no such file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(report)) << "the running instance was never reached";
}

// The process's state letter in /proc ('T' when stopped); ' ' when it cannot be read.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(") ");
    return end == std::string::npos || end + 2 >= line.size() ? ' ' : line[end + 2];
}

// A running instance that is stopped (Ctrl+Z in its terminal, a machine stalled in swap) cannot
// take a later start's file in time: that start says nothing was opened and ends. When the
// instance runs again and comes to the message given up on, it neither dies of the closed socket
// nor opens the file the user was told was not opened; the next start's file it opens as ever.
TEST_F(SingleInstanceProcesses, AStartThatGaveUpOnAStoppedInstanceLeavesItRunningWithTheFileUnopened)
{
    const std::string later = dir.file("later.gpx");
    writeFile(later, "<gpx/>");
    startFirst();
    const pid_t instance = static_cast<pid_t>(first.processId());
    ASSERT_EQ(::kill(instance, SIGSTOP), 0);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return processState(instance) == 'T'; }, kProcessBoundMs))
        << "the instance never stopped";

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MW_HANDOFF_WAIT_MS", "200");
    second.setProcessEnvironment(environment);
    second.start(MW_HANDOFF_PEER,
        {QString::fromStdString(runtime), QString::fromStdString(track), QString::fromStdString(report)});
    ASSERT_TRUE(second.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(second.exitCode(), 4) << "the stopped instance did not answer";
    EXPECT_NE(second.readAllStandardError().toStdString().find("nothing was opened"), std::string::npos);

    ASSERT_EQ(::kill(instance, SIGCONT), 0);
    EXPECT_EQ(runSecond(later), 3) << "the instance runs on and takes the next start's file";
    ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << "the instance died of a signal";
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(readFile(report), "[" + later + "]\n") << "only the file handed over is opened";
}

TEST_F(SingleInstanceProcesses, TheRunningInstanceOpensOnlyAnExistingFile)
{
    // What reaches the socket without a later start's checks: the receiver checks each line again.
    struct Row {
        std::string text, opened;
    };
    const std::vector<Row> rows = {
        {"", "[]\n"},
        {"/no/such/file.gpx", "[]\n"},
        {dir.path(), "[]\n"},
        {track + "\nrm -rf ~", "[" + track + "]\n"},
        {"relative.gpx\n" + track + "\r", "[]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::filesystem::remove(report);
        startFirst();
        EXPECT_TRUE(mapwright::SendString(runtime, row.text));
        ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
        EXPECT_EQ(readFile(report), row.opened);
    }
}

TEST_F(SingleInstanceProcesses, TheSocketIsTheUsersAloneAndBoundsItsMessage)
{
    startFirst();
    struct stat info { };
    ASSERT_EQ(stat((runtime + "/MapwrightInviso").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "no one else may connect";

    // An oversized message is refused without reaching the handler; the instance goes on listening.
    EXPECT_FALSE(mapwright::SendString(runtime, std::string(mapwright::kHandOffMaxBytes + 1, 'x')));
    const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = runtime + "/MapwrightInviso";
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string flood(mapwright::kHandOffMaxBytes + 10, 'y');
    (void)!send(raw, flood.data(), flood.size(), MSG_NOSIGNAL);
    shutdown(raw, SHUT_WR);
    char answer = 0;
    EXPECT_NE(read(raw, &answer, 1), 1) << "no answer: the handler never ran";
    close(raw);
    EXPECT_FALSE(std::filesystem::exists(report));

    EXPECT_EQ(runSecond("\"" + track + "\""), 3);
    ASSERT_TRUE(first.waitForFinished(kProcessBoundMs));
    EXPECT_EQ(readFile(report), "[" + track + "]\n");
}

TEST(SingleInstanceLock, OnlyOneHolderAtATimeAndNoListenerMeansNotReached)
{
    testing_support::TempDir dir;
    // The lock is per open file: a second open in this process stands for a second start.
    ASSERT_TRUE(mapwright::WeAreAlone(dir.path(), "Lock_A"));
    EXPECT_FALSE(mapwright::WeAreAlone(dir.path(), "Lock_A"));
    EXPECT_TRUE(mapwright::WeAreAlone(dir.path(), "Lock_B"));
    EXPECT_FALSE(mapwright::SendString(dir.path(), "x")) << "nobody listens";
}

TEST(SingleInstanceHandOff, ASenderWaitsBoundedForAnInstanceThatNeverAnswers)
{
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/" + mapwright::kHandOffName;
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // Connected by the backlog, read by no one: a hung instance.
    EXPECT_FALSE(mapwright::SendString(dir.path(), "/data/a.gpx", 50));
    close(listener);
}

TEST(SingleInstanceHandOff, TheSenderIsFreeBeforeTheHandlerEnds)
{
    forms_test::application();
    testing_support::TempDir dir;
    std::atomic<bool> senderDone{false};
    bool delivered = false;
    std::string handled;
    mapwright::HandOffReceiver receiver([&](const std::string& text) {
        // A handler that shows a message box waits for the user; the sender must not.
        while (!senderDone)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        handled = text;
    });
    ASSERT_TRUE(receiver.listen(dir.path()));
    std::thread sender([&] {
        delivered = mapwright::SendString(dir.path(), "/data/a.gpx");
        senderDone = true;
    });
    while (handled.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(handled, "/data/a.gpx");
}

TEST(SingleInstanceText, EveryArgumentButTheResetWordIsAFileAndTheirMessageSplitsBack)
{
    EXPECT_EQ(mapwright::commandLineFiles({"a.gpx", "resetINI", "\"/x/b c.gpx\"", ""}, "/data"),
        (std::vector<std::string>{"/data/a.gpx", "/x/b c.gpx"}));
    EXPECT_EQ(mapwright::handOffMessage({"/data/a.gpx", "/x/b c.gpx"}), "/data/a.gpx\n/x/b c.gpx");
    EXPECT_EQ(mapwright::handOffMessage({}), "");
}

TEST(SingleInstanceText, QuotesAreRemovedOnlyWhenTheyEncloseTheText)
{
    struct Row {
        std::string commandLine, expected;
    };
    const std::vector<Row> rows = {
        {"\"/data/a.gpx\"", "/data/a.gpx"},
        {"/data/a.gpx", "/data/a.gpx"},
        {"\"/data/a.gpx", "/data/\"/data/a.gpx"},
        {"b.gpx", "/data/b.gpx"},
        {"", ""},
        {"\"\"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(mapwright::handOffText(row.commandLine, "/data"), row.expected) << row.commandLine;
}

} // namespace
