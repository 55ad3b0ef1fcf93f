// What windows need of a form beyond its controls' own properties: Default and Cancel buttons,
// control-array elements loaded at run time, controls found by name, the icon and the pointer.
#include <QPushButton>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using FormExtras = SampleFormTest;

// The clicks among the noted events (the text box notes its keys too).
std::vector<std::string> clicksNoted()
{
    // The order of the log is kept. "cancel" is matched by itself because that note does not
    // contain "Click".
    std::vector<std::string> clicks;
    for (const std::string& e : events())
        if (e.find("Click") != std::string::npos || e == "cancel")
            clicks.push_back(e);
    return clicks;
}

TEST_F(FormExtras, EnterClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    SampleForm& form = *frmSample;
    // Element 2 gets a handler of its own, so a click on it is told apart from the clicks the
    // other buttons note.
    form.cmdP(2).Click = [] { note("cancel"); };
    form.cmdOK.Default(true);
    form.cmdP(2).Cancel(true);
    form.Show();
    // Keyboard focus takes effect only in an active window, so this wait comes before SetFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    form.txtName.SetFocus();
    events().clear();

    // The keys go to the text box and not to a button, so the clicks can come only from the form
    // passing them on.
    QTest::keyClick(form.txtName.widget(), Qt::Key_Return);
    QTest::keyClick(form.txtName.widget(), Qt::Key_Escape);
    EXPECT_EQ(clicksNoted(), std::vector<std::string>({"cmdOK_Click", "cancel"}));

    // Another default button takes the keys over; a disabled one ignores them.
    form.cmdP(0).Default(true);
    // A form has one default button at most: setting it on cmdP(0) cleared it on cmdOK.
    EXPECT_FALSE(form.cmdOK.Default());
    // The disabled button remains the default, so Return does not fall back to cmdOK.
    form.cmdP(0).Enabled(false);
    events().clear();
    QTest::keyClick(form.txtName.widget(), Qt::Key_Return);
    EXPECT_TRUE(clicksNoted().empty());
    // Giving up the default does not hand it back to cmdOK either, as the empty list below shows.
    form.cmdP(0).Default(false);
    QTest::keyClick(form.txtName.widget(), Qt::Key_Return);
    EXPECT_TRUE(clicksNoted().empty()) << "no default button, no click";
}

TEST_F(FormExtras, ControlArrayElementsLoadAtRunTimeWithTheArraysHandlers)
{
    SampleForm& form = *frmSample;
    // Element 0 is placed first because the loaded element is expected to start with its position
    // and width.
    form.cmdP(0).Move(100, 200, 1200, 400);
    CommandButton& added = form.cmdP.Load(5);
    EXPECT_EQ(added.Index(), 5);
    EXPECT_FALSE(added.Visible()) << "a loaded element starts hidden";
    EXPECT_FLOAT_EQ(added.Left(), form.cmdP(0).Left());
    EXPECT_FLOAT_EQ(added.Width(), form.cmdP(0).Width());
    EXPECT_EQ(form.cmdP.UBound(), 5);
    // Setting Value to true clicks the button from code. The array's handler runs before the call
    // returns, with index 5, although the element is still hidden.
    added.Value(true);
    EXPECT_EQ(events().back(), "cmdP_Click:5");
    EXPECT_EQ(form.ControlByName("cmdP", 5), &added);

    try {
        form.cmdP.Load(5);
        // ADD_FAILURE records the failure and lets the test go on, where FAIL would leave the
        // function.
        ADD_FAILURE() << "an index loaded twice";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 360);
    }
    // The element leaves both the array and the lookup by name, so the reference added is not used
    // from here on.
    form.cmdP.Unload(5);
    EXPECT_FALSE(form.cmdP.exists(5));
    EXPECT_EQ(form.ControlByName("cmdP", 5), nullptr);
    // Menu arrays follow the same rule: the new item calls the array's handler with its own index,
    // here 8.
    Menu& shade = form.mnuShade.Load(8);
    shade.Caption("Shade 8");
    shade.action()->trigger();
    EXPECT_EQ(events().back(), "mnuShade_Click:8");
}

TEST_F(FormExtras, ControlsAreFoundByNameInTheirOwnInstance)
{
    // Two forms share one name on purpose. Comparing addresses shows that each lookup stays within
    // its own form instead of returning the first match.
    auto* first = NewForm<ToolForm>("frmTool");
    auto* second = NewForm<ToolForm>("frmTool");
    EXPECT_EQ(first->ControlByName("cmdClose"), &first->cmdClose);
    EXPECT_EQ(second->ControlByName("cmdClose"), &second->cmdClose);
    // Asking for an index on a single control gives null, not the control; an unknown name gives
    // null and raises no error.
    EXPECT_EQ(first->ControlByName("cmdClose", 0), nullptr) << "not an array";
    EXPECT_EQ(first->ControlByName("nothing"), nullptr);
}

TEST_F(FormExtras, IconAndPointerBelongToTheForm)
{
    SampleForm& form = *frmSample;
    QPixmap icon(16, 16);
    // A new QPixmap has undefined contents until it is filled.
    icon.fill(Qt::green);
    form.Icon(icon);
    EXPECT_FALSE(form.window()->windowIcon().isNull());
    form.MousePointer(vbHourglass);
    EXPECT_EQ(form.window()->cursor().shape(), Qt::WaitCursor);
    // A control's pointer is separate from the form's: the text box shows the I-beam while its
    // window has the hourglass.
    form.txtName.MousePointer(vbIbeam);
    EXPECT_EQ(form.txtName.widget()->cursor().shape(), Qt::IBeamCursor);
    form.MousePointer(vbDefault);
    EXPECT_EQ(form.MousePointer(), vbDefault);
    EXPECT_EQ(form.window()->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
} // namespace forms_test
