// What the mouse, the keys and the wheel of a user raise on the controls, sent as the platform
// sends them: a picture box measures in twips unless told otherwise, every control hears the
// pointer move with no button held, and a scroll bar or slider scrolls while its thumb is dragged
// and changes once when it is let go, or at once for any other way of moving it.
#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;
using testinput::centreOf;
using testinput::click;
using testinput::doublePress;
using testinput::dragBy;
using testinput::grooveOf;
using testinput::pointerTo;
using testinput::thumbOf;
using testinput::wheel;

class PointerForm : public Form {
public:
    PointerForm() : Form("frmPointer")
    {
        ScaleMode(vbPixels);
        Move(0, 0, 9000, 6000);
        picDefault.Move(10, 10, 120, 80);
        fraBox.Move(150, 10, 120, 80);
        fraBox.Caption("Box");
        cmdGo.Move(10, 110, 100, 30);
        cmdGo.Caption("Go");
        lblName.Move(150, 110, 120, 20);
        lblName.Caption("Name");
        sldZoom.Move(10, 160, 260, 40);
        sldZoom.Max(100);
        hsbZoom.Move(10, 220, 260, 18);
        hsbZoom.Max(100);
        hsbZoom.LargeChange(10);
        chkKeep.Move(300, 10, 120, 24);
        chkKeep.Caption("Keep");
        optNear.Move(300, 50, 120, 24);
        optNear.Caption("Near");
        optFar.Move(300, 80, 120, 24);
        optFar.Caption("Far");
        tabPages.Move(300, 110, 200, 30);
        for (const char* page : {"Map", "Files", "Units"})
            tabPages.AddTab(0, page, page);
    }
    PictureBox picDefault{this, "picDefault"};
    Frame fraBox{this, "fraBox"};
    CommandButton cmdGo{this, "cmdGo"};
    Label lblName{this, "lblName"};
    Slider sldZoom{this, "sldZoom"};
    HScrollBar hsbZoom{this, "hsbZoom"};
    CheckBox chkKeep{this, "chkKeep"};
    OptionButton optNear{this, "optNear"};
    OptionButton optFar{this, "optFar"};
    TabStrip tabPages{this, "tabPages"};
};
inline DefaultInstance<PointerForm> frmPointer;

class PointerEvents : public FormsTest {
protected:
    PointerForm& shown()
    {
        PointerForm& form = *frmPointer;
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.window()));
        return form;
    }
};

TEST_F(PointerEvents, ADefaultPictureBoxMeasuresThePointerInTwips)
{
    PointerForm& form = shown();
    EXPECT_EQ(form.picDefault.ScaleMode(), vbTwips);
    std::vector<std::pair<float, float>> pressed;
    form.picDefault.MouseDown = [&](int, int, float X, float Y) { pressed.emplace_back(X, Y); };
    click(form.picDefault, {20, 10});
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_FLOAT_EQ(pressed[0].first, 20 * Screen.TwipsPerPixelX());
    EXPECT_FLOAT_EQ(pressed[0].second, 10 * Screen.TwipsPerPixelY());
    EXPECT_FLOAT_EQ(form.picDefault.ScaleWidth(), 120 * Screen.TwipsPerPixelX());
}

TEST_F(PointerEvents, EveryControlHearsThePointerMoveWithNoButtonHeld)
{
    PointerForm& form = shown();
    for (Control* control : std::initializer_list<Control*>{
             &form.picDefault, &form.fraBox, &form.cmdGo, &form.lblName, &form.sldZoom, &form.hsbZoom}) {
        SCOPED_TRACE(control->Name());
        std::vector<int> buttons;
        control->MouseMove = [&](int Button, int, float, float) { buttons.push_back(Button); };
        pointerTo(*control, {3, 3});
        pointerTo(*control, {5, 4});
        EXPECT_EQ(buttons, (std::vector<int>{0, 0}));
        control->MouseMove = nullptr;
    }
}

// What a range control raised, in order: "scroll" for each Scroll, "change:<value>" for a Change.
std::vector<std::string>& watchRange(RangeControl& range, std::vector<std::string>& seen)
{
    range.Scroll = [&seen] { seen.push_back("scroll"); };
    range.Change = [&seen, &range] { seen.push_back("change:" + std::to_string(range.Value())); };
    return seen;
}

void expectScrollsThenOneChange(const std::vector<std::string>& seen, int settled)
{
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "scroll"), static_cast<long>(seen.size()) - 1)
        << "each step of the drag scrolls";
    EXPECT_EQ(seen.back(), "change:" + std::to_string(settled)) << "one change, when the thumb is let go";
}

TEST_F(PointerEvents, AScrollBarScrollsWhileDraggedAndChangesOnceWhenLetGo)
{
    PointerForm& form = shown();
    std::vector<std::string> seen;
    watchRange(form.hsbZoom, seen);
    auto* bar = static_cast<QScrollBar*>(form.hsbZoom.widget());
    dragBy(bar, thumbOf(bar), {80, 0}, 4);
    EXPECT_GT(form.hsbZoom.Value(), 0);
    expectScrollsThenOneChange(seen, form.hsbZoom.Value());
}

TEST_F(PointerEvents, ASliderScrollsWhileDraggedAndChangesOnceWhenLetGo)
{
    PointerForm& form = shown();
    std::vector<std::string> seen;
    watchRange(form.sldZoom, seen);
    dragBy(form.sldZoom.slider(), thumbOf(form.sldZoom.slider()), {80, 0}, 4);
    EXPECT_GT(form.sldZoom.Value(), 0);
    expectScrollsThenOneChange(seen, form.sldZoom.Value());
}

// Every way but a drag moves the value at once, a click on the track too: one Change and no
// Scroll.
TEST_F(PointerEvents, ArrowsTrackKeysAndTheWheelChangeARangeOnceAndNeverScroll)
{
    PointerForm& form = shown();
    const struct {
        const char* how;
        bool key;
        std::function<void(QAbstractSlider*)> move;
    } moves[] = {
        {"Right", true, [](QAbstractSlider* r) { QTest::keyClick(r, Qt::Key_Right); }},
        {"End", true, [](QAbstractSlider* r) { QTest::keyClick(r, Qt::Key_End); }},
        {"Home", true, [](QAbstractSlider* r) { QTest::keyClick(r, Qt::Key_Home); }},
        {"Page Up", true, [](QAbstractSlider* r) { QTest::keyClick(r, Qt::Key_PageUp); }},
        {"a click right of the thumb", false,
            [](QAbstractSlider* r) {
                click(r, {r->width() - 30, r->height() / 2});
            }},
        {"a click near the far end", false,
            [](QAbstractSlider* r) {
                click(r, {r->width() - 3, r->height() / 2});
            }},
        {"the wheel", false, [](QAbstractSlider* r) { wheel(r, -1, r->rect().center()); }},
        {"a click left of the thumb", false,
            [](QAbstractSlider* r) {
                click(r, {12, r->height() - 3});
            }},
    };
    for (RangeControl* range : std::initializer_list<RangeControl*>{&form.hsbZoom, &form.sldZoom}) {
        auto* widget = static_cast<QAbstractSlider*>(range->widget());
        for (const auto& move : moves) {
            // A scroll bar never takes the focus, so no key of the user reaches it.
            if (move.key && range == &form.hsbZoom) {
                EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
                continue;
            }
            SCOPED_TRACE(range->Name() + std::string(": ") + move.how);
            const int before = range->Value();
            std::vector<std::string> seen;
            watchRange(*range, seen);
            move.move(widget);
            EXPECT_NE(range->Value(), before);
            EXPECT_EQ(seen, (std::vector<std::string>{"change:" + std::to_string(range->Value())}));
        }
        range->Scroll = nullptr;
        range->Change = nullptr;
    }
}

// A quick click beside a slider's thumb moves it one page, wherever across the slider it lands (on
// the groove or beside it), and nothing moves it after the button is let go: not when the hand
// lets go while the Change handler still runs and pumps messages (a preview drawn, a message box),
// which once left the held press paging on by itself.
TEST_F(PointerEvents, AQuickClickBesideASlidersThumbMovesItOnePage)
{
    PointerForm& form = shown();
    QSlider* slider = form.sldZoom.slider();
    // Longer than a held press waits before it pages again.
    constexpr int kLongerThanTheRepeatDelayMs = 1000;
    const QRect groove = grooveOf(slider);
    const QPoint onTheGroove(groove.right() - 10, groove.center().y());
    const QPoint belowTheGroove(slider->width() - 10, slider->height() - 3);
    const struct {
        const char* where;
        QPoint at;
        bool letGoInTheHandler;
    } clicks[] = {
        {"on the groove", onTheGroove, false},
        {"below the groove", belowTheGroove, false},
        {"on the groove, let go while the handler runs", onTheGroove, true},
        {"below the groove, let go while the handler runs", belowTheGroove, true},
    };
    std::vector<std::string> seen;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        form.sldZoom.Value(0);
        seen.clear();
        watchRange(form.sldZoom, seen);
        if (c.letGoInTheHandler) {
            form.sldZoom.Change = [&] {
                seen.push_back("change:" + std::to_string(form.sldZoom.Value()));
                if (seen.size() == 1)
                    testinput::release(slider, c.at);
                DoEvents();
            };
            testinput::press(slider, c.at);
            pumpFor(kLongerThanTheRepeatDelayMs);
        } else {
            click(slider, c.at);
        }
        EXPECT_EQ(form.sldZoom.Value(), slider->pageStep());
        EXPECT_EQ(seen, (std::vector<std::string>{"change:" + std::to_string(slider->pageStep())}));
    }
    form.sldZoom.Change = nullptr;
    form.sldZoom.Scroll = nullptr;
}

// The wheel turns a slider only once the user works it (it has the focus), and never turns a tab
// strip's pages: a notch that passes over them on its way elsewhere changes no setting.
TEST_F(PointerEvents, TheWheelPassingOverASliderOrATabStripChangesNothing)
{
    PointerForm& form = shown();
    std::vector<std::string> seen;
    watchRange(form.sldZoom, seen);
    form.tabPages.Click = [&] { seen.push_back("tab:" + form.tabPages.SelectedItem()->Key()); };
    form.sldZoom.Value(50);
    seen.clear();
    form.chkKeep.SetFocus();
    for (Control* control : std::initializer_list<Control*>{&form.sldZoom, &form.tabPages}) {
        wheel(*control, 1, centreOf(control->widget()));
        wheel(*control, -1, centreOf(control->widget()));
    }
    EXPECT_EQ(form.sldZoom.Value(), 50);
    EXPECT_EQ(form.tabPages.SelectedItem()->Key(), "Map");
    EXPECT_TRUE(seen.empty()) << seen.front();
    form.sldZoom.SetFocus();
    wheel(form.sldZoom, -1, centreOf(form.sldZoom.widget()));
    EXPECT_EQ(seen, (std::vector<std::string>{"change:" + std::to_string(form.sldZoom.Value())}));
    EXPECT_NE(form.sldZoom.Value(), 50) << "the slider the user works turns with the wheel";
    form.sldZoom.Change = nullptr;
    form.sldZoom.Scroll = nullptr;
    form.tabPages.Click = nullptr;
}

TEST_F(PointerEvents, ACheckBoxTurnsAtEachPressOfADoublePressAndAtSpace)
{
    PointerForm& form = shown();
    std::vector<int> clicks;
    form.chkKeep.Click = [&] { clicks.push_back(form.chkKeep.Value()); };
    doublePress(form.chkKeep, {6, 12});
    EXPECT_EQ(clicks, (std::vector<int>{vbChecked, vbUnchecked}));
    form.chkKeep.SetFocus();
    QTest::keyClick(form.chkKeep.widget(), Qt::Key_Space);
    EXPECT_EQ(clicks.back(), vbChecked);
    form.chkKeep.Click = nullptr;
}

TEST_F(PointerEvents, AnArrowKeyChoosesTheNextOptionOfItsContainer)
{
    PointerForm& form = shown();
    std::vector<std::string> clicks;
    form.optNear.Click = [&] { clicks.push_back("near"); };
    form.optFar.Click = [&] { clicks.push_back("far"); };
    click(form.optNear, {6, 12});
    form.optNear.SetFocus();
    QTest::keyClick(form.optNear.widget(), Qt::Key_Down);
    EXPECT_EQ(clicks, (std::vector<std::string>{"near", "far"}));
    EXPECT_TRUE(form.optFar.Value());
    EXPECT_FALSE(form.optNear.Value());
    form.optNear.Click = form.optFar.Click = nullptr;
}

} // namespace
} // namespace forms_test
