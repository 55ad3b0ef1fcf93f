#include <gtest/gtest.h>

#include "platform/fault/translator.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/guarded.h"
#include "terrakit/core/log.h"
#include "terrakit/model/records.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"

using namespace terrakit;

namespace {

class RecordingDc : public com::DeviceContext {
public:
    std::vector<std::string> calls;
    void fillRect(const com::Rect& r, uint32_t color) override
    {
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
    host.close();
    EXPECT_FALSE(paintState.engineReady);
}

TEST(ControlWindow, CreationSetsTheStartColoursAndTheControl)
{
    defaultColors[9] = 7;
    shelltest::ControlHost host;
    EXPECT_EQ(defaultColors[0].load(), 0x0000FF);
    EXPECT_EQ(defaultColors[8].load(), 0xB01175);
    EXPECT_EQ(defaultColors[9].load(), 0x00FF00);
    ASSERT_NE(theControl.load(), nullptr);
    EXPECT_EQ(theControl.load()->window(), host.window);
    EXPECT_EQ(controlWindow(), host.window);
    host.close();
    EXPECT_EQ(theControl.load(), nullptr);
    EXPECT_EQ(controlWindow(), 0u);
}

TEST(ControlWindow, DestroyingTheWindowClosesTheLog)
{
    shelltest::ScratchDir dir;
    shelltest::ControlHost host;
    ASSERT_TRUE(initLogFile(dir.file("control.log")));
    host.close();
    EXPECT_FALSE(logIsOpen());
}

TEST(ControlWindow, SetCursorIsAnsweredAtOnce)
{
    shelltest::ControlHost host;
    EXPECT_EQ(win::SendMessage(host.window, win::WM_SETCURSOR, 0, 0), 1);
}

TEST(ControlWindow, OnlyAFewUnreadableDropsAreReported)
{
    shelltest::ControlHost host;
    DropFiles one{{"/nowhere/track.xyz"}};
    win::SendMessage(host.window, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&one), 0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Error reading \"/nowhere/track.xyz\".");
    EXPECT_EQ(host.site.boxes[0].style, unsigned(MB_ICONERROR));

    DropFiles six;
    for (int i = 0; i < 6; ++i)
        six.paths.push_back("/nowhere/" + std::to_string(i) + ".xyz");
    win::SendMessage(host.window, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&six), 0);
    EXPECT_EQ(host.site.boxes.size(), 1u);
}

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
    const win::WPARAM oneNotchForward = static_cast<win::WPARAM>(120) << 16;
    win::SendMessage(host.window, win::WM_MOUSEWHEEL, oneNotchForward, 0);
    EXPECT_LT(view.UTMzoom, 100);

    auto* control = theControl.load();
    const double zoom = view.UTMzoom;
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYDOWN, 33, 1)); // Page Up
    EXPECT_DOUBLE_EQ(view.UTMzoom, zoom) << "not a zoom key until the host makes it one";
    interaction.zoomInKey = 33;
    EXPECT_TRUE(control->PreTranslateMessage(win::WM_KEYDOWN, 33, 1));
    EXPECT_LT(view.UTMzoom, zoom);
    resetInteraction();
}

#ifdef MW_TEST_HOOKS
TEST(ControlWindow, AFaultWhileResizingIsReportedUnderTheSizeHandler)
{
    fault::installThreadTranslator(); // as initialize does on the UI thread
    shelltest::ScratchDir dir;
    const std::string log = dir.file("Mapwright.log");
    ASSERT_TRUE(initLogFile(log));
    shelltest::ControlHost host;
    paintState.engineReady = true;
    injectFaultIn("CTerrakitCtrl::OnSize");
    win::SendMessage(host.window, win::WM_SIZE, 0, (240 << 16) | 320);
    paintState.engineReady = false;
    closeLogFile();
    EXPECT_NE(shelltest::readFile(log).find("CTerrakitCtrl::OnSize"), std::string::npos);
}
#endif

} // namespace
