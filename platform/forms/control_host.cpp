/*
 * Puts an in-process control behind a Qt widget. Window-system events enter through Surface, which
 * packs them into message parameters for send(), while the control calls back through Site for
 * services and through Sink for events. Frames run the other way: ShowFrame copies the pixels into
 * frame_ and the next paint draws that copy. CreateControl must set the site, connect the sink and
 * create the window before messages flow, and DestroyControl takes all of that down again. Site
 * may be called from worker threads, so its dialogs, printing and clipboard access hop to the UI
 * thread and wait there.
 */
#include "platform/forms/control_host.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>
#include <cstring>
#include <mutex>

#include "platform/com/activation.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/colors.h"
#include "platform/forms/form.h"
#include "platform/forms/form_window.h"
#include "platform/forms/keys.h"
#include "platform/forms/msgbox.h"
#include "platform/forms/printer.h"
#include "platform/forms/runtime.h"
#include "platform/forms/shell.h"

namespace forms {
namespace {

// The key state of mouse messages' wParam.
enum : win::WPARAM { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Left button held with Shift gives 0x1 | 0x4 = 0x5. For a release, Qt's buttons() no longer
// contains the button let go, so the up message carries only those still held.
win::WPARAM mouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    win::WPARAM state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// Packs x into the low 16 bits and y into the next 16; sizes use the same layout as width and
// height. The masks keep negative coordinates, which occur when a drag leaves the widget, from
// spilling over: x = 10, y = -2 gives 0xFFFE000A.
win::LPARAM pointParam(int x, int y)
{
    return static_cast<win::LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// The system cursors the control asks for by their identifiers.
Qt::CursorShape cursorShapeOf(int cursorId)
{
    switch (cursorId) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}

// Runs `call` on the UI thread and waits for it.
template <class F>
void onHostUiThread(QObject* context, F&& call)
{
    // A blocking queued call to the thread it is made from would deadlock, hence the direct call.
    // Because the caller waits in both cases, the lambdas passed here may capture its locals by
    // reference.
    if (QThread::currentThread() == context->thread())
        call();
    else
        QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::BlockingQueuedConnection);
}

} // namespace

// ---- the widget: window-system events become the control's window messages -------------------

class ControlHost::Surface : public QWidget {
public:
    explicit Surface(ControlHost* host) : host_(host)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is held, and the control would
        // get no hover moves.
        setMouseTracking(true);
        setAcceptDrops(true);
        // Qt no longer erases the background before a paint, so paintEvent fills the whole
        // rectangle itself when there is no control or when it shows a frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Called as the host is destroyed. The handlers test host_ before using it, so an event that
    // still reaches the widget afterwards leaves the dead host alone.
    void detach() { host_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override
    {
        if (host_)
            host_->send(win::WM_SIZE, 0, pointParam(width(), height()));
    }
    void mousePressEvent(QMouseEvent* event) override { mouse(event, true); }
    void mouseReleaseEvent(QMouseEvent* event) override { mouse(event, false); }
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so the
    // control sees down, up, double click, up.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (host_ && event->button() == Qt::LeftButton)
            host_->send(win::WM_LBUTTONDBLCLK, mouseKeyState(event->buttons(), event->modifiers()), at(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (host_)
            host_->send(win::WM_MOUSEMOVE, mouseKeyState(event->buttons(), event->modifiers()), at(event));
    }
    void wheelEvent(QWheelEvent* event) override
    {
        if (!host_)
            return;
        // The signed 16-bit step goes through uint16_t so that a negative value fills only its own
        // half of wParam: -120 becomes 0xFF88 in the upper word and the key state below stays
        // intact.
        auto delta = static_cast<int16_t>(event->angleDelta().y());
        win::WPARAM wParam = (static_cast<win::WPARAM>(static_cast<uint16_t>(delta)) << 16) |
            mouseKeyState(event->buttons(), event->modifiers());
        // The wheel message carries screen coordinates, unlike the other mouse messages here,
        // which use the widget's own.
        QPoint global = event->globalPosition().toPoint();
        host_->send(win::WM_MOUSEWHEEL, wParam, pointParam(global.x(), global.y()));
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // Focus gained by a click, by Tab or from code has other reasons and does not fire
        // FocusRegained.
        const bool cameBack = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
        if (host_ && cameBack)
            host_->fire("FocusRegained", host_->FocusRegained);
    }
    void keyPressEvent(QKeyEvent* event) override { key(event, win::WM_KEYDOWN); }
    void keyReleaseEvent(QKeyEvent* event) override { key(event, win::WM_KEYUP); }
    // The map takes the arrows and Tab itself.
    bool focusNextPrevChild(bool) override { return false; }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Any URL is enough to let the drag continue; whether it names a local file is settled in
        // dropEvent.
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!host_)
            return;
        win::DropFiles drop;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                drop.paths.push_back(url.toLocalFile().toStdString());
        // Web addresses in a mixed drop have been left out by now. With no local file left, or a
        // window that takes no files, the drop stays unaccepted.
        if (drop.paths.empty() || !win::AcceptsDroppedFiles(host_->controlWindow()))
            return;
        event->acceptProposedAction();
        // wParam holds the address of a local, so the control has to take the paths while it
        // handles the message; they are gone once dropEvent returns.
        host_->send(win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&drop), 0);
    }

private:
    static win::LPARAM at(QMouseEvent* event)
    {
        QPoint p = event->position().toPoint();
        return pointParam(p.x(), p.y());
    }
    void mouse(QMouseEvent* event, bool down)
    {
        if (!host_)
            return;
        // Focus moves before the button is examined, so even a side button, which sends no
        // message, brings the focus here.
        if (down)
            setFocus(Qt::MouseFocusReason);
        win::UINT message = 0;
        switch (event->button()) {
        case Qt::LeftButton: message = down ? win::WM_LBUTTONDOWN : win::WM_LBUTTONUP; break;
        case Qt::RightButton: message = down ? win::WM_RBUTTONDOWN : win::WM_RBUTTONUP; break;
        case Qt::MiddleButton: message = down ? win::WM_MBUTTONDOWN : win::WM_MBUTTONUP; break;
        default: return;
        }
        host_->send(message, mouseKeyState(event->buttons(), event->modifiers()), at(event));
    }
    void key(QKeyEvent* event, win::UINT message)
    {
        int virtualKey = VirtualKeyOf(event->key(), event->modifiers());
        // An ignored key event is offered to the parent widget, so keys without a virtual key code
        // are not swallowed.
        if (!host_ || virtualKey == 0) {
            event->ignore();
            return;
        }
        // The low word is the repeat count, always 1, and bits 16 to 23 hold the scan code; a
        // release also sets bits 30 and 31. Scan code 0x1E gives 0x001E0001 going down and
        // 0xC01E0001 coming up.
        win::LPARAM flags = 1 | (static_cast<win::LPARAM>(event->nativeScanCode() & 0xFF) << 16);
        if (message == win::WM_KEYUP)
            flags |= static_cast<win::LPARAM>(0xC0000000u);
        host_->send(message, static_cast<win::WPARAM>(virtualKey), flags);
        event->accept();
    }

    ControlHost* host_;
};

// The drawing the control does itself (before its first frame) goes through the host's painter.
class ControlHost::Painter : public com::DeviceContext {
public:
    explicit Painter(QPainter& painter) : painter_(painter) { }
    void fillRect(const com::Rect& area, uint32_t colorRef) override
    {
        painter_.fillRect(QRect(area.left, area.top, area.width(), area.height()), ToQColor(colorRef & 0xFFFFFFu));
    }
    void ellipse(const com::Rect& bounds) override
    {
        painter_.setPen(Qt::black);
        painter_.setBrush(Qt::NoBrush);
        // Qt's one-pixel outline reaches one pixel past the given width and height, so both are
        // reduced by one to stay inside the bounds.
        painter_.drawEllipse(QRect(bounds.left, bounds.top, bounds.width() - 1, bounds.height() - 1));
    }
    void textOut(int x, int y, const std::string& text) override
    {
        painter_.setPen(Qt::black);
        // Qt places text by its baseline while y is the top edge, so the ascent is added: y = 20
        // with an ascent of 12 draws at 32.
        painter_.drawText(QPoint(x, y + painter_.fontMetrics().ascent()), QString::fromStdString(text));
    }

private:
    QPainter& painter_;
};

void ControlHost::Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!host_ || !host_->control_) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // Sent before frame_ is tested, so a frame the control presents while handling the message is
    // shown in this same paint.
    host_->send(win::WM_PAINT, 0, 0);
    if (!host_->frame_.isNull()) {
        // White shows wherever the frame is smaller than the widget, as can happen just after it
        // has grown.
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, host_->frame_);
        return;
    }
    Painter dc(p);
    host_->control_->draw(dc, com::Rect{0, 0, width(), height()});
}

// ---- what the host lends the control ----------------------------------------------------------

namespace {
bool isOpenPrinterPage(intptr_t printer) { return printer != 0 && Printer.Page() > 0 && printer == Printer.hDC(); }

// The message boxes the control's worker threads ask for: whose turn it is, and the last answer.
struct WorkerBoxes {
    // `turn` is held for as long as a box is open, `state` only while the fields below are read or
    // written. A thread about to queue can therefore read the count without waiting for the open
    // box.
    std::mutex turn;
    std::mutex state;
    uint64_t answered = 0;
    std::string lastText;
    unsigned lastStyle = 0;
    int lastAnswer = 0;
};
// One instance serves all hosts, so boxes from the workers of different controls also take turns.
WorkerBoxes& workerBoxes()
{
    static WorkerBoxes boxes;
    return boxes;
}
} // namespace

class ControlHost::Site : public com::IControlSite {
public:
    explicit Site(ControlHost& host) : host_(host) { }

    // The control's worker threads (downloads, a live receiver) may each ask at once: their
    // boxes show one at a time, and a thread that waited while the same box was answered takes
    // that answer rather than showing it again.
    int messageBox(const std::string& text, const std::string& title, unsigned style) override
    {
        // The UI thread must not wait for `turn`: a worker holding it is itself waiting for the UI
        // thread to show its box, and neither would go on.
        if (QThread::currentThread() == host_.widget()->thread())
            return MsgBox(text, static_cast<int>(style), title);
        WorkerBoxes& boxes = workerBoxes();
        uint64_t answeredBefore = 0;
        {
            // The count has to be read before queuing. Say A and B both read 4: A shows its box
            // and raises the count to 5, then B gets its turn, finds 5 > 4 with the same text and
            // style, and returns A's answer. A thread that asks later reads 5 and shows its own
            // box.
            std::lock_guard state(boxes.state);
            answeredBefore = boxes.answered;
        }
        std::lock_guard turn(boxes.turn);
        {
            std::lock_guard state(boxes.state);
            if (boxes.answered > answeredBefore && boxes.lastText == text && boxes.lastStyle == style)
                return boxes.lastAnswer;
        }
        // Cancel stands as the answer if the call cannot be delivered to the UI thread.
        int answer = vbCancel;
        onHostUiThread(host_.widget(), [&] { answer = MsgBox(text, static_cast<int>(style), title); });
        std::lock_guard state(boxes.state);
        ++boxes.answered;
        boxes.lastText = text;
        boxes.lastStyle = style;
        boxes.lastAnswer = answer;
        return answer;
    }
    // Only http and https reach the browser, whatever the control passes.
    bool openUrl(const std::string& url) override
    {
        bool opened = false;
        onHostUiThread(host_.widget(), [&] { opened = OpenWebAddress(url); });
        return opened;
    }
    void setCursor(int cursorId) override { host_.widget()->setCursor(cursorShapeOf(cursorId)); }
    void setFocus() override { host_.widget()->setFocus(Qt::OtherFocusReason); }
    com::Rect clientRect() override
    {
        com::Rect r;
        onHostUiThread(host_.widget(), [&] { r = {0, 0, host_.widget()->width(), host_.widget()->height()}; });
        return r;
    }
    void presentFrame(const uint32_t* pixels, int width, int height, int pitchBytes) override
    {
        host_.ShowFrame(pixels, width, height, pitchBytes);
    }
    // Only the handle of the page the printer has open names a page.
    bool printablePage(intptr_t printer, int& width, int& height) override
    {
        bool open = false;
        onHostUiThread(host_.widget(), [&] {
            // When the handle is not the open page's, width and height are left as the caller had
            // them.
            open = isOpenPrinterPage(printer);
            if (open) {
                width = Printer.PageWidthPixels();
                height = Printer.PageHeightPixels();
            }
        });
        return open;
    }
    bool printPicture(intptr_t printer, const uint32_t* pixels, int width, int height, const com::Rect& page) override
    {
        bool drawn = false;
        onHostUiThread(host_.widget(), [&] {
            if (!isOpenPrinterPage(printer) || !pixels || width <= 0 || height <= 0)
                return;
            // The image wraps the caller's pixels without copying, which works because the caller
            // is blocked until the drawing is done. Rows must be packed at width * 4 bytes, since
            // no pitch is passed as it is for frames.
            const QImage picture(
                reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
            Printer.PaintPicture(picture, page.left, page.top, page.width(), page.height());
            drawn = true;
        });
        return drawn;
    }
    bool clipboardPicture(std::vector<uint32_t>& pixels, int& width, int& height) override
    {
        PicturePixels picture;
        onHostUiThread(host_.widget(), [&] { picture = Clipboard.EnginePicture(); });
        if (picture.width <= 0 || picture.height <= 0)
            return false;
        width = picture.width;
        height = picture.height;
        pixels = std::move(picture.pixels);
        return true;
    }

private:
    ControlHost& host_;
};

// Receives the control's events (always on the UI thread).
class ControlHost::Sink : public com::IDispatch {
public:
    explicit Sink(ControlHost& host) : host_(host) { }
    com::HRESULT queryInterface(const com::GUID& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        if (iid == com::IID_IDispatch) {
            *out = static_cast<com::IDispatch*>(this);
            // No reference is added because the counts are constants; the sink lives exactly as
            // long as the host's sink_ pointer keeps it.
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    // Owned by the host.
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }
    com::HRESULT getIDsOfNames(const char*, com::DISPID*) override { return com::E_NOTIMPL; }
    com::HRESULT invoke(
        com::DISPID id, com::Variant* args, unsigned count, com::Variant*, com::ExcepInfo*, unsigned*) override
    {
        // An event without a handler is dropped there, and the control still gets S_OK.
        host_.eventArrived(id, args, count);
        return com::S_OK;
    }

private:
    ControlHost& host_;
};

// ---- the host --------------------------------------------------------------------------------

ControlHost::ControlHost(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new Surface(this)), site_(std::make_unique<Site>(*this)),
      sink_(std::make_unique<Sink>(*this))
{
    // Keys sent by the key-sending object go to the map, not to whatever has the focus.
    KeySender::Target(widget());
}

// The control goes first, while the site and sink it points to still exist. The key target is
// cleared only if it is still this widget, because a host created later may have taken it over.
ControlHost::~ControlHost()
{
    DestroyControl();
    static_cast<Surface*>(widget())->detach();
    if (KeySender::Target() == widget())
        KeySender::Target(nullptr);
}

com::HRESULT ControlHost::CreateControl(const std::string& progId)
{
    DestroyControl();
    com::IControl* created = nullptr;
    com::HRESULT hr = com::CreateObjectByProgID(progId, com::IID_IControl, reinterpret_cast<void**>(&created));
    // Success without an object is turned into E_FAIL, so S_OK from this method means that there
    // is a control.
    if (hr != com::S_OK || !created)
        return hr == com::S_OK ? com::E_FAIL : hr;
    // Stored before the steps below so that DestroyControl can undo a partial start; it skips
    // whatever still has a zero cookie_ or window_.
    control_ = created;
    if ((hr = control_->setClientSite(site_.get())) != com::S_OK ||
        (hr = control_->advise(sink_.get(), &cookie_)) != com::S_OK ||
        (hr = control_->createWindow(&window_)) != com::S_OK) {
        DestroyControl();
        return hr;
    }
    send(win::WM_SIZE, 0, pointParam(widget()->width(), widget()->height()));
    widget()->update();
    return com::S_OK;
}

// Qt holds back resize events for a hidden widget until it is shown, so the size is sent from here
// instead.
void ControlHost::resizedWhileHidden()
{
    if (control_)
        send(win::WM_SIZE, 0, pointParam(widget()->width(), widget()->height()));
}

void ControlHost::DestroyControl()
{
    if (!control_)
        return;
    com::IControl* control = control_;
    // Cleared before the control is called, so a nested DestroyControl returns at once and a paint
    // during the teardown sees an empty host. handlers_ is kept, and handlers set through OnEvent
    // also serve the next control.
    control_ = nullptr;
    if (cookie_)
        control->unadvise(cookie_);
    cookie_ = 0;
    if (window_)
        control->destroyWindow();
    window_ = 0;
    control->setClientSite(nullptr);
    control->release();
    frame_ = QImage();
}

win::LRESULT ControlHost::send(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Without a window nothing is sent and MessageTap is not called either.
    if (!window_)
        return 0;
    if (MessageTap)
        MessageTap(message, wParam, lParam);
    return win::SendMessage(window_, message, wParam, lParam);
}

com::HRESULT ControlHost::Invoke(const std::string& member, std::vector<com::Variant> args, com::Variant* result)
{
    if (!control_)
        return com::E_UNEXPECTED;
    com::DISPID id = 0;
    com::HRESULT hr = control_->getIDsOfNames(member.c_str(), &id);
    if (hr != com::S_OK)
        return hr;
    // The control works on this call's own copy of the arguments. No exception or argument-error
    // details are requested, so the HRESULT is all a caller learns of a failure.
    return control_->invoke(id, args.data(), static_cast<unsigned>(args.size()), result, nullptr, nullptr);
}

void ControlHost::OnEvent(com::DISPID id, std::function<void(com::Variant* args, unsigned count)> handler)
{
    // Event 3 of a host named ctlMap is shown as "ctlMap_Event3". Setting a handler again assigns
    // into the existing entry, so lastHandler_ stays valid and finds the new one.
    handlers_[id] = EventHandler{Name() + "_Event" + std::to_string(id), std::move(handler)};
}

void ControlHost::eventArrived(com::DISPID id, com::Variant* args, unsigned count)
{
    // The null test is needed because lastEvent_ starts at 0, which could otherwise pass for a
    // remembered event with that identifier.
    if (!lastHandler_ || lastEvent_ != id) {
        auto it = handlers_.find(id);
        if (it == handlers_.end())
            return;
        lastEvent_ = id;
        lastHandler_ = &it->second;
    }
    if (!lastHandler_->run)
        return;
    // One pointer in the call, so that the function wrapping it needs no allocation of its own.
    struct Call {
        const EventHandler& handler;
        com::Variant* args;
        unsigned count;
    } call{*lastHandler_, args, count};
    RunHandler(Parent().Name(), call.handler.procedure, [at = &call] { at->handler.run(at->args, at->count); });
}

void ControlHost::ShowFrame(const uint32_t* pixels, int width, int height, int pitchBytes)
{
    // An empty frame clears the stored one, and the next paint falls back to the control's own
    // drawing.
    if (!pixels || width <= 0 || height <= 0) {
        frame_ = QImage();
    } else {
        // Each frame goes into the memory of the one before: fresh memory for every frame of a drag
        // would be met page by page, and that first touch is dearer than the copy.
        if (frame_.width() != width || frame_.height() != height || frame_.format() != QImage::Format_RGB32)
            frame_ = QImage(width, height, QImage::Format_RGB32);
        const auto* from = reinterpret_cast<const uchar*>(pixels);
        const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
        // Rows are copied singly because the pitch may exceed the row: 100 pixels take 400 bytes,
        // and a pitch of 416 skips 16. The signed offset also allows a negative pitch, with rows
        // running backwards from `pixels`.
        for (int y = 0; y < height; ++y)
            std::memcpy(frame_.scanLine(y), from + static_cast<ptrdiff_t>(y) * pitchBytes, rowBytes);
    }
    widget()->update();
}

} // namespace forms
