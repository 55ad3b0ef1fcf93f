// KeyPreview: the form's key events run before the focused control's, with Windows
// virtual-key codes, the Shift mask, and KeyPress able to rewrite or drop the character.
#include <QGuiApplication>
#include <QLineEdit>
#include <functional>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

// Drives a sample form with simulated key strokes and compares the event log, or the state of the
// controls, with what is expected. The tests get the form from focusedForm(), which leaves the
// text box focused and the log empty, so what they read afterwards comes from their own keys.
// Handlers append strings such as "Form_KeyDown:65:0" to the shared events() list, whose order is
// the order of the calls. Some tests also install keyPressRule or keyDownRule, which receive the
// code by reference and so can change what the control is given.
class Keys : public SampleFormTest {
protected:
    // The order matters: the window must be active before the text box takes the focus, and the
    // log is cleared last so that entries from showing and focusing do not mix with those of the
    // keys under test.
    SampleForm& focusedForm()
    {
        SampleForm& form = *frmSample;
        form.KeyPreview(true);
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.window()));
        form.txtName.SetFocus();
        events().clear();
        return form;
    }
};

TEST_F(Keys, PreviewRunsFormHandlersBeforeTheControls)
{
    SampleForm& form = focusedForm();
    QTest::keyClick(form.txtName.widget(), Qt::Key_A);
    // KeyDown and KeyUp carry the key's code, 65 for the A key, while KeyPress carries the typed
    // character, 97 for a lower-case "a". The whole list is compared, so an extra, missing or
    // reordered event fails.
    EXPECT_EQ(events(),
        (std::vector<std::string>{"Form_KeyDown:65:0", "txtName_KeyDown:65:0", "Form_KeyPress:97",
            "txtName_KeyPress:97", "txtName_Change:a", "Form_KeyUp:65", "txtName_KeyUp:65"}));
}

TEST_F(Keys, WithoutPreviewOnlyTheControlHearsTheKey)
{
    SampleForm& form = focusedForm();
    // focusedForm() turned the preview on, so it has to be turned off after that call.
    form.KeyPreview(false);
    QTest::keyClick(form.txtName.widget(), Qt::Key_B);
    EXPECT_EQ(events(),
        (std::vector<std::string>{
            "txtName_KeyDown:66:0", "txtName_KeyPress:98", "txtName_Change:b", "txtName_KeyUp:66"}));
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::string keyDown; // "code:shift"
};

TEST_F(Keys, VirtualKeyCodesAndShiftMask)
{
    // The number after the colon adds 1 for Shift, 2 for Ctrl and 4 for Alt, so all three give 7.
    // The code names the key and not its character: a colon typed with Shift keeps the semicolon's
    // 186, whereas a keypad 5 gives 101 and the upper 5 gives 53.
    const std::vector<KeyCase> cases = {
        {"Ctrl", Qt::Key_Control, Qt::ControlModifier, "17:2"},
        {"Space", Qt::Key_Space, Qt::NoModifier, "32:0"},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, "33:0"},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, "34:0"},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "46:0"},
        {"Letter", Qt::Key_D, Qt::NoModifier, "68:0"},
        {"ShiftLetter", Qt::Key_D, Qt::ShiftModifier, "68:1"},
        {"CtrlLetter", Qt::Key_G, Qt::ControlModifier, "71:2"},
        {"AltLetter", Qt::Key_D, Qt::AltModifier, "68:4"},
        {"CtrlShiftAlt", Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, "68:7"},
        {"Semicolon", Qt::Key_Semicolon, Qt::NoModifier, "186:0"},
        {"Apostrophe", Qt::Key_Apostrophe, Qt::NoModifier, "222:0"},
        {"ShiftedSemicolon", Qt::Key_Colon, Qt::ShiftModifier, "186:1"},
        {"Digit", Qt::Key_5, Qt::NoModifier, "53:0"},
        {"KeypadDigit", Qt::Key_5, Qt::KeypadModifier, "101:0"},
        {"F2", Qt::Key_F2, Qt::NoModifier, "113:0"},
    };
    SampleForm& form = focusedForm();
    for (const KeyCase& c : cases) {
        events().clear();
        QTest::keyPress(form.txtName.widget(), c.key, c.modifiers);
        // Qt's test presses the modifier keys first, as a keyboard does; the key comes last.
        auto last = std::find_if(
            events().rbegin(), events().rend(), [](const std::string& e) { return e.rfind("Form_KeyDown:", 0) == 0; });
        // Stops before the next line would dereference the end iterator when no KeyDown was
        // logged.
        ASSERT_NE(last, events().rend()) << c.name;
        EXPECT_EQ(*last, "Form_KeyDown:" + c.keyDown) << c.name;
        // Releases the key with the same modifiers, so that none stays held into the next case.
        QTest::keyRelease(form.txtName.widget(), c.key, c.modifiers);
    }
}

TEST_F(Keys, CtrlLetterTypesItsControlCharacter)
{
    SampleForm& form = focusedForm();
    QTest::keyClick(form.txtName.widget(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl with a letter types its place in the alphabet, so Ctrl+A arrives as 1.
    EXPECT_NE(std::find(events().begin(), events().end(), "Form_KeyPress:1"), events().end());
}

TEST_F(Keys, CtrlASelectsTheFocusedTextBoxThroughActiveControl)
{
    SampleForm& form = focusedForm();
    form.txtName.Text("Track 12");
    form.txtName.SelStart(2);
    form.keyPressRule = [&form](int& KeyAscii) {
        if (KeyAscii != 1)
            return;
        if (auto* box = dynamic_cast<TextBox*>(form.ActiveControl())) {
            box->SelStart(0);
            box->SelLength(static_cast<int>(box->Text().size()));
        }
        // Zero drops the character, so the text box does not get the 1 as well.
        KeyAscii = 0;
    };
    QTest::keyClick(form.txtName.widget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.ActiveControl(), &form.txtName);
    EXPECT_EQ(form.txtName.SelText(), "Track 12");
}

TEST_F(Keys, KeyPressRewritesAndDropsCharacters)
{
    SampleForm& form = focusedForm();
    // Typing "axb" leaves "Ab": 97 becomes 65, 120 becomes 0 and is dropped, and "b" passes
    // unchanged.
    form.keyPressRule = [](int& KeyAscii) {
        if (KeyAscii == 'a')
            KeyAscii = 'A'; // rewritten
        else if (KeyAscii == 'x')
            KeyAscii = 0; // dropped
    };
    QTest::keyClicks(form.txtName.widget(), "axb");
    EXPECT_EQ(form.txtName.Text(), "Ab");
    auto& e = events();
    EXPECT_NE(std::find(e.begin(), e.end(), "txtName_KeyPress:65"), e.end()) << "the control sees the new character";
    EXPECT_EQ(std::find(e.begin(), e.end(), "txtName_KeyPress:120"), e.end()) << "a dropped character goes nowhere";
}

// A key the form's KeyDown consumes (KeyCode set to 0) goes no further, whether it types a
// character or moves a list's choice: the control neither hears it nor acts on it.
TEST_F(Keys, AKeyTheFormsKeyDownConsumedNeverReachesTheControl)
{
    SampleForm& form = focusedForm();
    form.keyDownRule = [](int& KeyCode) { KeyCode = 0; };
    // Starting at index 1 leaves a row above, so a Page Up or Home that got through would show as
    // a changed index.
    form.cboList.ListIndex(1);
    form.lstItems.ListIndex(1);
    const struct {
        const char* name;
        Control& control;
        Qt::Key key;
        std::function<std::string()> shows;
        std::string before;
    } cases[] = {
        {"a letter in a text box", form.txtName, Qt::Key_A, [&] { return form.txtName.Text(); }, ""},
        {"Page Down in a drop-down list", form.cboList, Qt::Key_PageDown,
            [&] { return std::to_string(form.cboList.ListIndex()); }, "1"},
        {"Page Up in a drop-down list", form.cboList, Qt::Key_PageUp,
            [&] { return std::to_string(form.cboList.ListIndex()); }, "1"},
        {"Down in a list box", form.lstItems, Qt::Key_Down, [&] { return std::to_string(form.lstItems.ListIndex()); },
            "1"},
        {"Home in a list box", form.lstItems, Qt::Key_Home, [&] { return std::to_string(form.lstItems.ListIndex()); },
            "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.control.SetFocus();
        events().clear();
        // Sent to the window and not to a widget, so the key goes to whichever control SetFocus()
        // chose.
        QTest::keyPress(QGuiApplication::focusWindow(), c.key);
        EXPECT_EQ(c.shows(), c.before);
        // The message below calls back(), which needs a log that is not empty.
        ASSERT_FALSE(events().empty());
        EXPECT_EQ(events().size(), 1u) << "nothing but the form's KeyDown: " << events().back();
        QTest::keyRelease(QGuiApplication::focusWindow(), c.key);
    }
    form.keyDownRule = nullptr;
}

TEST_F(Keys, MenuShortcutRunsTheEntry)
{
    SampleForm& form = focusedForm();
    QTest::keyClick(form.txtName.widget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_NE(std::find(events().begin(), events().end(), "mnuOpen_Click"), events().end());
}

} // namespace
} // namespace forms_test
