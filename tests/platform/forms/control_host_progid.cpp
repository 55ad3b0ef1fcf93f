// A form hosting the engine's map control the way the program does: the control is created by
// its ProgID from the registered library, the host forwards the window's size and mouse to the
// control's window, shows what the control draws and presents, and runs the form's handler for
// an event the control fires. Built like the program: the platform layers and Qt, never the
// engine, which is loaded from the library.
#include <QImage>
#include <QMimeData>
#include <QWheelEvent>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/forms.h"

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/host_recorders.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

constexpr const char* kMapControlProgId = "TERRAKIT.TerrakitCtrl.1";
// The layer-update event's dispatch identifier in the control's event map.
constexpr com::DISPID kLayerUpdated = 3;

com::HRESULT callServerEntry(const char* name)
{
    auto entry = reinterpret_cast<com::DllRegisterServerProc>(com::loadServerSymbol(MW_TERRAKIT_LIBRARY, name));
    return entry ? entry() : com::E_FAIL;
}

class MapHostForm : public forms::Form {
public:
    MapHostForm() : Form("frmMapHost")
    {
        Move(0, 0, 8000, 6000);
        ctlMap.Move(0, 0, 4800, 3600);
    }
    forms::ControlHost ctlMap{this, "ctlMap"};
};

struct SentMessage {
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

class ControlHostByProgId : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        ASSERT_EQ(callServerEntry("DllRegisterServer"), com::S_OK);
        form = forms::NewForm<MapHostForm>();
        form->ctlMap.MessageTap = [this](win::UINT m, win::WPARAM w, win::LPARAM l) { sent.push_back({m, w, l}); };
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->window()));
        ASSERT_EQ(form->ctlMap.CreateControl(kMapControlProgId), com::S_OK);
        ASSERT_NE(form->ctlMap.controlWindow(), 0u);
    }
    void TearDown() override
    {
        form->ctlMap.DestroyControl();
        FormsTest::TearDown();
        EXPECT_EQ(callServerEntry("DllUnregisterServer"), com::S_OK);
        unsetenv("XDG_DATA_HOME");
    }

    const SentMessage* lastSent(win::UINT message) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }

    testing_support::TempDir data;
    MapHostForm* form = nullptr;
    std::vector<SentMessage> sent;
};

TEST_F(ControlHostByProgId, AResizeReachesTheControlsWindow)
{
    form->ctlMap.Move(0, 0, 6000, 4500);
    const SentMessage* size = lastSent(win::WM_SIZE);
    ASSERT_NE(size, nullptr);
    QWidget* widget = form->ctlMap.widget();
    EXPECT_EQ(size->lParam & 0xFFFF, widget->width());
    EXPECT_EQ((size->lParam >> 16) & 0xFFFF, widget->height());
    EXPECT_EQ(widget->width(), 400);
    EXPECT_TRUE(win::IsWindow(form->ctlMap.controlWindow())) << "sent to the control's live window";
}

// A form that lays the control out before it is first shown (as the program's main window does
// while it loads) tells the control's window each new size at once, not at the showing.
TEST_F(ControlHostByProgId, AResizeBeforeTheFormIsShownReachesTheControlsWindowAtOnce)
{
    MapHostForm* hidden = forms::NewForm<MapHostForm>();
    std::vector<SentMessage> hiddenSent;
    hidden->ctlMap.MessageTap = [&](win::UINT m, win::WPARAM w, win::LPARAM l) { hiddenSent.push_back({m, w, l}); };
    ASSERT_EQ(hidden->ctlMap.CreateControl(kMapControlProgId), com::S_OK);
    ASSERT_FALSE(hidden->ctlMap.widget()->isVisible());
    hidden->ctlMap.Move(0, 0, 7500, 5250);
    auto lastSize = [&] {
        for (auto it = hiddenSent.rbegin(); it != hiddenSent.rend(); ++it)
            if (it->message == win::WM_SIZE)
                return std::pair<long, long>{it->lParam & 0xFFFF, (it->lParam >> 16) & 0xFFFF};
        return std::pair<long, long>{-1, -1};
    };
    EXPECT_EQ(lastSize(), (std::pair<long, long>{500, 350}));
    hidden->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hidden->window()));
    EXPECT_EQ(lastSize(), (std::pair<long, long>{500, 350})) << "shown at the size it was told";
    hidden->ctlMap.DestroyControl();
    forms::Unload(*hidden);
}

TEST_F(ControlHostByProgId, WhatTheControlDrawsAndPresentsShowsInTheWidget)
{
    QWidget* widget = form->ctlMap.widget();
    // Before its engine runs, the control draws a white area with an outline ellipse.
    QImage drawn = widget->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(widget->width() / 2, widget->height() / 4), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(widget->width() / 2, widget->height() - 1), QColor(Qt::black)) << "the ellipse's bottom";

    // A presented frame replaces it.
    const int w = 64, h = 32;
    std::vector<uint32_t> frame(static_cast<size_t>(w * h), 0xFF0000FFu);
    frame[static_cast<size_t>(5 * w + 7)] = 0xFF00FF00u;
    form->ctlMap.ShowFrame(frame.data(), w, h, w * 4);
    QImage shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixelColor(7, 5), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(0, 0, 255));
}

// The host starts the engine as the program does; the map it paints reaches the widget through
// the site, without the test handing over any frame.
TEST_F(ControlHostByProgId, TheStartedEnginesFramesShowInTheWidget)
{
    auto text = [](const std::string& value) { return com::Variant::fromBstr(com::SysAllocString(value)); };
    auto invoke = [&](const char* member, std::vector<com::Variant> args) {
        com::Variant answer;
        EXPECT_EQ(form->ctlMap.Invoke(member, args, &answer), com::S_OK) << member;
        for (com::Variant& a : args)
            com::VariantClear(a);
        const int16_t result = answer.i2;
        com::VariantClear(answer);
        return result;
    };
    std::filesystem::create_directory(data.file("maps"));
    ASSERT_EQ(invoke("initLogFile", {text(data.file("engine.log"))}), 0);
    ASSERT_EQ(invoke("initialize",
                  {com::Variant::fromI2(10), text(data.file("maps")), text(data.file("unused.log")),
                      text(data.file("dem/")), com::Variant::fromI4(16)}),
        2);

    form->ctlMap.Move(0, 0, 6000, 4500);
    QWidget* widget = form->ctlMap.widget();
    ASSERT_TRUE(pumpUntil([&] { return form->ctlMap.Frame().width() == widget->width(); }));
    EXPECT_EQ(form->ctlMap.Frame().height(), widget->height());
    // No tiles are stored, so the map is the plain background, not the waiting placeholder.
    QImage shown = widget->grab().toImage();
    EXPECT_NE(shown.pixelColor(widget->width() / 2, widget->height() - 1), QColor(Qt::black))
        << "the placeholder's ellipse is gone";
}

TEST_F(ControlHostByProgId, MouseAndKeysArriveAsWindowMessages)
{
    QWidget* widget = form->ctlMap.widget();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
    const SentMessage* down = lastSent(win::WM_LBUTTONDOWN);
    const SentMessage* up = lastSent(win::WM_LBUTTONUP);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->lParam, (40 << 16) | 30);
    EXPECT_EQ(down->wParam, 0x1u | 0x4u) << "left button with Shift";
    EXPECT_EQ(up->lParam, (40 << 16) | 30);
    EXPECT_TRUE(widget->hasFocus()) << "a click gives the map the focus";

    QWheelEvent wheel(QPointF(30, 40), widget->mapToGlobal(QPointF(30, 40)), {}, QPoint(0, -120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    const SentMessage* turned = lastSent(win::WM_MOUSEWHEEL);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(static_cast<int16_t>((turned->wParam >> 16) & 0xFFFF), -120) << "the wheel's delta in the high word";
    EXPECT_EQ(turned->wParam & 0xFFFF, 0x8u) << "with Ctrl";

    // The key sender delivers to the map whatever has the focus.
    form->SetFocus();
    forms::KeySender().SendKeys("g", true);
    const SentMessage* key = lastSent(win::WM_KEYDOWN);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->wParam, static_cast<win::WPARAM>('G'));
    EXPECT_NE(lastSent(win::WM_KEYUP), nullptr);
}

TEST_F(ControlHostByProgId, AnEventOfTheControlReachesTheFormsHandler)
{
    std::vector<std::string> updated;
    form->ctlMap.OnEvent(kLayerUpdated, [&](com::Variant* args, unsigned count) {
        ASSERT_GE(count, 1u);
        updated.emplace_back(com::variantText(args[0]));
    });
    const std::string path = data.file("fresh.gpx");
    com::Variant arg = com::Variant::fromBstr(com::SysAllocString(path));
    com::Variant answer;
    ASSERT_EQ(form->ctlMap.Invoke("newLayer", {arg}, &answer), com::S_OK);
    com::VariantClear(arg);
    com::VariantClear(answer);
    ASSERT_TRUE(pumpUntil([&] { return !updated.empty(); }));
    EXPECT_EQ(updated.front(), path);
}

TEST_F(ControlHostByProgId, DroppedFilesGoToTheControlsWindow)
{
    QWidget* widget = form->ctlMap.widget();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(data.file("a.gpx")))});
    auto dropOnce = [&] {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &drop);
    };
    // Until the engine runs, its window takes no files.
    dropOnce();
    EXPECT_EQ(lastSent(win::WM_DROPFILES), nullptr);

    win::DragAcceptFiles(form->ctlMap.controlWindow(), true);
    dropOnce();
    const SentMessage* dropped = lastSent(win::WM_DROPFILES);
    ASSERT_NE(dropped, nullptr);
    EXPECT_NE(dropped->wParam, 0u);
    // The control tried to load the file it was given and reported the failure in a box.
    EXPECT_FALSE(boxes->asked().empty());
}

} // namespace
} // namespace forms_test
