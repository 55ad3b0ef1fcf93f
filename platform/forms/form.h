#pragma once
// A form: one window of the program. A form class derives from Form, declares its controls
// and menus as members and overrides the Form_ events it handles:
//
//     class frmAboutForm : public forms::Form {
//     public:
//         frmAboutForm() : Form("frmAbout") { cmdOkay.Click = [this] { Unload(*this); }; }
//         forms::Label lblVersion{this, "lblVersion"};
//         forms::CommandButton cmdOkay{this, "cmdOkay"};
//     protected:
//         void Form_Load() override { lblVersion.Caption("Version 5.80"); }
//     };
//     inline forms::DefaultInstance<frmAboutForm> frmAbout;   // form_instance.h
//     ...  frmAbout->Show(vbModal);
//
// The runtime owns every form. A form loads (hidden) when first touched; Unload asks
// QueryUnload and Unload, hides the window, takes the form out of Forms and deletes it once no
// handler runs; the program ends when the last form unloads. The outer geometry (Left, Top,
// Width, Height) is in twips; ScaleWidth and ScaleHeight measure the inner area in ScaleMode
// units, which controls on the form use as well.
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/app_screen.h"
#include "platform/forms/control.h"
#include "platform/win/messages.h"

class QMenuBar;
class QEventLoop;

namespace forms {

class Menu;
class FormWindow;
class ClientArea;

enum FormShowConstants : int { vbModeless = 0, vbModal = 1 };
// Why a form is closing (QueryUnload's UnloadMode).
enum QueryUnloadConstants : int {
    vbFormControlMenu = 0, // the user closed the window
    vbFormCode = 1,        // Unload in code
    vbAppWindows = 2,      // the session or the program ends
    vbAppTaskManager = 3,
    vbFormMDIForm = 4,
    vbFormOwner = 5, // the owner form is closing
};
enum WindowStateConstants : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
enum FormBorderStyleConstants : int {
    vbBSNone = 0,
    vbFixedSingle = 1,
    vbSizable = 2,
    vbFixedDialog = 3,
    vbFixedToolWindow = 4,
    vbSizableToolWindow = 5,
};
enum StartUpPositionConstants : int {
    vbStartUpManual = 0,
    vbStartUpOwner = 1,
    vbStartUpScreen = 2,
    vbStartUpWindowsDefault = 3,
};
// MouseMove's Button and every event's Shift.
enum MouseButtonConstants : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftConstants : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

class Form : public ControlParent {
public:
    explicit Form(std::string name);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    bool IsLoaded() const { return loaded_ && !unloaded_; }

    // Modeless returns at once; vbModal waits in a nested loop until the form is hidden or
    // unloaded (error 400 when the form is already shown). An owned form stays above
    // its owner and is unloaded with it.
    void Show(int modal = vbModeless, Form* owner = nullptr);
    void Hide();

    std::string Caption() const;
    void Caption(const std::string& caption);
    bool Visible() const;
    void Visible(bool visible);
    bool Enabled() const;
    void Enabled(bool enabled);
    int WindowState() const;
    void WindowState(int state);
    int BorderStyle() const { return borderStyle_; }
    void BorderStyle(int style);
    void ControlBox(bool on);
    void MinButton(bool on);
    void MaxButton(bool on);
    void ShowInTaskbar(bool on);
    int StartUpPosition() const { return startUpPosition_; }
    void StartUpPosition(int position) { startUpPosition_ = position; }
    bool KeyPreview() const { return keyPreview_; }
    void KeyPreview(bool on) { keyPreview_ = on; }
    uint32_t BackColor() const { return backColor_; }
    void BackColor(uint32_t color);
    // Accept dropped files (Form_OLEDragDrop).
    void OLEDropMode(bool manual);
    // The window's icon.
    void Icon(const QPixmap& icon);
    // The pointer over the form and its controls without one of their own.
    int MousePointer() const { return mousePointer_; }
    void MousePointer(int pointer);

    // Outer geometry, twips.
    Twips Left() const;
    Twips Top() const;
    Twips Width() const;
    Twips Height() const;
    void Left(Twips value);
    void Top(Twips value);
    void Width(Twips value);
    void Height(Twips value);
    void Move(Twips left, Twips top, Twips width = -1, Twips height = -1);
    // Inner area in ScaleMode units.
    int ScaleMode() const { return scaleMode_; }
    void ScaleMode(int mode);
    float ScaleWidth() const;
    float ScaleHeight() const;

    // The form's own font, for measuring text; its controls keep their own fonts.
    std::string FontName() const;
    void FontName(const std::string& name);
    float FontSize() const;
    void FontSize(float points);
    bool FontBold() const;
    void FontBold(bool bold);
    bool FontItalic() const;
    void FontItalic(bool italic);
    // The extent of a text in the form's font, in ScaleMode units; each line break adds a line
    // to the height.
    float TextWidth(const std::string& text) const;
    float TextHeight(const std::string& text) const;

    void SetFocus();
    // The control that has the focus in this form, or nullptr.
    Control* ActiveControl() const;
    void Refresh();
    void ZOrder(int position = 0);
    // Shows a menu (usually a hidden top-level one) at the mouse pointer and returns when an
    // entry was picked (its Click has run) or the menu was dismissed.
    void PopupMenu(Menu& menu);

    // The controls of the form in creation order (menus are not controls).
    const std::vector<Control*>& Controls() const { return controls_; }
    // A control by its name (and index in its array; -1 for a control of its own), or nullptr:
    // how code reaches the controls of one of several instances of a form class.
    Control* ControlByName(const std::string& name, int index = -1) const;
    // The window handle of platform/win that window timers and posted messages address; it
    // lives from Load to Unload.
    win::HWND hWnd();

    // The inner area, for drawing in Form_Paint and for hosting other widgets.
    QWidget* clientWidget() const;
    QWidget* window() const;

    // ControlParent.
    Form& parentForm() override { return *this; }
    QWidget* containerWidget() override { return clientWidget(); }
    double twipsPerUnit() const override;

    // Shared with FormPtr: holds this form until it unloads, then nullptr.
    std::shared_ptr<Form*> lifeToken() const { return life_; }

    // Lifecycle, used by the free functions below and by the runtime.
    void loadNow();
    bool unloadWith(int unloadMode);

protected:
    virtual void Form_Load() { }
    virtual void Form_Activate() { }
    virtual void Form_Deactivate() { }
    virtual void Form_Resize() { }
    virtual void Form_Paint() { }
    virtual void Form_QueryUnload(int& /*Cancel*/, int /*UnloadMode*/) { }
    virtual void Form_Unload(int& /*Cancel*/) { }
    virtual void Form_MouseMove(int /*Button*/, int /*Shift*/, float /*X*/, float /*Y*/) { }
    virtual void Form_KeyDown(int& /*KeyCode*/, int /*Shift*/) { }
    virtual void Form_KeyPress(int& /*KeyAscii*/) { }
    virtual void Form_KeyUp(int& /*KeyCode*/, int /*Shift*/) { }
    virtual void Form_OLEDragDrop(const std::vector<std::string>& /*files*/) { }

private:
    friend class Control;
    friend class Menu;
    friend class FormWindow;
    friend class ClientArea;
    friend class KeyRouting;

    void raise(const char* event, const std::function<void()>& call);
    // The window type and title-bar buttons the border, buttons and owner ask for.
    Qt::WindowFlags wantedWindowFlags() const;
    void applyWindowFlags();
    void placeAtStart(Form* owner);
    void placeFrameCorner(QPoint corner);
    void placeFrameAfterShowing();
    void layoutClient();
    QMenuBar* menuBar();
    void updateMenuBarVisibility();
    void onActivated();
    void onClosedByUser();
    void onResized();
    void onPainted();
    void onMouseMove(int button, int shift, double xPixels, double yPixels);
    void onFilesDropped(const std::vector<std::string>& files);
    void endModalLoop();
    double twipsPerPixel() const;

    std::string name_;
    std::shared_ptr<Form*> life_;
    FormWindow* window_ = nullptr;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::vector<Control*> controls_;
    std::vector<Menu*> topMenus_;
    std::vector<Form*> owned_;
    Form* owner_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    win::HWND hwnd_ = 0;
    bool loaded_ = false;
    bool unloading_ = false;
    bool unloaded_ = false;
    bool shownOnce_ = false;
    // Left and Top were set before the window was first shown (see Move).
    bool framePlacementPending_ = false;
    // The program moved the window before it was first shown: it opens where it was put.
    bool placedByCode_ = false;
    QPoint pendingFrameCorner_;
    bool keyPreview_ = false;
    bool controlBox_ = true;
    bool minButton_ = true;
    bool maxButton_ = true;
    bool showInTaskbar_ = true;
    int borderStyle_ = vbSizable;
    int startUpPosition_ = vbStartUpWindowsDefault;
    int scaleMode_ = vbTwips;
    uint32_t backColor_ = 0x8000000F;
    int mousePointer_ = 0;
    QFont font_;
};

// Unload frmX / Unload Me. False when QueryUnload or Unload refused.
bool Unload(Form& form);
// The form that currently has the program's activation, or nullptr.
Form* ActiveForm();

} // namespace forms
