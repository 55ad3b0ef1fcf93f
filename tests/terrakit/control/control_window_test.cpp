/*
 * Drives the control's window as a host and the system would, by messages, direct calls and paint
 * requests, and checks what comes out the other side. Window tests read the message boxes, cursors
 * and addresses recorded by the host's site, while paint tests move a clock by hand and count the
 * frames presented to a sink. Engine state such as the paint flags, view, layers and log is
 * global, so tests that change it put it back or close the host, which ends part of it. Work done
 * on other threads reaches the host only once this thread pumps its messages.
 */
#include <gtest/gtest.h>
#include <thread>

#include "platform/fault/translator.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/worker_messages.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/support/source_tree.h"

using namespace terrakit;

namespace {

// Writes each drawing call down as one line of text, in call order, so a test can compare a whole
// paint with a list of strings. An empty list means the device context was not drawn on at all.
class RecordingDc : public com::DeviceContext {
public:
    std::vector<std::string> calls;
    void fillRect(const com::Rect& r, uint32_t color) override
    {
        // The colour is written in decimal, so white, 0xFFFFFF, reads as 16777215.
        calls.push_back("fill " + rect(r) + " " + std::to_string(color));
    }
    void ellipse(const com::Rect& r) override { calls.push_back("ellipse " + rect(r)); }
    void textOut(int x, int y, const std::string& text) override
    {
        calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    }

private:
    static std::string rect(const com::Rect& r)
    {
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
            std::to_string(r.bottom);
    }
};

TEST(ControlWindow, BeforeTheEngineRunsAPaintShowsThePlaceholder)
{
    shelltest::ControlHost host;
    RecordingDc dc;
    host.control->draw(dc, com::Rect{0, 0, 640, 480});
    // The order is part of the check: the fill has to come first, or it would cover the ellipse.
    // The text is drawn at 0,0 and its content is the size of the area, 640,480.
    std::vector<std::string> expected = {"fill 0 0 640 480 16777215", "ellipse 0 0 640 480", "text 0,0 640,480"};
    EXPECT_EQ(dc.calls, expected);
}

// The window and painting read one flag: a started engine paints the map, and the window's
// end stops what painting sees.
TEST(ControlWindow, TheEngineFlagIsTheOnePaintingReads)
{
    shelltest::ControlHost host;
    paintState.engineReady = true;
    RecordingDc dc;
    host.control->draw(dc, com::Rect{0, 0, 640, 480});
    EXPECT_TRUE(dc.calls.empty()) << "a running engine paints through Paint, not the placeholder";
    // Closed by hand and not left to the destructor, so the flag can be read after the window has
    // gone.
    host.close();
    EXPECT_FALSE(paintState.engineReady);
}

TEST(ControlWindow, CreationSetsTheStartColoursAndTheControl)
{
    // A value that creation must overwrite: without it, the start colour found in slot 9 could
    // have been left there earlier.
    defaultColors[9] = 7;
    shelltest::ControlHost host;
    EXPECT_EQ(defaultColors[0].load(), 0x0000FF);
    EXPECT_EQ(defaultColors[8].load(), 0xB01175);
    EXPECT_EQ(defaultColors[9].load(), 0x00FF00);
    // Asserted, not just expected, because the next line goes through the pointer.
    ASSERT_NE(theControl.load(), nullptr);
    EXPECT_EQ(theControl.load()->window(), host.window);
    EXPECT_EQ(controlWindow(), host.window);
    // Closing the host clears both the control pointer and the window handle, so code that runs
    // after the window's end has to expect null and 0.
    host.close();
    EXPECT_EQ(theControl.load(), nullptr);
    EXPECT_EQ(controlWindow(), 0u);
}

TEST(ControlWindow, DestroyingTheWindowClosesTheLog)
{
    shelltest::ScratchDir dir;
    shelltest::ControlHost host;
    // Asserted so that the check after closing means something: a log that never opened would also
    // read as closed.
    ASSERT_TRUE(initLogFile(dir.file("control.log")));
    host.close();
    EXPECT_FALSE(logIsOpen());
}

TEST(ControlWindow, SetCursorIsAnsweredAtOnce)
{
    shelltest::ControlHost host;
    // An answer of 1 tells the system that the message was handled, which keeps it from putting
    // its own cursor back.
    EXPECT_EQ(win::SendMessage(host.window, win::WM_SETCURSOR, 0, 0), 1);
}

// One unreadable file gives a message box naming it, while six dropped together give none, so a
// large drop doesn't bury the user in boxes.
TEST(ControlWindow, OnlyAFewUnreadableDropsAreReported)
{
    shelltest::ControlHost host;
    DropFiles one{{"/nowhere/track.xyz"}};
    // The message carries a bare pointer to a local object. That works because SendMessage returns
    // only after the message has been handled.
    win::SendMessage(host.window, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&one), 0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Error reading \"/nowhere/track.xyz\".");
    EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_ICONERROR));

    DropFiles six;
    for (int i = 0; i < 6; ++i)
        six.paths.push_back("/nowhere/" + std::to_string(i) + ".xyz");
    win::SendMessage(host.window, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&six), 0);
    // The count is still 1, the box from the single file above.
    EXPECT_EQ(host.site.boxes.size(), 1u);
}

TEST(ControlWindow, ADroppedFileCutShortIsListedWithItsWarning)
{
    shelltest::ControlHost host;
    const std::string path = testing_support::sourcePath("tests/terrakit/control/data/cut-short.gpx");
    DropFiles one{{path}};
    win::SendMessage(host.window, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&one), 0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    // rfind with a start position of 0 can match only at the beginning, so this is a test for a
    // prefix: the wording after <trkpt> is left open.
    EXPECT_EQ(host.site.boxes[0].text.rfind("\"" + path + "\" was not read whole: the file ends inside <trkpt>", 0), 0u)
        << host.site.boxes[0].text;
    EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_ICONWARNING));
    // A file cut short is a warning, not a failure: what could be read stays as a layer. The test
    // removes it again because the layer list is global.
    EXPECT_GE(findLayerByPath(path.c_str()), 0);
    removeLayer(path);
}

// Of the three addresses tried, only the https one is let through; file and ftp are refused before
// they reach the site, whose list ends with a single entry. Closing the host then makes
// hostServices null.
TEST(ControlWindow, TheEngineReachesTheHostThroughItsSite)
{
    shelltest::ControlHost host;
    EXPECT_FALSE(hostOpenUrl("file:///etc/passwd"));
    EXPECT_TRUE(hostOpenUrl("https://example.org/map"));
    ASSERT_NE(hostServices(), nullptr);
    EXPECT_FALSE(hostServices()->openUrl("ftp://example.org"));
    hostServices()->setFocus();
    hostServices()->setCursor(11);
    int width = 0, height = 0;
    EXPECT_TRUE(hostServices()->clientRect(width, height));
    EXPECT_EQ(host.site.urls, std::vector<std::string>{"https://example.org/map"});
    EXPECT_EQ(host.site.focusCount, 1);
    EXPECT_EQ(host.site.cursors, std::vector<int>{11});
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    host.close();
    EXPECT_EQ(hostServices(), nullptr);
}

TEST(ControlWindow, NavigationKeysAreKeptFromTheHostsDialog)
{
    shelltest::ControlHost host;
    auto* control = theControl.load();
    // Both key-down and key-up of a navigation key are kept. For WM_CHAR the same number 37 is a
    // character code, not a key, so that message is passed on.
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYDOWN, 37, 1));
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYUP, 34, 1));
    EXPECT_FALSE(control->PreTranslateMessage(win::WM_KEYDOWN, 36, 1)); // Home
    EXPECT_FALSE(control->PreTranslateMessage(win::WM_CHAR, 37, 1));
}

TEST(ControlWindow, WheelAndZoomKeysZoomTheMap)
{
    shelltest::ControlHost host;
    resetViewState();
    resetInteraction();
    view.UTMzoom = 100;
    // The wheel's travel sits in the high 16 bits of the parameter, and 120 is one notch. A
    // positive value zooms in, which makes the zoom smaller, since it is in metres per pixel.
    const win::WPARAM oneNotchForward = static_cast<win::WPARAM>(120) << 16;
    win::SendMessage(host.window, win::WM_MOUSEWHEEL, oneNotchForward, 0);
    EXPECT_LT(view.UTMzoom, 100);

    auto* control = theControl.load();
    const double zoom = view.UTMzoom;
    // Page Up is kept from the dialog in both calls, but it changes the zoom only once zoomInKey
    // names it.
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYDOWN, 33, 1)); // Page Up
    EXPECT_DOUBLE_EQ(view.UTMzoom, zoom) << "not a zoom key until the host makes it one";
    interaction.zoomInKey = 33;
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYDOWN, 33, 1));
    EXPECT_LT(view.UTMzoom, zoom);
    // The key binding is global and would otherwise still hold in the tests that follow.
    resetInteraction();
}

#ifdef MW_TEST_HOOKS
// Plants a fault in the size handler by name, sends a size message that runs it, and looks for
// that name in the log. The engine is marked ready beforehand and unmarked afterwards.
TEST(ControlWindow, AFaultWhileResizingIsReportedUnderTheSizeHandler)
{
    fault::installThreadTranslator(); // as initialize does on the UI thread
    shelltest::ScratchDir dir;
    const std::string log = dir.file("Mapwright.log");
    ASSERT_TRUE(initLogFile(log));
    shelltest::ControlHost host;
    paintState.engineReady = true;
    injectFaultIn("CTerrakitCtrl::OnSize");
    // The size is packed into the last argument, height 240 in the high 16 bits and width 320 in
    // the low ones.
    win::SendMessage(host.window, win::WM_SIZE, 0, (240 << 16) | 320);
    paintState.engineReady = false;
    // The log is closed before it is read back, so that everything written is in the file.
    closeLogFile();
    EXPECT_NE(shelltest::readFile(log).find("CTerrakitCtrl::OnSize"), std::string::npos);
}
#endif
TEST(ControlWindow, CursorsAskedOffTheUiThreadReachTheHostOnItWithTheLatestOnly)
{
    shelltest::ControlHost host;
    std::thread worker([] {
        hostServices()->setCursor(5);
        hostServices()->setCursor(7);
    });
    // Both requests have been made once the worker is joined, yet the site has seen nothing.
    // Pumping then delivers 7 alone; the 5 was replaced. A cursor set on this thread, the 3 below,
    // arrives at once without pumping.
    worker.join();
    EXPECT_TRUE(host.site.cursors.empty());
    win::PumpMessages();
    EXPECT_EQ(host.site.cursors, std::vector<int>{7});
    hostServices()->setCursor(3);
    EXPECT_EQ(host.site.cursors, (std::vector<int>{7, 3}));
}

// When the window paints: posted redraws against the time of the last paint and the view mode,
// and the host's paint while an export owns the device.
class NullDc : public com::DeviceContext {
public:
    // The drawing calls do nothing because the tests using this class count frames at the sink and
    // don't look at the device context.
    void fillRect(const com::Rect&, uint32_t) override { }
    void ellipse(const com::Rect&) override { }
    void textOut(int, int, const std::string&) override { }
};

class ControlPaint : public terrakit::testing::MapEngineTest {
protected:
    // Calls the message handler directly instead of posting, so one call is exactly one message.
    // The last argument, 1, marks the redraw as stamped; the test of unstamped ones passes 0.
    void redraw() { handleWorkerMessage(WM_REDRAW, 0, 1); }
};

TEST_F(ControlPaint, PostedRedrawsInTheMapArePaintedAtMostOncePer25Ms)
{
    struct Step {
        uint64_t after; // milliseconds since the previous message
        bool painted;
    };
    // Time is counted from the last painted frame, not the last message. After the paint at 0,
    // messages at 10 and 25 ms are dropped and the one at 26 is painted, so exactly 25 ms is still
    // too soon. The final step comes 26 ms after that paint and is painted too.
    const Step steps[] = {{0, true}, {10, false}, {15, false}, {1, true}, {26, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.after);
        // Moves the fixture's clock by hand, so the limits are tested to the millisecond without
        // waiting.
        now += step.after;
        int before = sink.presents;
        redraw();
        EXPECT_EQ(sink.presents - before, step.painted ? 1 : 0);
    }
}

// The simulation's frames come unstamped, one every 20 ms or faster: they too are limited.
TEST_F(ControlPaint, UnstampedRedrawsAreLimitedToOnePer25MsToo)
{
    struct Step {
        uint64_t after;
        bool painted;
    };
    // The same limit of 25 ms: skipped at 20 and 25 ms after the first paint, painted at 26, then
    // skipped at 20 and painted at 26 after that one. Skipped messages don't start the count
    // again.
    const Step steps[] = {{0, true}, {20, false}, {5, false}, {1, true}, {20, false}, {6, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.after);
        now += step.after;
        int before = sink.presents;
        handleWorkerMessage(WM_REDRAW, 0, 0);
        EXPECT_EQ(sink.presents - before, step.painted ? 1 : 0);
    }
}

TEST_F(ControlPaint, APostedRedrawShowsOnlyTheProgressScreenWhileThe3dModelIsBuilt)
{
    view.viewMode = ViewMode::Building3d;
    // Set as if a progress step had just posted this redraw. The handler must clear it, or later
    // steps would take a redraw to be waiting still.
    gen3dRedrawPosted = true;
    redraw();
    EXPECT_EQ(sink.presents, 1);
    EXPECT_FALSE(gen3dRedrawPosted) << "the next progress step may post again";
    // The progress screen's black ground, not the white of a map frame.
    EXPECT_EQ(sink.pixel(sink.frameWidth - 1, 0), 0xFF000000u);
}

TEST_F(ControlPaint, TheHostsPaintDrawsNothingWhileAnExportRuns)
{
    shelltest::ControlHost control;
    setFrameSink(&sink);
    paintState.engineReady = true;
    NullDc dc;
    // The paint with the export on comes first and must present nothing. The second differs only
    // in that flag, which shows that the flag alone held the frame back.
    for (bool exportRuns : {true, false}) {
        SCOPED_TRACE(exportRuns);
        paintState.exporting = exportRuns;
        int before = sink.presents;
        control.control->draw(dc, com::Rect{0, 0, 320, 240});
        EXPECT_EQ(sink.presents - before, exportRuns ? 0 : 1);
    }
    paintState.exporting = false;
    control.close();
}

// Painting, loading, saving and events from several threads at once. The ThreadSanitizer build
// runs it to find state touched outside its lock; every build checks that all ends consistent.
TEST_F(ControlPaint, PaintingLoadingSavingAndEventsFromSeveralThreadsAtOnce)
{
    constexpr int kRounds = 20, kEvents = 200;
    shelltest::ControlHost control;
    setFrameSink(&sink);
    paintState.engineReady = true;
    const std::string source = dir.file("ride.gpx"), copy = dir.file("copy.gpx");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a thread can load it.
    std::ofstream(source) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<gpx version=\"1.1\" creator=\"test\"><trk><name>Ride</name><trkseg>"
                             "<trkpt lat=\"32.18\" lon=\"-110.95\"><ele>800</ele></trkpt>"
                             "<trkpt lat=\"32.19\" lon=\"-110.94\"><ele>810</ele></trkpt>"
                             "</trkseg></trk></gpx>\n";
    std::vector<std::thread> threads;
    for (int painter = 0; painter < 2; ++painter)
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i)
                Paint(1);
        });
    threads.emplace_back([] {
        for (int i = 0; i < kRounds; ++i)
            updateShadeScale();
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            AddLayer(source, false, false, true);
            removeLayer(source);
        }
    });
    // Races with the loading thread on purpose: the source layer may or may not be there at the
    // moment of saving, so the result of the call is not checked.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            writeLayerFile(source, copy);
    });
    threads.emplace_back([] {
        for (int i = 0; i < kEvents; ++i)
            raise(EventId::updateStatusBar, std::string("step ") + std::to_string(i));
    });
    for (std::thread& t : threads)
        t.join();
    // Events raised on other threads wait for this thread's message loop. Pumping after every
    // thread is joined means that all 200 have been raised by then.
    win::PumpMessages();
    int statusTexts = 0;
    // Loading and removing layers may fire events of their own, so only the status texts are
    // counted.
    for (const auto& f : control.sink.take())
        statusTexts += f.id == static_cast<int>(EventId::updateStatusBar);
    // Unlike cursor requests, where the latest replaces the others, every event must arrive.
    EXPECT_EQ(statusTexts, kEvents);
    // A save-as that came between a load and its unload renamed that layer to the copy, which
    // the unload of the source then did not find.
    removeLayer(copy);
    {
        EngineGuard lock(sceneLock);
        EXPECT_TRUE(layers.empty());
    }
    control.close();
}

} // namespace
