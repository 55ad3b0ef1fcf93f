// The program's windows as a user meets them with a receiver's GPX of 1,000,000 points: the main
// window started on the real engine (the control created by its ProgID, as the program does),
// driven through its own commands and controls on the offscreen platform (QT_QPA_PLATFORM
// chooses another).
//   BM_OpenFileInProgram: File > Open's work for one file (the engine's addTrack, the row listed
//     with its statistics, the map painted) against the engine's own open of it (AddLayer),
//     interleaved; counters program_ms, engine_ms, program_per_engine (goal: at most 2).
//   BM_ShowPointsFirstScreen: the per-file window's "Show Points (Fill Table)" (Yes to the
//     large-table question) until the point list has painted its first screen of rows (goal:
//     0.3 s), seen from the event loop while the fill goes on; fill_ms until every row is listed
//     and painted; longest_hold_ms is the longest stretch the event loop did not run from the
//     press to then (goal: 50 ms).
//   BM_SortPointColumn: a click on the Elevation, then the Time header of the filled list
//     (goal: 1 s a click).
//   BM_OpenProfile: the track menu's "Profile (plus Playback)" until the window shows its drawn
//     chart (goal: 0.3 s), once the start's status message on the map has faded; first_open_ms
//     and first_open_system_ms (the system's share: the records' fresh pages) are the run's first
//     open, later_open_ms the median of the others.
//   BM_ProfileCursorMove/7, /-7: the mouse moved one step of 7 pixels across the chart, to the
//     right or to the left: the cross, its statistics and the map's marker redrawn (goal: 16 ms),
//     also once the start's status message has faded.
// Run it pinned (taskset -c N,M) beside what it is compared with. MW_BENCH_SHOTS=<folder> saves a
// picture of each window as its benchmark leaves it. No message box waits for a click here: each
// is answered with its first button and kept, and a start that reported a fault ends every
// benchmark with the fault's text.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

#include "platform/com/activation.h"
#include "platform/fault/translator.h"
#include "platform/forms/forms.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/master.h"

#include "app/main/frmMain.h"
#include "app/profile/frmProfile.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"
#include "app/shell/user_folders.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_windows.h"
#include "bench/receiver_gpx.h"
#include "bench/smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The longest stretch the user-interface thread went without looking at its events, from the
// event dispatcher's own signals: a fill that holds the thread shows here whole.
class HoldWatch {
public:
    HoldWatch()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { mark(); });
        asleep_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { mark(); });
        last_ = Clock::now();
    }
    ~HoldWatch()
    {
        QObject::disconnect(awake_);
        QObject::disconnect(asleep_);
    }
    HoldWatch(const HoldWatch&) = delete;
    HoldWatch& operator=(const HoldWatch&) = delete;
    // Also counts the stretch up to now.
    double longestSeconds()
    {
        mark();
        return longest_;
    }

private:
    void mark()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    QMetaObject::Connection awake_, asleep_;
    Clock::time_point last_;
    double longest_ = 0;
};

// Lets the event loop run its pending work (the posted fills, paints and timers) and returns.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents);
}

// What a message box of the start said, on one line.
std::string boxText(const forms::MsgBoxRequest& box)
{
    std::string text = box.prompt;
    for (const std::string_view lineEnd : {"\r\n", "\n"})
        for (size_t at = text.find(lineEnd); at != std::string::npos; at = text.find(lineEnd, at))
            text.replace(at, lineEnd.size(), "; ");
    return text;
}

// Why the start failed, from the boxes it asked: the first box that reported a fault (the start's
// checks report theirs that way), else that the main window did not load; empty when it started.
std::string startFailure(bool loaded, const std::vector<forms::MsgBoxRequest>& boxes)
{
    for (const forms::MsgBoxRequest& box : boxes)
        if (box.icon() == forms::vbCritical)
            return "the start reported: " + boxText(box);
    return loaded ? std::string() : "the main window did not load";
}

// The program as a user starts it, with its per-user folders in a scratch folder, no tiles
// downloaded and any proxied request sent to a closed loopback port. Its message boxes are
// answered without a click from the start on.
class Program {
public:
    Program()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        std::string pattern = (std::filesystem::temp_directory_path() / "windows-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (folder_ + "/docs").c_str(), 1);
        std::filesystem::create_directories(folder_ + "/data/Mapwright");
        std::ofstream(folder_ + "/data/Mapwright/Mapwright.ini")
            << "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n";
        static int argc = 1;
        static char name[] = "user_windows_bench";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        mapwright::InitUserFolders();
        mapwright::startOptions().programDir = folder_;
        mapwright::startOptions().workingDir = folder_;
        if (auto registerServer = reinterpret_cast<com::DllRegisterServerProc>(
                com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "DllRegisterServer")))
            registerServer();
        auto boxes = std::make_shared<forms::ScriptedMsgBoxes>();
        forms::SetMsgBoxService(boxes);
        const bool loaded = mapwright::frmMain->IsLoaded();
        failure_ = startFailure(loaded, boxes->asked());
        started_ = failure_.empty();
        if (started_) {
            mapwright::frmMain->Show();
            settle();
        }
    }
    // Ended as the program's own main ends it: the main window unloaded (its unload takes the
    // other windows and the engine with it), the unloaded windows deleted by the event loop, then
    // Qt. Left to the exit handlers, the windows would be deleted after Qt's own per-thread state
    // had gone, under engine threads still running.
    ~Program()
    {
        for (int attempt = 0; attempt < 3 && !forms::Forms().empty(); ++attempt)
            forms::UnloadAllForms(forms::vbFormCode);
        settle();
        app_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool started() const { return started_; }
    // Why the program did not start (empty when it did).
    const std::string& failure() const { return failure_; }

    // File > Open's work once the dialog has answered: the engine reads the file, the row is
    // listed with its statistics, the map paints it.
    bool open(const std::string& path)
    {
        const double result = mapwright::LoadFileSaying(path, {});
        mapwright::ShowAddTrackResult(result, path);
        mapwright::RepaintMap(false);
        settle();
        return mapwright::AddTrackListed(result);
    }
    void close(const std::string& path)
    {
        mapwright::RemoveTrack(path);
        settle();
    }

private:
    std::string folder_;
    std::unique_ptr<QApplication> app_;
    bool started_ = false;
    std::string failure_;
};

// Started by the first benchmark that needs it, ended by main.
std::unique_ptr<Program>& programSlot()
{
    static std::unique_ptr<Program> started;
    return started;
}

Program& program()
{
    if (!programSlot())
        programSlot() = std::make_unique<Program>();
    return *programSlot();
}

const benchsupport::ReceiverFile& receiverFile()
{
    static const benchsupport::ReceiverFile file;
    return file;
}

// The receiver's file open in the program, once.
const std::string& openedFile()
{
    static const std::string path = [] {
        const std::string p = receiverFile().path();
        program().open(p);
        return p;
    }();
    return path;
}

// A picture of the window into the folder MW_BENCH_SHOTS names, if it names one.
void saveShot(forms::Form& form, const std::string& name)
{
    if (const char* folder = std::getenv("MW_BENCH_SHOTS"))
        form.window()->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Ends the benchmark with the start's fault when the program did not start.
bool started(benchmark::State& state)
{
    if (program().started())
        return true;
    state.SkipWithError(program().failure().c_str());
    return false;
}

bool startedWithFile(benchmark::State& state)
{
    if (!started(state))
        return false;
    openedFile();
    return true;
}

void BM_OpenFileInProgram(benchmark::State& state)
{
    if (!started(state))
        return;
    fault::installThreadTranslator();
    const std::string& path = receiverFile().path();
    std::vector<double> programTimes, engineTimes;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const bool opened = program().open(path);
        programTimes.push_back(secondsSince(start));
        state.PauseTiming();
        program().close(path);
        start = Clock::now();
        const bool read = terrakit::AddLayer(path, false, false, false) == 0;
        engineTimes.push_back(secondsSince(start));
        terrakit::removeLayer(path);
        state.ResumeTiming();
        if (!opened || !read) {
            state.SkipWithError("the file did not open");
            break;
        }
    }
    state.counters["program_ms"] = median(programTimes) * 1e3;
    state.counters["engine_ms"] = median(engineTimes) * 1e3;
    state.counters["program_per_engine"] = median(programTimes) / std::max(median(engineTimes), 1e-9);
}
BENCHMARK(BM_OpenFileInProgram)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();

mapwright::frmTrackForm* perFileWindow()
{
    const std::string& path = openedFile();
    mapwright::OpenTrackWindow(path, false, 0);
    settle();
    const int i = mapwright::FindTrackWindow(path);
    return i < 0 ? nullptr
                 : dynamic_cast<mapwright::frmTrackForm*>(mapwright::TrackWindows[static_cast<size_t>(i)].window.get());
}

// The Track Points tab chosen and its "Show Points (Fill Table)" pressed, the large-table
// question answered Yes (once a window).
void showPoints(mapwright::frmTrackForm& window)
{
    window.TabStrip1.SelectedItem(window.TabStrip1.Tabs(2));
    window.tracks.ListItems(1).Selected(true);
    window.cmdRefresh.Value(true);
}

// The point list's rows are in the model and the viewport has drawn them.
bool rowsPainted(mapwright::frmTrackForm& window)
{
    QTableView* view = window.points.view();
    if (view->model()->rowCount() == 0 || !view->isVisible())
        return false;
    view->viewport()->repaint();
    return true;
}

// The point list's first screen painted, once pending work has run.
bool firstScreenPainted(mapwright::frmTrackForm& window)
{
    settle();
    return rowsPainted(window);
}

// When the point list first shows painted rows, looked at from the event loop: while a fill lets
// it run, and once more when the fill has returned.
class FirstScreenWatch {
public:
    FirstScreenWatch(mapwright::frmTrackForm& window, Clock::time_point pressed) : window_(window), pressed_(pressed)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(0);
    }
    void look()
    {
        if (seconds_ < 0 && rowsPainted(window_))
            seconds_ = secondsSince(pressed_);
    }
    // Negative while no rows were seen.
    double seconds() const { return seconds_; }

private:
    mapwright::frmTrackForm& window_;
    Clock::time_point pressed_;
    QTimer timer_;
    double seconds_ = -1;
};

void BM_ShowPointsFirstScreen(benchmark::State& state)
{
    if (!startedWithFile(state))
        return;
    auto boxes = std::make_shared<forms::ScriptedMsgBoxes>();
    forms::SetMsgBoxService(boxes);
    std::vector<double> holds, fills;
    for (auto _ : state) {
        mapwright::frmTrackForm* window = perFileWindow();
        if (!window) {
            state.SkipWithError("the per-file window did not open");
            break;
        }
        boxes->answer(forms::vbYes);
        HoldWatch watch;
        const Clock::time_point pressed = Clock::now();
        FirstScreenWatch firstScreen(*window, pressed);
        showPoints(*window);
        firstScreen.look();
        for (int tries = 0; tries < 100000 && !firstScreenPainted(*window); ++tries) { }
        fills.push_back(secondsSince(pressed));
        holds.push_back(watch.longestSeconds());
        state.SetIterationTime(std::max(firstScreen.seconds(), 0.0));
        saveShot(*window, "per_file_window_filled");
        const int rows = window->points.view()->model()->rowCount();
        forms::Unload(*window);
        settle();
        if (firstScreen.seconds() < 0 || rows == 0) {
            state.SkipWithError("the point list showed no rows");
            break;
        }
    }
    state.counters["fill_ms"] = median(fills) * 1e3;
    state.counters["longest_hold_ms"] = median(holds) * 1e3;
}
BENCHMARK(BM_ShowPointsFirstScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(3))
    ->UseManualTime();

void BM_SortPointColumn(benchmark::State& state)
{
    if (!startedWithFile(state))
        return;
    auto boxes = std::make_shared<forms::ScriptedMsgBoxes>();
    forms::SetMsgBoxService(boxes);
    boxes->answer(forms::vbYes);
    mapwright::frmTrackForm* window = perFileWindow();
    if (!window) {
        state.SkipWithError("the per-file window did not open");
        return;
    }
    showPoints(*window);
    while (!firstScreenPainted(*window)) { }
    QHeaderView* header = window->points.view()->horizontalHeader();
    const int sections[] = {window->TPeleIndex, window->TPtimeIndex};
    int turn = 0;
    for (auto _ : state) {
        emit header->sectionClicked(sections[turn++ % 2]);
        window->points.view()->viewport()->repaint();
    }
    state.SetLabel(std::to_string(window->points.ListItems.Count()) + " rows");
    saveShot(*window, "per_file_window_sorted");
    forms::Unload(*window);
    settle();
}
BENCHMARK(BM_SortPointColumn)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(4))->UseRealTime();

void showProfile()
{
    mapwright::ShowTrackProfile(openedFile(), 0, -1);
    settle();
    mapwright::frmProfile->picProfile.Refresh();
}

// Lets the map's status message of the start ("Internet map downloading disabled.") fade out: the
// main window's redraw poll draws the whole map again for each step of the fade, which would
// otherwise land in whatever is timed next, as it never does for a user who opens a window some
// seconds after the file.
void waitForTheStartsStatusToFade()
{
    // A smoke run's figures mean nothing: it does not wait the seconds of the message.
    if (benchsupport::smokeRun())
        return;
    constexpr qint64 kLongestFadeMs = 10000;
    QElapsedTimer waited;
    waited.start();
    while (!terrakit::paintInputs.statusText.empty() && waited.elapsed() < kLongestFadeMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The processor time the system has spent for the process so far (the making of fresh pages above
// all), in milliseconds.
double systemMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

void BM_OpenProfile(benchmark::State& state)
{
    if (!startedWithFile(state))
        return;
    waitForTheStartsStatusToFade();
    std::vector<double> opens, systemSpent;
    for (auto _ : state) {
        const double systemBefore = systemMs();
        const Clock::time_point clicked = Clock::now();
        showProfile();
        opens.push_back(secondsSince(clicked));
        systemSpent.push_back(systemMs() - systemBefore);
        state.PauseTiming();
        const bool shown = mapwright::frmProfile->Visible();
        forms::Unload(*mapwright::frmProfile);
        settle();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the profile window did not show");
            break;
        }
    }
    if (opens.empty())
        return;
    // The first open of a run makes the records' room; the later ones find it made.
    state.counters["first_open_ms"] = opens.front() * 1e3;
    state.counters["first_open_system_ms"] = systemSpent.front();
    state.counters["later_open_ms"] = median(std::vector<double>(opens.begin() + 1, opens.end())) * 1e3;
}
BENCHMARK(BM_OpenProfile)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3))->UseRealTime();

void BM_ProfileCursorMove(benchmark::State& state)
{
    if (!startedWithFile(state))
        return;
    waitForTheStartsStatusToFade();
    showProfile();
    mapwright::frmProfileForm& window = *mapwright::frmProfile;
    const int width = std::max(2, static_cast<int>(window.picProfile.ScaleWidth()) - 80);
    const int step = static_cast<int>(state.range(0));
    int x = step > 0 ? 0 : width - 1;
    const terrakit::MarkerFrameState& kept = terrakit::markerFrame();
    const int64_t walkedBefore = kept.trackSegmentsWalked, resumedBefore = kept.framesResumed;
    for (auto _ : state) {
        window.picProfile_MouseMove(0, 0, static_cast<float>(x), 20);
        window.picProfile.Refresh();
        x = ((x + step) % width + width) % width;
    }
    const double moves = static_cast<double>(state.iterations());
    state.counters["track_segments_a_move"] = static_cast<double>(kept.trackSegmentsWalked - walkedBefore) / moves;
    state.counters["map_frames_over_kept"] = static_cast<double>(kept.framesResumed - resumedBefore) / moves;
    saveShot(window, step > 0 ? "profile_window" : "profile_window_leftwards");
    saveShot(*mapwright::frmMain, step > 0 ? "map_with_profile_marker" : "map_with_profile_marker_leftwards");
    forms::Unload(window);
    settle();
}
// Rightwards, then leftwards: the map's marker moves forward along the track, then back.
BENCHMARK(BM_ProfileCursorMove)
    ->Arg(7)
    ->Arg(-7)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(200))
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    programSlot().reset();
    return 0;
}
