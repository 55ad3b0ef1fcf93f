#pragma once
// Window handles with a message procedure, SendMessage (runs at once on the calling thread) and
// a thread-safe PostMessage queue that the UI thread drains: a pump for tests, a wake callback
// for the program's event loop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = uint32_t; // 0 is no window; handles are never reused within a run

// Message numbers the layer delivers itself, with the values the engine and its logs know them by.
enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_PAINT = 0x000F,
    WM_SETCURSOR = 0x0020,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_DROPFILES = 0x0233,
    WM_APP = 0x8000,
};

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// Called for each posted message that is never delivered (the window was destroyed first),
// so the poster's payload is released exactly once.
using DiscardProc = std::function<void(UINT, WPARAM, LPARAM)>;

HWND CreateWindow(WindowProc proc, std::string title = {}, DiscardProc discard = {});
// Sends WM_DESTROY, then discards the window's queued messages through its DiscardProc.
void DestroyWindow(HWND window);
bool IsWindow(HWND window);
std::string GetWindowText(HWND window);
void SetWindowText(HWND window, std::string text);

// Mouse capture: the window that receives the mouse's messages while a button is held, also
// outside its area. The host that forwards mouse input asks GetCapture; destroying the window
// releases it. SetCapture answers the window that had it before.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

// The files of one drop: WM_DROPFILES carries a pointer to it in wParam, sent (not posted) by
// the host, which keeps it alive for the call.
struct DropFiles {
    std::vector<std::string> paths;
};

// Whether the window takes files dropped on it (WM_DROPFILES): the host that forwards drops asks
// before it sends one. Off for a new window.
void DragAcceptFiles(HWND window, bool accept);
bool AcceptsDroppedFiles(HWND window);

// Calls the window procedure at once, on the calling thread. 0 when the window is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the UI thread; any thread. False when the window is gone (the
// caller still owns whatever lParam points to).
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The UI thread is the thread that drains the queue. It is the first thread that creates a
// window unless set explicitly.
void SetUiThread();
bool IsUiThread();

// Delivers every message posted so far (and those posted by the handlers while it runs) on the
// calling thread, in posting order. Re-entrant: a handler may pump. Returns how many ran.
int PumpMessages();
// Waits up to timeoutMs for a posted message, then pumps. Returns how many ran.
int PumpMessagesFor(int timeoutMs);
// The host's event loop: called (from any thread) whenever the queue goes from empty to
// non-empty, so the loop can schedule a PumpMessages on the UI thread.
void SetWakeCallback(std::function<void()> wake);
// Messages waiting in the queue.
size_t PendingMessageCount();

// Window timers: WM_TIMER with wParam = id is posted to the window every intervalMs until
// KillTimer. Arming an id again replaces it. A timer never has more than one WM_TIMER queued.
bool SetTimer(HWND window, uintptr_t id, unsigned intervalMs);
bool KillTimer(HWND window, uintptr_t id);

} // namespace win
