/*
 * Gives tests ready-made forms whose event handlers write short text entries through note(), so a
 * test can compare which events came, with what values and in what order. LoggedForm records the
 * form's own lifecycle, and SampleForm and ToolForm build on it. SampleForm attaches its handlers
 * in its constructor, while the hooks keyPressRule, keyDownRule and onOK stay empty until a test
 * sets them. A form told to refuse unloading keeps doing so until the flag is cleared, which
 * SampleFormTest does for the open forms in allowUnload().
 */
#pragma once
// The sample forms the tests drive: a dialog with one control of each kind, control arrays and
// a menu tree, written the way the program's windows are written on the forms layer.
#include <functional>
#include <string>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {

using namespace forms;

// Notes its lifecycle events as "<form>.<event>" and refuses to unload when told to.
class LoggedForm : public Form {
public:
    explicit LoggedForm(std::string name) : Form(std::move(name)) { }
    bool refuseUnload = false;

protected:
    void Form_Load() override { note(Name() + ".Form_Load"); }
    void Form_Activate() override { note(Name() + ".Form_Activate"); }
    void Form_Deactivate() override { note(Name() + ".Form_Deactivate"); }
    void Form_QueryUnload(int& Cancel, int UnloadMode) override
    {
        // The entry is written before the refusal, so a refused attempt is in the log as well, for
        // example "frmSample.Form_QueryUnload:0" for mode 0.
        note(Name() + ".Form_QueryUnload:" + std::to_string(UnloadMode));
        // Cancel is passed by reference; a nonzero value refuses, and -1 is the classic Basic
        // True.
        if (refuseUnload)
            Cancel = -1;
    }
    // The cancel argument is left alone: refusing happens in Form_QueryUnload alone.
    void Form_Unload(int&) override { note(Name() + ".Form_Unload"); }
};

// The constructor body runs after the controls below are built, so it can attach handlers to them
// freely. The handlers capture this and read the control's value when the event comes, so an entry
// shows the state at that moment.
class SampleForm : public LoggedForm {
public:
    SampleForm() : LoggedForm("frmSample")
    {
        Caption("Sample");
        cmdOK.Caption("&OK");
        // The entry comes before onOK, so whatever onOK logs follows the click. The hook is looked
        // up at each click and may be set after the form is built.
        cmdOK.Click = [this] {
            note("cmdOK_Click");
            if (onOK)
                onOK();
        };
        txtName.Change = [this] { note("txtName_Change:" + txtName.Text()); };
        txtName.KeyDown = [](int& KeyCode, int Shift) {
            note("txtName_KeyDown:" + std::to_string(KeyCode) + ":" + std::to_string(Shift));
        };
        txtName.KeyPress = [](int& KeyAscii) { note("txtName_KeyPress:" + std::to_string(KeyAscii)); };
        txtName.KeyUp = [](int& KeyCode, int) { note("txtName_KeyUp:" + std::to_string(KeyCode)); };
        chkX.Click = [this] { note("chkX_Click:" + std::to_string(chkX.Value())); };
        optA.Click = [this] { note("optA_Click:" + std::to_string(optA.Value())); };
        optB.Click = [this] { note("optB_Click:" + std::to_string(optB.Value())); };
        cboList.Click = [this] { note("cboList_Click:" + std::to_string(cboList.ListIndex())); };
        cboEdit.Click = [this] { note("cboEdit_Click:" + std::to_string(cboEdit.ListIndex())); };
        cboEdit.Change = [this] { note("cboEdit_Change:" + cboEdit.Text()); };
        lstItems.Click = [this] { note("lstItems_Click:" + std::to_string(lstItems.ListIndex())); };
        hsbZoom.Change = [this] { note("hsbZoom_Change:" + std::to_string(hsbZoom.Value())); };
        hsbZoom.Scroll = [this] { note("hsbZoom_Scroll:" + std::to_string(hsbZoom.Value())); };
        // One handler serves the whole array; Index tells which element was clicked.
        cmdP.on(&CommandButton::Click, [](int Index) { note("cmdP_Click:" + std::to_string(Index)); });
        mnuOpen.Shortcut("Ctrl+O");
        mnuOpen.Click = [] { note("mnuOpen_Click"); };
        mnuShade.on(&Menu::Click, [](int Index) { note("mnuShade_Click:" + std::to_string(Index)); });
        for (Menu* m : mnuShade.elements())
            m->Caption("Shade " + std::to_string(m->Index()));
        mnuRight.Visible(false);
        mnuDelete.Click = [] { note("mnuDelete_Click"); };
        // The handlers are already attached, so an event raised while filling would be logged.
        // cboStore is left out and starts empty.
        for (const char* item : {"a", "b", "c"}) {
            cboList.AddItem(item);
            cboEdit.AddItem(item);
            lstItems.AddItem(item);
        }
        hsbZoom.Max(100);
    }
    ~SampleForm() override { ++destroyed; }

    // Declaration order matters from here on: members are built from top to bottom and destroyed
    // in reverse, so a container must stand above the controls that take its address as their
    // parent.
    Label lblName{this, "lblName"};
    TextBox txtName{this, "txtName"};
    TextBox txtNotes{this, "txtNotes", -1, TextBox::MultiLine};
    CommandButton cmdOK{this, "cmdOK"};
    CheckBox chkX{this, "chkX"};
    Frame fraOptions{this, "fraOptions"};
    OptionButton optA{&fraOptions, "optA"};
    OptionButton optB{&fraOptions, "optB"};
    // A frame inside a frame: chkInner sits two containers below the form, while optA and optB
    // share the outer one.
    Frame fraInner{&fraOptions, "fraInner"};
    CheckBox chkInner{&fraInner, "chkInner"};
    ComboBox cboList{this, "cboList", -1, vbComboDropdownList};
    ComboBox cboEdit{this, "cboEdit", -1, vbComboDropdown};
    ComboBox cboStore{this, "cboStore", -1, vbComboDropdownList};
    ListBox lstItems{this, "lstItems"};
    HScrollBar hsbZoom{this, "hsbZoom"};
    ControlArray<CommandButton> cmdP{this, "cmdP", 3};
    Timer tmrPoll{this, "tmrPoll"};
    Image imgLogo{this, "imgLogo"};
    Line linSep{this, "linSep"};

    Menu mnuFile{this, "mnuFile", "&File"};
    Menu mnuOpen{&mnuFile, "mnuOpen", "&Open..."};
    Menu mnuSep{&mnuFile, "mnuSep", "-"};
    Menu mnuExit{&mnuFile, "mnuExit", "E&xit"};
    Menu mnuView{this, "mnuView", "&View"};
    Menu mnuShading{&mnuView, "mnuShading", "&Shading"};
    // Third menu level, under mnuView and mnuShading; the constructor captions the eight items by
    // their Index.
    ControlArray<Menu> mnuShade{&mnuShading, "mnuShade", 8};
    Menu mnuRight{this, "mnuRight", "Right"};
    Menu mnuName{&mnuRight, "mnuName", "(name)"};
    Menu mnuDelete{&mnuRight, "mnuDelete", "&Delete Track"};

    // What Form_KeyPress does with a character: rewritten to another, or dropped (0).
    std::function<void(int&)> keyPressRule;
    // What Form_KeyDown does with a key code: consumes it (0) or leaves it.
    std::function<void(int&)> keyDownRule;
    std::function<void()> onOK;
    // Counts destroyed forms across the whole process and is not reset here, so compare it with a
    // value taken earlier in the test.
    static inline int destroyed = 0;

protected:
    // The key is logged before the rule sees it, so the log holds the original code even when the
    // rule sets it to 0.
    void Form_KeyDown(int& KeyCode, int Shift) override
    {
        note("Form_KeyDown:" + std::to_string(KeyCode) + ":" + std::to_string(Shift));
        if (keyDownRule)
            keyDownRule(KeyCode);
    }
    void Form_KeyPress(int& KeyAscii) override
    {
        // Logged before the rule too: one that turns 97 into 65 still leaves "Form_KeyPress:97".
        note("Form_KeyPress:" + std::to_string(KeyAscii));
        if (keyPressRule)
            keyPressRule(KeyAscii);
    }
    void Form_KeyUp(int& KeyCode, int) override { note("Form_KeyUp:" + std::to_string(KeyCode)); }
};

// A second form class for owned, modal and further instances.
class ToolForm : public LoggedForm {
public:
    // The name prefixes the lifecycle entries, so give each further instance its own to tell them
    // apart in the log.
    explicit ToolForm(std::string name = "frmTool") : LoggedForm(std::move(name)) { }
    CommandButton cmdClose{this, "cmdClose"};
};

// Being inline, these are one object each, shared by the source files that include this header.
inline DefaultInstance<SampleForm> frmSample;
inline DefaultInstance<ToolForm> frmTool;

// A form left refusing by a test would otherwise still refuse when it has to be closed. Forms not
// derived from LoggedForm have no such flag and are skipped by the cast.
class SampleFormTest : public FormsTest {
protected:
    void allowUnload() override
    {
        for (Form* f : Forms())
            if (auto* logged = dynamic_cast<LoggedForm*>(f))
                logged->refuseUnload = false;
    }
};

} // namespace forms_test
