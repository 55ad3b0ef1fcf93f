#pragma once
// The base of every control: name and index, container, geometry in the container's scale
// units (the form's ScaleMode; twips inside a Frame), Visible and Enabled as the control's own
// settings, colours, font, tooltip, focus, and the events every control has. Controls are
// members of their form:
//     CommandButton cmdOK{this, "cmdOK"};
//     TextBox txtIn{&Frame1, "txtIn"};          // inside a frame
//     cmdOK.Click = [this] { cmdOK_Click(); };
// and control arrays are ControlArray<T> (control_array.h).
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace forms {

class Form;
class Control;

// Where controls live: a form's inner area or a frame.
class ControlParent {
public:
    virtual ~ControlParent() = default;
    virtual Form& parentForm() = 0;
    virtual QWidget* containerWidget() = 0;
    // Twips per unit of the container's coordinates.
    virtual double twipsPerUnit() const = 0;
    // The frame, or nullptr for the form.
    virtual Control* containerControl() { return nullptr; }
};

class Control {
public:
    Control(ControlParent* parent, std::string name, int index, QWidget* widget);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    // The index in its control array; -1 for a control of its own.
    int Index() const { return index_; }
    // The frame that holds the control; nullptr when it sits on the form.
    Control* Container() const { return parent_->containerControl(); }
    Form& Parent() const { return parent_->parentForm(); }

    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void Left(float value);
    void Top(float value);
    void Width(float value);
    void Height(float value);
    // Width and height below 0 keep the current ones.
    void Move(float left, float top, float width = -1, float height = -1);

    bool Visible() const { return visible_; }
    void Visible(bool visible);
    bool Enabled() const { return enabled_; }
    void Enabled(bool enabled);
    std::string ToolTipText() const;
    void ToolTipText(const std::string& text);
    std::string Tag;

    uint32_t BackColor() const { return backColor_; }
    void BackColor(uint32_t color);
    uint32_t ForeColor() const { return foreColor_; }
    void ForeColor(uint32_t color);
    std::string FontName() const;
    void FontName(const std::string& name);
    float FontSize() const;
    void FontSize(float points);
    bool FontBold() const;
    void FontBold(bool bold);
    bool FontItalic() const;
    void FontItalic(bool italic);
    bool FontUnderline() const;
    void FontUnderline(bool underline);
    bool FontStrikethru() const;
    void FontStrikethru(bool strikethru);

    void SetFocus();
    void Refresh();
    // 0 brings the control to the front, 1 sends it to the back.
    void ZOrder(int position = 0);

    QWidget* widget() const { return widget_; }

    // Events every control raises.
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    std::function<void()> DblClick;
    std::function<void(int& KeyCode, int Shift)> KeyDown;
    std::function<void(int& KeyAscii)> KeyPress;
    std::function<void(int& KeyCode, int Shift)> KeyUp;
    // Button is the button pressed or released (MouseMove: every button held), Shift the key mask;
    // X and Y from the control's corner in its mouse units (twips; a canvas uses its own scale).
    std::function<void(int Button, int Shift, float X, float Y)> MouseDown;
    std::function<void(int Button, int Shift, float X, float Y)> MouseMove;
    std::function<void(int Button, int Shift, float X, float Y)> MouseUp;
    // The pointer shown over the control (MousePointerConstants).
    int MousePointer() const { return mousePointer_; }
    void MousePointer(int pointer);
    // The picture of the vbCustom pointer, its hot spot at the centre.
    const QPixmap& MouseIcon() const { return mouseIcon_; }
    void MouseIcon(const QPixmap& icon);

    // Runs a handler of this control under the runtime's rules (runtime.h: RunHandler), with
    // "<name>_<event>" as the procedure name for the error box.
    void fire(const char* event, const std::function<void()>& call);
    // Called by the form as it unloads (a Timer stops).
    virtual void formUnloaded() { }

protected:
    // Watches a further widget of a composite control (the edit field of a combo box) for
    // focus, double clicks and keys.
    void watch(QWidget* part);
    double pixelsPerUnit() const;
    // Colours are applied to these roles; subclasses with other roles override.
    virtual void applyColors();
    // Pixels of a watched widget -> the units of the mouse events.
    virtual double mouseUnitsPerPixel() const;
    // A mouse event of a watched widget; the control's mouse events run from here.
    virtual void onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels);
    // The widget's size was set to another while it is not shown: Qt holds its resize event back
    // until it is shown, where a window that is not shown yet is told its size at once.
    virtual void resizedWhileHidden() { }

private:
    class EventWatcher;
    void onFocusIn();
    void onFocusOut();
    void onDoubleClick();
    void applyFont(const std::function<void(QFont&)>& change);
    void applyPointer();

    ControlParent* parent_;
    std::string name_;
    int index_;
    QPointer<QWidget> widget_;
    std::unique_ptr<EventWatcher> watcher_;
    bool visible_ = true;
    bool enabled_ = true;
    // The control holds the focus as its events have told: GotFocus raised, LostFocus not yet.
    bool hasFocus_ = false;
    uint32_t backColor_ = 0x8000000F;
    uint32_t foreColor_ = 0x80000012;
    int mousePointer_ = 0;
    QPixmap mouseIcon_;
};

// The control a widget belongs to (the widget itself or one of its parents inside the form),
// or nullptr.
Control* ControlOf(QWidget* widget);

} // namespace forms
