#include "terrakit/control/TerrakitCtl.h"

#include "platform/fault/exception_codes.h"
#include "platform/fault/translator.h"
#include "platform/port/numbers.h"
#include "platform/port/read_note.h"

#include "terrakit/control/control_module.h"
#include "terrakit/control/engine_lifecycle.h"
#include "terrakit/control/event_table.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/host_entry.h"
#include "terrakit/control/worker_messages.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/crash_report.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

std::atomic<CTerrakitCtrl*> theControl{nullptr};

namespace {

constexpr int32_t kStartColors[10] = {
    0x0000FF, 0xFEED1D, 0xFF1919, 0xFF1919, 0x00FF00, 0x38538B, 0x1BFAEF, 0x46F222, 0xB01175, 0x00FF00};
constexpr uint32_t kWhite = 0xFFFFFF;
// What a fault in the host's event handler is reported under.
constexpr const char* kFireEventContext = "CTerrakitCtrl::FireEvent";
constexpr int kQuietDropCount = 5;

// A host's handler that failed inside the event connection: a fault when the thread recorded a
// new one meanwhile, else an exception of the handler's own.
void reportHandlerFailure(const fault::ExceptionRecord& before)
{
    const fault::ExceptionPointers& after = fault::lastFault();
    const fault::ExceptionRecord& now = after.record;
    const bool faulted = now.code != before.code || now.signal != before.signal ||
        now.signalCode != before.signalCode || now.faultAddress != before.faultAddress;
    reportException(faulted ? after.record.code : fault::EXCEPTION_CPP, faulted ? &after : nullptr, kFireEventContext);
}

// Positions and sizes travel as two signed 16-bit halves of lParam.
int lowWord(win::LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
int highWord(win::LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

com::Variant toHostArgument(const EventArg& arg)
{
    switch (arg.index()) {
    case 0: return com::Variant::fromI2(std::get<int16_t>(arg));
    case 1: return com::Variant::fromI4(std::get<int32_t>(arg));
    case 2: return com::Variant::fromR4(std::get<float>(arg));
    case 3: return com::Variant::fromR8(std::get<double>(arg));
    case 4: return com::Variant::fromBool(std::get<bool>(arg));
    default: return com::Variant::fromBstr(com::SysAllocString(std::get<std::string>(arg)));
    }
}

void reportDropFailure(const std::string& path, int16_t result)
{
    if (result == kFailed) {
        const std::string reason = port::lastReadNote();
        hostMessageBox(port::cformat("Error reading \"%s\".", path.c_str()) + (reason.empty() ? "" : "\r\n" + reason),
            MB_ICONERROR);
    } else if (result == kOk)
        warnNothingToShow(path);
    else if (result == kReadWithErrors)
        warnReadWithErrors(path);
    else if (result == kLinkedDocumentUnavailable)
        hostMessageBox("Error reading KML data from server.  Note that newer google maps network links are not "
                       "supported yet, since change to https:// was made.",
            MB_ICONERROR);
}

} // namespace

CTerrakitCtrl::CTerrakitCtrl()
{
    sink_.control = this;
    frames_.services = &siteServices_;
    moduleObjectCreated();
}

CTerrakitCtrl::~CTerrakitCtrl()
{
    destroyWindow();
    setClientSite(nullptr);
    connection_.clear();
    moduleObjectDestroyed();
}

com::HRESULT CTerrakitCtrl::queryInterface(const com::GUID& iid, void** out)
{
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    if (iid != com::IID_IUnknown && iid != com::IID_IDispatch && iid != com::IID_IControl && iid != DIID__DTerrakit)
        return com::E_NOINTERFACE;
    addRef();
    *out = static_cast<com::IControl*>(this);
    return com::S_OK;
}

uint32_t CTerrakitCtrl::addRef() { return ++refs_; }

uint32_t CTerrakitCtrl::release()
{
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

com::HRESULT CTerrakitCtrl::setClientSite(com::IControlSite* site)
{
    siteServices_.site = site;
    if (site)
        setHostServices(&siteServices_);
    else if (hostServices() == &siteServices_)
        setHostServices(nullptr);
    return com::S_OK;
}

com::HRESULT CTerrakitCtrl::advise(com::IDispatch* sink, uint32_t* cookie) { return connection_.advise(sink, cookie); }

com::HRESULT CTerrakitCtrl::unadvise(uint32_t cookie) { return connection_.unadvise(cookie); }

com::HRESULT CTerrakitCtrl::createWindow(win::HWND* window)
{
    if (!window)
        return com::E_POINTER;
    if (!window_) {
        win::CreateWindow(
            [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                if (message == win::WM_CREATE)
                    window_ = hwnd;
                return windowProc(message, wParam, lParam);
            },
            "Terrakit",
            [](win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                discardWorkerMessage(message, wParam, lParam);
            });
    }
    *window = window_;
    return window_ ? com::S_OK : com::E_FAIL;
}

com::HRESULT CTerrakitCtrl::destroyWindow()
{
    if (window_)
        win::DestroyWindow(window_);
    window_ = 0;
    return com::S_OK;
}

com::HRESULT CTerrakitCtrl::draw(com::DeviceContext& dc, const com::Rect& bounds)
{
    OnDraw(dc, bounds);
    return com::S_OK;
}

com::HRESULT CTerrakitCtrl::getPropertyPages(com::GUID* pages, unsigned capacity, unsigned* count)
{
    if (!count)
        return com::E_POINTER;
    *count = 1;
    if (pages && capacity >= 1)
        pages[0] = CLSID_TerrakitPropPage;
    return com::S_OK;
}

void CTerrakitCtrl::FireEvent(const EngineEvent& event) { FireEvent(event.id, event.args); }

void CTerrakitCtrl::FireEvent(EventId id, std::span<const EventArg> values)
{
    const com::MemberInfo* row = findEvent(id);
    if (!row || !eventArgsMatch(*row, values) || values.size() > kMaxEventArgs) {
        logPrintf(
            "Event %d was raised with arguments that do not match its parameters; not fired\n", static_cast<int>(id));
        return;
    }
    if (connection_.sinkCount() == 0)
        return;
    const int depthBefore = firingDepth_;
    const bool outermost = depthBefore == 0;
    const auto keptText = [&](size_t i) { return outermost && std::holds_alternative<std::string>(values[i]); };
    com::Variant args[kMaxEventArgs];
    for (size_t i = 0; i < values.size(); ++i)
        args[i] = keptText(i) ? com::Variant::fromBstr(eventTexts_[i].assign(std::get<std::string>(values[i])))
                              : toHostArgument(values[i]);
    // A fault in the host's handler is the host's: it is reported like any other, whether the
    // event was raised here or posted by a worker, and the engine's method goes on with what it
    // was doing. The arguments are freed either way. A fault the connection could throw comes
    // back as its failure; one that could only jump back lands in the guard here.
    const fault::ExceptionRecord faultBefore = fault::lastFault().record;
    const size_t heldBefore = connection_.heldDepth();
    firingDepth_ = depthBefore + 1;
    const com::HRESULT fired = runGuarded(kFireEventContext, com::S_OK,
        [&] { return connection_.fire(static_cast<com::DISPID>(id), args, static_cast<unsigned>(values.size())); });
    firingDepth_ = depthBefore; // as it was, even where a fault jumped past a nested fire's end
    connection_.releaseHeldAbove(heldBefore);
    if (fired == com::DISP_E_EXCEPTION)
        reportHandlerFailure(faultBefore);
    for (size_t i = 0; i < values.size(); ++i)
        if (args[i].kind == com::Kind::Bstr && !keptText(i))
            com::VariantClear(args[i]);
}

win::LRESULT CTerrakitCtrl::windowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    HostEntry entry(message != win::WM_DESTROY);
    try {
        switch (message) {
        case win::WM_CREATE: return OnCreate();
        case win::WM_DESTROY: OnDestroy(); return 0;
        case win::WM_LBUTTONDOWN: OnLButtonDown(lowWord(lParam), highWord(lParam)); return 0;
        case win::WM_LBUTTONUP: OnLButtonUp(lowWord(lParam), highWord(lParam)); return 0;
        case win::WM_MOUSEMOVE: OnMouseMove(lowWord(lParam), highWord(lParam)); return 0;
        case win::WM_RBUTTONDOWN: OnRButtonDown(lowWord(lParam), highWord(lParam)); return 0;
        case win::WM_RBUTTONUP: OnRButtonUp(lowWord(lParam), highWord(lParam)); return 0;
        case win::WM_MOUSEWHEEL: OnMouseWheel(highWord(static_cast<win::LPARAM>(wParam))); return 0;
        case win::WM_SIZE: OnSize(lowWord(lParam), highWord(lParam)); return 0;
        // The control sets its cursors itself; the window class cursor is never applied.
        case win::WM_SETCURSOR: return 1;
        case win::WM_KEYDOWN:
            OnKeyDown(static_cast<unsigned>(wParam), lParam & 0xFFFF, (lParam >> 16) & 0xFFFF);
            return 0;
        case win::WM_KEYUP: OnKeyUp(static_cast<unsigned>(wParam), lParam & 0xFFFF, (lParam >> 16) & 0xFFFF); return 0;
        case win::WM_DROPFILES:
            if (wParam)
                OnDropFiles(*reinterpret_cast<const DropFiles*>(wParam));
            return 0;
        case WM_WORKERCURSOR: siteServices_.applyPostedCursor(); return 1;
        case WM_FRAMEREADY: frames_.showOnSite(); return 1;
        case WM_WORKERPAINT:
            guarded("CTerrakitCtrl::OnWorkerPaint", false, [] {
                paintAskedFrame();
                return true;
            });
            return 1;
        default: return handleWorkerMessage(message, wParam, lParam) ? 1 : 0;
        }
    } catch (const std::exception& e) {
        logPrintf("CTerrakitCtrl window message 0x%X: exception %s\n", message, e.what());
    } catch (...) {
        logPrintf("CTerrakitCtrl window message 0x%X: unknown exception\n", message);
    }
    return 0;
}

int CTerrakitCtrl::OnCreate()
{
    for (size_t slot = 0; slot < std::size(kStartColors); ++slot)
        defaultColors[slot] = kStartColors[slot];
    // The window's thread is the host's UI thread: a fault in a guarded call made there must be
    // answered, not end the host, and the host installs nothing of its own.
    prepareThreadForGuards();
    theControl = this;
    setControlWindow(window_);
    setEventSink(&sink_);
    setFrameSink(&frames_);
    setFramesOnUiThreadOnly(true);
    paintState.engineReady = false;
    return 0;
}

void CTerrakitCtrl::OnDestroy()
{
    shutdownEngine();
    // No later log line may go to a closed file.
    closeLogFile();
    CTerrakitCtrl* self = this;
    if (theControl.compare_exchange_strong(self, nullptr)) {
        setFramesOnUiThreadOnly(false);
        setEventSink(nullptr);
        setControlWindow(0);
        if (frameSink() == &frames_)
            setFrameSink(nullptr);
    }
}

void CTerrakitCtrl::OnDraw(com::DeviceContext& dc, const com::Rect& bounds)
{
    guarded("CTerrakitCtrl::OnDraw", false, [&] {
        if (!paintState.engineReady) {
            dc.fillRect(bounds, kWhite);
            dc.ellipse(bounds);
            dc.textOut(0, 0, port::cformat("%d,%d", bounds.width(), bounds.height()));
        } else if (!exporting()) {
            Paint(0);
        }
        return true;
    });
}

void CTerrakitCtrl::OnDropFiles(const DropFiles& drop)
{
    guarded("CTerrakitCtrl::OnDropFiles", false, [&] {
        int count = static_cast<int>(drop.paths.size());
        for (const std::string& path : drop.paths) {
            int16_t result = AddLayer(path, false, false, false);
            if (count < kQuietDropCount)
                reportDropFailure(path, result);
        }
        if (count == 1)
            moveMapTo(-1.0, -1.0, 0, true, drop.paths.front());
        return true;
    });
}

int CTerrakitCtrl::SiteServices::messageBox(const std::string& text, const std::string& title, unsigned style)
{
    return site ? site->messageBox(text, title, style) : IDCANCEL;
}

bool CTerrakitCtrl::SiteServices::openUrl(const std::string& url)
{
    return site && isOpenableAddress(url) && site->openUrl(url);
}

// Workers never touch the host: a cursor asked for on a painting worker travels to the UI thread,
// and while one message is on its way later asks only replace the cursor it will apply.
void CTerrakitCtrl::SiteServices::setCursor(int cursorId)
{
    if (win::IsUiThread()) {
        if (site)
            site->setCursor(cursorId);
        return;
    }
    if (postedCursor.exchange(cursorId) != kNoCursor)
        return;
    if (!postToControl(WM_WORKERCURSOR))
        postedCursor = kNoCursor;
}

void CTerrakitCtrl::SiteServices::applyPostedCursor()
{
    int cursorId = postedCursor.exchange(kNoCursor);
    if (cursorId != kNoCursor && site)
        site->setCursor(cursorId);
}

void CTerrakitCtrl::SiteServices::setFocus()
{
    if (site)
        site->setFocus();
}

bool CTerrakitCtrl::SiteServices::clientRect(int& width, int& height)
{
    if (!site)
        return false;
    com::Rect r = site->clientRect();
    width = r.width();
    height = r.height();
    return true;
}

bool CTerrakitCtrl::SiteServices::printablePage(intptr_t printer, int& width, int& height)
{
    return site && site->printablePage(printer, width, height);
}

bool CTerrakitCtrl::SiteServices::printPicture(intptr_t printer, const std::vector<uint32_t>& pixels, int width,
    int height, int left, int top, int right, int bottom)
{
    if (!site || width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    return site->printPicture(printer, pixels.data(), width, height, com::Rect{left, top, right, bottom});
}

bool CTerrakitCtrl::SiteServices::clipboardPicture(std::vector<uint32_t>& pixels, int& width, int& height)
{
    return site && site->clipboardPicture(pixels, width, height);
}

gfx::Point CTerrakitCtrl::Frames::clientSize() const
{
    int width = 0, height = 0;
    if (!services || !services->clientRect(width, height))
        return {0, 0};
    return {width, height};
}

void CTerrakitCtrl::Frames::present(const uint32_t* pixels, int width, int height, int pitchBytes)
{
    std::unique_lock<std::mutex> lock(mutex_);
    frame_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitchBytes);
        std::copy_n(row, width, frame_.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    width_ = width;
    height_ = height;
    fresh_ = true;
    // The host is told on its own thread; a worker's frames wait for the UI thread, and frames
    // presented while one waits are shown as the latest.
    if (win::IsUiThread()) {
        lock.unlock();
        showOnSite();
    } else if (!showPending_.exchange(true)) {
        postToControl(WM_FRAMEREADY);
    }
}

// The host is called with no lock held: a fault in its presentFrame may leave by a jump that runs
// no destructor, and a lock held across the call would stay taken for the next frame. The latest
// frame moves into the one the UI thread shows from, which only the UI thread touches.
void CTerrakitCtrl::Frames::showOnSite()
{
    showPending_ = false;
    com::IControlSite* site = services ? services->site : nullptr;
    if (!site)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fresh_) {
            shown_.swap(frame_);
            shownWidth_ = width_;
            shownHeight_ = height_;
            fresh_ = false;
        }
    }
    site->presentFrame(shown_.data(), shownWidth_, shownHeight_, shownWidth_ * static_cast<int>(sizeof(uint32_t)));
}

// A camera drag ends with the right button unless the left one still turns the 3-D view or the
// model is still being built.
void CTerrakitCtrl::OnRButtonUp(int, int)
{
    EngineGuard lock(sceneLock);
    interaction.rightDragging = false;
    win::ReleaseCapture();
    bool leftTurns3d = paintInputs.leftDragging && currentViewMode() == ViewMode::View3d;
    if (!leftTurns3d && currentViewMode() != ViewMode::Building3d) {
        interaction.cameraDragX = -99;
        interaction.cameraDragY = -99;
    }
}

} // namespace terrakit
