// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// starts and ends the program as users meet it:
//     xvfb_start_session <program> <png folder> files <a> <b> <c> <d>
//         starts with a and b on the command line, then hands c and d over by a second start
//         ("second-start: <status>"), and closes the program;
//     xvfb_start_session <program> <png folder> display-loss
//         ends the X server under the running program ("ended-after-ms: <n>");
//     xvfb_start_session <program> <png folder> offline <a> <b>
//         waits for the download-disabled notice and photographs the screen where it lies
//         ("step 1-notice: drawn|black"), dismisses it by its close box, hands a and b over, moves
//         the map, and counts the notices ("notices-before: <n>", "notices-after: <n>");
//     xvfb_start_session <program> <png folder> fatal
//         answers the box of a start that cannot go on with Return ("box: shown").
//     xvfb_start_session <program> <png folder> folder-notice
//         photographs the box a start shows over its splash window, answers it with Return, waits
//         for the main window and closes the program ("box: shown", "step 2-started: drawn|black").
//     xvfb_start_session <program> <png folder> notice-display-loss
//         ends the X server under the box a start shows over its splash window ("box: shown",
//         "ended-after-ms: <n>").
// Prints "exit: <status>" when the program ended; a failed step prints "failed: <why>" and ends
// with status 1.
#include <QImage>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/app/support/xvfb_shots.h"

namespace xvfb_start_session {
using namespace xvfbtest;

namespace {

// Pictures of the map while the keys move it; taken apart they show the moves took effect.
constexpr int kMapMoves = 6;

// The X server that xvfb-run started beside this driver: a child of this driver's parent.
pid_t serverBesideUs()
{
    const pid_t parent = getppid();
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = 0;
    while (children >> child) {
        std::ifstream name("/proc/" + std::to_string(child) + "/comm");
        std::string comm;
        if (std::getline(name, comm) && comm == "Xvfb")
            return child;
    }
    return 0;
}

void printExit(int status)
{
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The program's windows other than the main window that are at least as large as a dialog.
int dialogsShown(FramedSession& s)
{
    int count = 0;
    for (const TopWindow& w : framedClientsOf(s.display, s.pid))
        count += w.id != s.main && w.width >= s.leastWidth && w.height >= s.leastHeight;
    return count;
}

int startedDrawn(FramedSession& s, const std::vector<std::string>& command, const std::string& shot)
{
    if (const std::string why = startFramed(s, command); !why.empty())
        return failFramed(s, why);
    bool painted = false;
    const QImage face = settledFrame(s, s.main, painted);
    s.save(face, shot);
    std::printf("step %s: %s\n", shot.c_str(), painted ? "drawn" : "black");
    return painted ? 0 : failFramed(s, "the main window was not drawn");
}

// A later start of the program with these arguments, waited for.
int secondStart(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_t second = 0;
    if (!run(command, &second))
        return -1;
    int status = 0;
    waitpid(second, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int files(FramedSession& s, const std::string& program, char** paths)
{
    if (const int failed = startedDrawn(s, {program, paths[0], paths[1]}, "1-two-files"))
        return failed;
    std::printf("second-start: %d\n", secondStart(program, {paths[2], paths[3]}));
    bool painted = false;
    s.save(settledFrame(s, s.main, painted), "2-four-files");
    return finishFramed(s);
}

// Ends the X server under the program and waits for the program to end.
int endTheServerUnderTheProgram(FramedSession& s)
{
    const pid_t server = serverBesideUs();
    if (server == 0)
        return failFramed(s, "no X server beside the driver");
    kill(server, SIGTERM);
    const Clock::time_point ended = Clock::now();
    int status = 0;
    if (!s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return failFramed(s, "the program outlived its display");
    std::printf("ended-after-ms: %lld\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended).count()));
    s.pid = 0;
    printExit(status);
    s.endAll();
    return 0;
}

int displayLoss(FramedSession& s, const std::string& program)
{
    if (const int failed = startedDrawn(s, {program}, "1-before-the-server-ends"))
        return failed;
    return endTheServerUnderTheProgram(s);
}

int offline(FramedSession& s, const std::string& program, char** paths)
{
    if (const std::string why = startFramed(s, {program}); !why.empty())
        return failFramed(s, why);
    xcb_window_t notice = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (notice = s.opened()) != XCB_WINDOW_NONE; }))
        return failFramed(s, "no download-disabled notice");
    bool painted = false;
    settledFrame(s, notice, painted);
    // Where the notice lies over the main window, as the X server answers for the whole screen.
    const QImage onScreen = rootImage(s.display).copy(areaOf(s.display, frameAround(s.display, notice)));
    s.save(onScreen, "1-notice");
    std::printf("step 1-notice: %s\n", painted && drawnWindow(onScreen) ? "drawn" : "black");
    std::printf("notices-before: %d\n", dialogsShown(s));
    if (!closeOpened(s, notice))
        return failFramed(s, "the notice did not go");
    std::printf("second-start: %d\n", secondStart(program, {paths[0], paths[1]}));
    // Each move asks for tiles the cache does not hold; each picture waits for the map to settle.
    QImage last = settledFrame(s, s.main, painted);
    int changes = 0;
    for (int move = 0; move < kMapMoves; ++move) {
        s.focus(s.main);
        pressKeys({move % 2 ? "Left" : "Up", "minus"}, kFramedKeyDelayMs);
        const QImage now = settledFrame(s, s.main, painted);
        changes += now != last;
        last = now;
    }
    s.save(last, "2-after-dismiss");
    std::printf("map-changes: %d\n", changes);
    std::printf("notices-after: %d\n", dialogsShown(s));
    return finishFramed(s);
}

// The window on top of the splash window: a box the start shows.
xcb_window_t boxOverTheSplash(FramedSession& s)
{
    const std::vector<TopWindow> shown = framedClientsOf(s.display, s.pid);
    return shown.size() >= 2 ? shown.back().id : xcb_window_t{XCB_WINDOW_NONE};
}

// Starts the program under the window manager and photographs the first box of its start.
int startUntilTheBox(FramedSession& s, const std::string& program, const std::string& shot, xcb_window_t& box)
{
    if (!run({"openbox"}, &s.windowManager))
        return failFramed(s, "openbox did not start");
    if (!run({program}, &s.pid))
        return failFramed(s, "the program did not start");
    if (!s.waitUntil([&] { return (box = boxOverTheSplash(s)) != XCB_WINDOW_NONE; }))
        return failFramed(s, "no box");
    bool painted = false;
    s.save(settledFrame(s, box, painted), shot);
    std::printf("box: shown\n");
    return 0;
}

// Presses Return on the box over the splash window whenever one is there (Return answers it once
// it has the keys; until then it reaches nothing else) until done() holds; false when it never did.
template <typename Done>
bool answerBoxesUntil(FramedSession& s, Done&& done)
{
    return s.waitUntil([&] {
        if (done())
            return true;
        if (const xcb_window_t box = boxOverTheSplash(s); box != XCB_WINDOW_NONE) {
            s.focus(box);
            pressKeys({"Return"}, kFramedKeyDelayMs);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return false;
    });
}

int folderNotice(FramedSession& s, const std::string& program)
{
    xcb_window_t box = XCB_WINDOW_NONE;
    if (const int failed = startUntilTheBox(s, program, "1-folder-notice", box))
        return failed;
    // Once the box is answered the start goes on to its main window.
    const bool answered = answerBoxesUntil(s, [&] {
        for (const TopWindow& w : framedClientsOf(s.display, s.pid))
            if (w.width > kLeastMainWidth && w.id != box)
                s.main = w.id;
        return s.main != XCB_WINDOW_NONE;
    });
    if (!answered)
        return failFramed(s, "no main window after the box");
    bool painted = false;
    s.save(settledFrame(s, s.main, painted), "2-started");
    std::printf("step 2-started: %s\n", painted ? "drawn" : "black");
    return finishFramed(s);
}

// The display goes while the start's box waits for its answer, before the main window is there.
int noticeDisplayLoss(FramedSession& s, const std::string& program)
{
    xcb_window_t box = XCB_WINDOW_NONE;
    if (const int failed = startUntilTheBox(s, program, "1-before-the-server-ends", box))
        return failed;
    return endTheServerUnderTheProgram(s);
}

int fatal(FramedSession& s, const std::string& program)
{
    xcb_window_t box = XCB_WINDOW_NONE;
    if (const int failed = startUntilTheBox(s, program, "1-fatal-box", box))
        return failed;
    int status = 0;
    if (!answerBoxesUntil(s, [&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return failFramed(s, "the program did not end");
    s.pid = 0;
    printExit(status);
    s.endAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    FramedSession s;
    const std::string mode = argc > 3 ? argv[3] : "";
    const int wanted = mode == "files" ? 7 : mode == "offline" ? 5 : 3;
    if (const int status = beginDriver(s, argc, argv, wanted,
            "xvfb_start_session <program> <png folder> files a b c d | display-loss | offline a b | fatal | "
            "folder-notice | notice-display-loss",
            2))
        return status;
    if (mode == "files")
        return files(s, argv[1], argv + 4);
    if (mode == "display-loss")
        return displayLoss(s, argv[1]);
    if (mode == "offline")
        return offline(s, argv[1], argv + 4);
    if (mode == "fatal")
        return fatal(s, argv[1]);
    if (mode == "folder-notice")
        return folderNotice(s, argv[1]);
    if (mode == "notice-display-loss")
        return noticeDisplayLoss(s, argv[1]);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

} // namespace xvfb_start_session
