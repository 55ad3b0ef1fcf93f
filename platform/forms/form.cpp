/*
 * Runs a form's life and its window: loads the form, shows it modelessly or in a nested event
 * loop, passes window events to the Form_ handlers and takes everything down on unload. loaded_
 * and unloaded_ go from false to true once and never back, and events such as resizing and
 * painting reach the handlers only between the two. The window holds the menu bar with the client
 * area below it, and layoutClient divides the space. Qt works in pixels, so the outer geometry is
 * converted to twips and the inner one to ScaleMode units on the way in and out.
 */
#include "platform/forms/form.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/forms/colors.h"
#include "platform/forms/control_map.h"
#include "platform/forms/errors.h"
#include "platform/forms/form_window.h"
#include "platform/forms/keys.h"
#include "platform/forms/menus.h"
#include "platform/forms/runtime.h"
#include "platform/forms/timers.h"

namespace forms {
namespace {

// One slot shared by all forms. onActivated fills it; unloading or destroying the form it points
// to must clear it, or ActiveForm would return a dangling pointer.
Form*& activeForm()
{
    static Form* active = nullptr;
    return active;
}

// A window that has no platform window yet has no known frame, so the margins are zero and its
// outer size equals its inner size.
QMargins frameMarginsOf(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// vbBSNone is not counted here although such a form is not resizable either; applyWindowFlags
// tests for it separately.
bool isFixedBorder(int style) { return style == vbFixedSingle || style == vbFixedDialog || style == vbFixedToolWindow; }

} // namespace

Form* ActiveForm() { return activeForm(); }

bool Unload(Form& form) { return form.unloadWith(vbFormCode); }

Form::Form(std::string name) : name_(std::move(name)), life_(std::make_shared<Form*>(this))
{
    StartRuntime();
    KeyRouting::install();
    window_ = new FormWindow(this);
    window_->setProperty("mwForm", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    // The destructor deletes the window, so closing it must not do so as well.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    client_ = new ClientArea(this, window_);
    client_->setAutoFillBackground(true);
    font_ = client_->font();
    applyWindowFlags();
    // The platform window is made when the window is first shown: a move before then places the
    // frame's corner, where a platform window made earlier takes it as its client area's and a
    // window manager framing it puts the title bar above that point.
    window_->resize(TwipsToPixels(4800, twipsPerPixel()), TwipsToPixels(3600, twipsPerPixel()));
    layoutClient();
}

Form::~Form()
{
    // The timers go before the handle they are addressed to. After unloadWith has run, hwnd_ is
    // already 0 and this step is skipped.
    if (hwnd_) {
        detail::forgetWindowTimers(hwnd_);
        win::DestroyWindow(hwnd_);
    }
    if (activeForm() == this)
        activeForm() = nullptr;
    // Both directions of the ownership link are cut, so neither the owner's list nor an owned
    // form's owner_ keeps a pointer to this form.
    if (owner_)
        owner_->owned_.erase(std::remove(owner_->owned_.begin(), owner_->owned_.end(), this), owner_->owned_.end());
    for (Form* f : owned_)
        f->owner_ = nullptr;
    // The window and the client area were given a pointer to this form; they are detached first
    // because deleting a widget can still deliver events. The client area and menu bar are the
    // window's children and are deleted with it.
    static_cast<FormWindow*>(window_)->detach();
    static_cast<ClientArea*>(client_)->detach();
    delete window_;
}

double Form::twipsPerPixel() const { return Screen.TwipsPerPixelX(); }

// How many twips one ScaleMode unit covers. With 15 twips to a pixel it is 15 in pixel mode and 1
// in twip mode, so 10 pixels measure 10 * 15 / 15 = 10 units or 10 * 15 / 1 = 150 units.
double Form::twipsPerUnit() const { return scaleMode_ == vbPixels ? twipsPerPixel() : 1.0; }

QWidget* Form::clientWidget() const { return client_; }
QWidget* Form::window() const { return window_; }

void Form::raise(const char* event, const std::function<void()>& call) { RunHandler(name_, event, call); }

// ---- lifecycle -----------------------------------------------------------------------------

void Form::loadNow()
{
    if (loaded_)
        return;
    // Set before Form_Load runs, so that a handler that calls Show or Hide on its own form does
    // not load it a second time.
    loaded_ = true;
    detail::registerLoaded(this);
    raise("Form_Load", [this] { Form_Load(); });
}

// Asks Form_QueryUnload first, then unloads the owned forms, then asks Form_Unload; a nonzero
// cancel at any stage keeps this form loaded and returns false. Owned forms that agreed stay
// unloaded even when a later stage refuses. A form that is already unloaded, or was never loaded,
// counts as success.
bool Form::unloadWith(int unloadMode)
{
    if (!IsLoaded())
        return true;
    // A handler that unloads its own form again while it is being asked gets false instead of
    // starting a nested round of questions.
    if (unloading_)
        return false;
    unloading_ = true;
    int cancel = 0;
    raise("Form_QueryUnload", [&] { Form_QueryUnload(cancel, unloadMode); });
    if (!cancel) {
        // Works on a copy, because a form being destroyed removes itself from owned_. One refusal
        // does not end the loop: the remaining owned forms are still asked.
        auto owned = owned_;
        for (Form* f : owned)
            if (f->IsLoaded() && !f->unloadWith(vbFormOwner))
                cancel = -1;
    }
    if (!cancel)
        raise("Form_Unload", [&] { Form_Unload(cancel); });
    unloading_ = false;
    if (cancel)
        return false;

    // From here on IsLoaded is false and holders of the life token see nullptr, so what hiding the
    // window sets off no longer reaches handlers such as Form_Resize.
    unloaded_ = true;
    *life_ = nullptr;
    for (Control* c : controls_)
        c->formUnloaded();
    window_->hide();
    // Lets a modal Show that is waiting on this form return.
    endModalLoop();
    if (hwnd_) {
        detail::forgetWindowTimers(hwnd_);
        win::DestroyWindow(hwnd_);
        hwnd_ = 0;
    }
    if (activeForm() == this)
        activeForm() = nullptr;
    // Comes last, since the form is handed over for deletion and nothing here may rely on it
    // afterwards.
    detail::retire(this);
    return true;
}

void Form::Show(int modal, Form* owner)
{
    detail::keepControlMaps();
    if (unloaded_)
        return;
    loadNow();
    if (unloaded_)
        return; // Form_Load unloaded it
    // A new owner replaces the former one, whose list must drop this form first. The flags are
    // passed to setParent because without them Qt would turn the window into a child widget inside
    // the owner.
    if (owner && owner != this && owner != owner_) {
        if (owner_)
            owner_->owned_.erase(std::remove(owner_->owned_.begin(), owner_->owned_.end(), this), owner_->owned_.end());
        owner_ = owner;
        owner->owned_.push_back(this);
        window_->setParent(owner->window_, wantedWindowFlags());
    }
    // The start position is applied on the first showing only; a form that is hidden and shown
    // again stays where it was.
    if (!shownOnce_) {
        shownOnce_ = true;
        placeAtStart(owner ? owner : owner_);
    }
    if (modal == vbModal && window_->isVisible())
        Raise(400, name_, "Form already displayed; can't show modally");
    if (modal != vbModal) {
        window_->show();
        placeFrameAfterShowing();
        window_->raise();
        window_->activateWindow();
        return;
    }
    // The nested loop keeps handling events while the caller waits here. Hide and unloadWith end
    // it through modalLoop_, which is valid only while loop is on the stack.
    BusyScope busy;
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    placeFrameAfterShowing();
    window_->raise();
    window_->activateWindow();
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    // Qt applies a change of modality only to a hidden window, so it is reset here for a later
    // modeless Show.
    if (!window_->isVisible())
        window_->setWindowModality(Qt::NonModal);
}

void Form::Hide()
{
    loadNow();
    window_->hide();
    endModalLoop();
}

void Form::endModalLoop()
{
    if (modalLoop_)
        modalLoop_->quit();
}

// Centres the first showing on the owner, the screen or another visible form, depending on
// startUpPosition_. With vbStartUpManual, or when the program has already placed the window or no
// other form is visible to open over, it returns without moving anything.
void Form::placeAtStart(Form* owner)
{
    QRect area;
    const QRect screen =
        (window_->screen() ? window_->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // A window the system places itself opens over the window the user works in, not in the
    // screen's corner over that window's menu bar; one the program placed stays where it put it.
    Form* over = owner;
    if (!over || !over->window_->isVisible())
        over = activeForm();
    // Without an active window (none has had the focus yet) the first shown form is the program's.
    for (Form* loaded : Forms())
        if (!over || over == this || !over->window_->isVisible())
            over = loaded;
    const bool overShown = over && over != this && over->window_->isVisible();
    if (startUpPosition_ == vbStartUpOwner && owner && owner->window_->isVisible())
        area = owner->window_->frameGeometry();
    else if (startUpPosition_ == vbStartUpOwner || startUpPosition_ == vbStartUpScreen)
        area = screen;
    else if (startUpPosition_ == vbStartUpWindowsDefault && !placedByCode_ && overShown)
        area = over->window_->frameGeometry();
    else
        return;
    // right() is the last pixel inside the screen, hence the + 1. On a screen from 0 to 1919 an
    // 800 wide frame starts at 1920 - 800 = 1120 at most. The outer max wins when the frame is
    // larger than the screen: 1200 high on 1080 gives -120, raised to 0, so the top edge stays
    // reachable.
    QMargins m = frameMarginsOf(window_);
    QSize outer = window_->size().grownBy(m);
    QPoint corner = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // Over a window near the screen's edge the frame still lies on the screen, its title bar first.
    corner.setX(std::max(screen.left(), std::min(corner.x(), screen.right() + 1 - outer.width())));
    corner.setY(std::max(screen.top(), std::min(corner.y(), screen.bottom() + 1 - outer.height())));
    placeFrameCorner(corner);
}

void Form::placeFrameCorner(QPoint corner)
{
    window_->move(corner);
    // The platform window exists from construction, so before the window manager has framed it a
    // move places its client area at the point; the frame's corner is placed again once shown.
    framePlacementPending_ = !window_->isVisible();
    pendingFrameCorner_ = corner;
}

void Form::placeFrameAfterShowing()
{
    if (!framePlacementPending_)
        return;
    framePlacementPending_ = false;
    // The corner asked for, not pos(): a window manager that framed the window while it was being
    // shown has made pos() the frame of a client area already at the corner.
    if (QWindow* handle = window_->windowHandle())
        handle->setFramePosition(pendingFrameCorner_);
}

void Form::onClosedByUser() { unloadWith(vbFormControlMenu); }

void Form::onActivated()
{
    // The active form is switched before any handler runs, so ActiveForm already gives the new
    // form inside Form_Deactivate. The former form's Form_Deactivate comes before this form's
    // Form_Activate, and is left out if that form has unloaded.
    Form* previous = activeForm();
    if (previous == this || unloaded_)
        return;
    activeForm() = this;
    if (previous && previous->IsLoaded())
        previous->raise("Form_Deactivate", [previous] { previous->Form_Deactivate(); });
    raise("Form_Activate", [this] { Form_Activate(); });
}

void Form::onResized()
{
    // The client area is fitted first, so Form_Resize sees the new layout. This happens even
    // before loading, when the event itself is held back.
    layoutClient();
    if (IsLoaded())
        raise("Form_Resize", [this] { Form_Resize(); });
}

void Form::onPainted()
{
    if (IsLoaded())
        raise("Form_Paint", [this] { Form_Paint(); });
}

void Form::onMouseMove(int button, int shift, double xPixels, double yPixels)
{
    if (!IsLoaded())
        return;
    float x = static_cast<float>(xPixels * twipsPerPixel() / twipsPerUnit());
    float y = static_cast<float>(yPixels * twipsPerPixel() / twipsPerUnit());
    raise("Form_MouseMove", [&] { Form_MouseMove(button, shift, x, y); });
}

void Form::onFilesDropped(const std::vector<std::string>& files)
{
    if (IsLoaded())
        raise("Form_OLEDragDrop", [&] { Form_OLEDragDrop(files); });
}

// ---- window properties ---------------------------------------------------------------------

std::string Form::Caption() const { return window_->windowTitle().toStdString(); }

void Form::Caption(const std::string& caption)
{
    window_->setWindowTitle(QString::fromStdString(caption));
    // A handle made later takes the caption when hWnd creates it; an existing one has to be told.
    if (hwnd_)
        win::SetWindowText(hwnd_, caption);
}

bool Form::Visible() const { return window_->isVisible(); }

void Form::Visible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

bool Form::Enabled() const { return window_->isEnabled(); }
void Form::Enabled(bool enabled) { window_->setEnabled(enabled); }

int Form::WindowState() const
{
    // A maximized window that was minimized carries both state bits, so minimized is tested first.
    auto state = window_->windowState();
    if (state & Qt::WindowMinimized)
        return vbMinimized;
    if (state & Qt::WindowMaximized)
        return vbMaximized;
    return vbNormal;
}

void Form::WindowState(int state)
{
    Qt::WindowStates s = state == vbMinimized ? Qt::WindowMinimized
        : state == vbMaximized                ? Qt::WindowMaximized
                                              : Qt::WindowNoState;
    window_->setWindowState(s);
}

void Form::BorderStyle(int style)
{
    borderStyle_ = style;
    applyWindowFlags();
}
void Form::ControlBox(bool on)
{
    controlBox_ = on;
    applyWindowFlags();
}
void Form::MinButton(bool on)
{
    minButton_ = on;
    applyWindowFlags();
}
void Form::MaxButton(bool on)
{
    maxButton_ = on;
    applyWindowFlags();
}
void Form::ShowInTaskbar(bool on)
{
    showInTaskbar_ = on;
    applyWindowFlags();
}

Qt::WindowFlags Form::wantedWindowFlags() const
{
    // X keeps only dialog and tool windows above the window they belong to, so an owned window of
    // any other border is a dialog that keeps its own title-bar buttons.
    const bool owned = owner_ != nullptr;
    if (borderStyle_ == vbBSNone)
        return (owned ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
    const bool tool = borderStyle_ == vbFixedToolWindow || borderStyle_ == vbSizableToolWindow;
    const bool dialog = borderStyle_ == vbFixedDialog;
    // An owned form with a sizable border becomes a dialog here, but since dialog stays false it
    // can still get its minimize and maximize buttons below.
    Qt::WindowFlags flags = tool ? Qt::Tool : dialog || owned ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (controlBox_) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (!tool && !dialog && minButton_)
            flags |= Qt::WindowMinimizeButtonHint;
        if (!tool && !dialog && maxButton_ && !isFixedBorder(borderStyle_))
            flags |= Qt::WindowMaximizeButtonHint;
    }
    // The type bits overlap (a tool window is also a window), so the type is compared whole.
    if (!showInTaskbar_ && (flags & Qt::WindowType_Mask) == Qt::Window)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
    return flags;
}

void Form::applyWindowFlags()
{
    const Qt::WindowFlags flags = wantedWindowFlags();
    bool wasVisible = window_->isVisible();
    // setWindowFlags hides the window even when it was visible, so it is skipped when nothing
    // changed and followed by show otherwise.
    if (window_->windowFlags() != flags) {
        window_->setWindowFlags(flags);
        if (wasVisible)
            window_->show();
    }
    // Equal minimum and maximum sizes lock the form at its current size; Move recognises a locked
    // form by them. The other branch lifts the lock when the border becomes sizable again.
    if (isFixedBorder(borderStyle_) || borderStyle_ == vbBSNone) {
        window_->setFixedSize(window_->size());
    } else {
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::BackColor(uint32_t color)
{
    // The colour is kept as given, so the getter returns exactly that value, while the palette
    // gets its converted form. It shows because the constructor made the client area fill its own
    // background.
    backColor_ = color;
    QPalette p = client_->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    client_->setPalette(p);
}

void Form::OLEDropMode(bool manual) { window_->setAcceptDrops(manual); }

// ---- geometry ------------------------------------------------------------------------------

Twips Form::Left() const
{
    // geometry() starts inside the frame, so the left margin is subtracted to reach the frame's
    // corner.
    return PixelsToTwips(window_->geometry().x() - frameMarginsOf(window_).left(), twipsPerPixel());
}

Twips Form::Top() const
{
    return PixelsToTwips(window_->geometry().y() - frameMarginsOf(window_).top(), twipsPerPixel());
}

Twips Form::Width() const
{
    QMargins m = frameMarginsOf(window_);
    return PixelsToTwips(window_->width() + m.left() + m.right(), twipsPerPixel());
}

Twips Form::Height() const
{
    QMargins m = frameMarginsOf(window_);
    return PixelsToTwips(window_->height() + m.top() + m.bottom(), twipsPerPixel());
}

void Form::Left(Twips value) { Move(value, Top()); }
void Form::Top(Twips value) { Move(Left(), value); }
void Form::Width(Twips value) { Move(Left(), Top(), value, -1); }
void Form::Height(Twips value) { Move(Left(), Top(), -1, value); }

// A negative width or height leaves that dimension alone, which is how the single-property setters
// use it. Sizes include the frame: 4800 twips at 15 to a pixel are 320 pixels, and with side
// margins of 4 each the inner width becomes 312. It never falls below 1.
void Form::Move(Twips left, Twips top, Twips width, Twips height)
{
    // geometry() is the window without its frame; Left and Top place the frame's corner.
    QMargins m = frameMarginsOf(window_);
    double tpp = twipsPerPixel();
    QSize inner = window_->size();
    if (width >= 0)
        inner.setWidth(std::max(1, TwipsToPixels(width, tpp) - m.left() - m.right()));
    if (height >= 0)
        inner.setHeight(std::max(1, TwipsToPixels(height, tpp) - m.top() - m.bottom()));
    // A locked form would clamp the resize below to its old size, so its limits are moved to the
    // new size first.
    bool locked = window_->minimumSize() == window_->maximumSize();
    if (locked)
        window_->setFixedSize(inner);
    const QSize before = window_->size();
    window_->resize(inner);
    // Left and Top place the frame's corner (so a title bar is never above the screen).
    const QPoint corner(TwipsToPixels(left, tpp), TwipsToPixels(top, tpp));
    // Both corners are rounded to pixels in the same way before they are compared. Setting only
    // Width or Height passes the current corner and so does not count as placing the window. Once
    // set, the flag stays.
    placedByCode_ = placedByCode_ || corner != QPoint(TwipsToPixels(Left(), tpp), TwipsToPixels(Top(), tpp));
    placeFrameCorner(corner);
    // Qt holds a hidden window's resize event back until it is shown; a form is told of its new
    // size at once, shown or not, so that it lays its controls out at the size it will show.
    if (window_->size() != before && !window_->isVisible())
        onResized();
    else
        layoutClient();
}

// Any mode other than vbPixels falls back to twips.
void Form::ScaleMode(int mode) { scaleMode_ = mode == vbPixels ? vbPixels : vbTwips; }

float Form::ScaleWidth() const { return static_cast<float>(window_->width() * twipsPerPixel() / twipsPerUnit()); }

float Form::ScaleHeight() const
{
    // Taken from the window and the menu bar's size hint rather than from client_, so the result
    // does not depend on layoutClient having run.
    int menuHeight = (menuBar_ && !menuBar_->isHidden()) ? menuBar_->sizeHint().height() : 0;
    return static_cast<float>((window_->height() - menuHeight) * twipsPerPixel() / twipsPerUnit());
}

std::string Form::FontName() const { return font_.family().toStdString(); }
void Form::FontName(const std::string& name) { font_.setFamily(QString::fromStdString(name)); }
float Form::FontSize() const { return static_cast<float>(font_.pointSizeF()); }
void Form::FontSize(float points) { font_.setPointSizeF(points); }
bool Form::FontBold() const { return font_.bold(); }
void Form::FontBold(bool bold) { font_.setBold(bold); }
bool Form::FontItalic() const { return font_.italic(); }
void Form::FontItalic(bool italic) { font_.setItalic(italic); }

float Form::TextWidth(const std::string& text) const
{
    int pixels = QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
    return static_cast<float>(pixels * twipsPerPixel() / twipsPerUnit());
}

float Form::TextHeight(const std::string& text) const
{
    // Line breaks are counted, not lines with text: an empty string is one line high and "a\nb"
    // two, and a trailing break adds another.
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return static_cast<float>(QFontMetrics(font_).height() * lines * twipsPerPixel() / twipsPerUnit());
}

void Form::layoutClient()
{
    int menuHeight = 0;
    if (menuBar_ && !menuBar_->isHidden()) {
        menuHeight = menuBar_->sizeHint().height();
        menuBar_->setGeometry(0, 0, window_->width(), menuHeight);
    }
    // A window lower than its menu bar gives the client area height 0 instead of a negative one.
    client_->setGeometry(0, menuHeight, window_->width(), std::max(0, window_->height() - menuHeight));
}

QMenuBar* Form::menuBar()
{
    if (!menuBar_) {
        menuBar_ = new QMenuBar(window_);
        // Keeps the bar inside the window on platforms with a global menu bar, as layoutClient
        // reserves room for it there. It starts hidden until updateMenuBarVisibility finds a
        // visible top-level menu.
        menuBar_->setNativeMenuBar(false);
        menuBar_->hide();
    }
    return menuBar_;
}

void Form::updateMenuBarVisibility()
{
    bool any = std::any_of(topMenus_.begin(), topMenus_.end(), [](Menu* m) { return m->Visible(); });
    // isHidden equal to any means the bar is in the wrong state. isHidden is used rather than
    // isVisible because the bar of a window not yet shown is never visible, even when it is meant
    // to appear.
    if (menuBar_ && menuBar_->isHidden() == any) {
        menuBar_->setVisible(any);
        layoutClient();
    }
}

// ---- focus, drawing, menus, handle ---------------------------------------------------------

void Form::SetFocus()
{
    window_->activateWindow();
    window_->setFocus();
}

Control* Form::ActiveControl() const
{
    // Qt remembers the focus widget of each window, so this also answers for a form that is not
    // the active one.
    QWidget* focus = window_->focusWidget();
    return focus ? ControlOf(focus) : nullptr;
}

// repaint draws before it returns, unlike update, which waits for the event loop.
void Form::Refresh() { client_->repaint(); }

Control* Form::ControlByName(const std::string& name, int index) const
{
    // The name is compared with regard to case, and the first match in creation order wins.
    for (Control* c : controls_)
        if (c->Index() == index && c->Name() == name)
            return c;
    return nullptr;
}

void Form::Icon(const QPixmap& icon) { window_->setWindowIcon(QIcon(icon)); }

void Form::MousePointer(int pointer)
{
    mousePointer_ = pointer;
    if (pointer == 0)
        window_->unsetCursor();
    else
        window_->setCursor(CursorOf(pointer));
}

void Form::ZOrder(int position)
{
    if (position == 0)
        window_->raise();
    else
        window_->lower();
}

void Form::PopupMenu(Menu& menu)
{
    BusyScope busy;
    menu.popupAt(QCursor::pos());
}

win::HWND Form::hWnd()
{
    // Made on first request, as many forms never need a handle. After unloading none is created,
    // so the result is 0.
    if (!hwnd_ && !unloaded_) {
        hwnd_ = win::CreateWindow(
            [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM) -> win::LRESULT {
                if (message == win::WM_TIMER)
                    detail::runWindowTimer(hwnd, wParam);
                return 0;
            },
            Caption());
    }
    return hwnd_;
}

} // namespace forms
