#pragma once
// What the engine asks of its host: message boxes, URL opening, cursors, the clipboard image
// and printing. The control shell installs the real host; tests install a scripted double.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terrakit/core/cursor_table.h"

namespace terrakit {

// Message-box styles and answers, with the values the forms layer and the engine share.
enum MessageBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

inline constexpr const char* kMessageBoxTitle = "Mapwright";

class HostServices {
public:
    virtual ~HostServices() = default;
    // Shows a modal message box owned by the control's window; returns an IDxxx answer.
    virtual int messageBox(const std::string& text, const std::string& title, unsigned style) = 0;
    // Opens an address in the desktop's browser or viewer (only what isOpenableAddress allows
    // reaches it).
    virtual bool openUrl(const std::string& url) = 0;
    // Shows entry cursorId of the cursor table (cursor_table.h).
    virtual void setCursor(int /*cursorId*/) { }
    // Gives the control's window the keyboard focus.
    virtual void setFocus() { }
    // The size of the control's area in pixels; false when the host cannot tell.
    virtual bool clientRect(int& /*width*/, int& /*height*/) { return false; }
    // Printing on the page the host's printer handle names: its printable size in printer
    // pixels; false when the handle names no page.
    virtual bool printablePage(intptr_t /*printer*/, int& /*width*/, int& /*height*/) { return false; }
    // Draws the picture (rows top first, 0xAARRGGBB pixels) scaled into the page rectangle
    // (printer pixels); false when it could not be drawn.
    virtual bool printPicture(intptr_t /*printer*/, const std::vector<uint32_t>& /*pixels*/, int /*width*/,
        int /*height*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/)
    {
        return false;
    }
    // The picture on the host's clipboard (rows top first, 0xAARRGGBB pixels); false when it
    // holds none.
    virtual bool clipboardPicture(std::vector<uint32_t>& /*pixels*/, int& /*width*/, int& /*height*/) { return false; }
};

void setHostServices(HostServices* host);
HostServices* hostServices();

// Asks the host for a message box titled "Mapwright". May be called from any thread, but never
// while an engine lock is held (the host's box runs a nested loop that may call back into the
// engine). Without a host the answer is IDCANCEL for questions and IDOK otherwise.
int hostMessageBox(const std::string& text, unsigned style);
// Opens the address when isOpenableAddress allows it; anything else is refused and logged.
bool hostOpenUrl(const std::string& url);
bool isWebAddress(const std::string& url);
// An http or https address, or the file:// address of an existing image file (the link of a
// photo waypoint names its photograph).
bool isOpenableAddress(const std::string& url);
// The address the host opens for a waypoint's link: the link itself when it is http or https,
// the file:// address of the existing image file it names; empty for anything else.
std::string linkAddress(const std::string& link);

// A host for tests: answers from a script (in order; then the default) and records every box.
class ScriptedHost : public HostServices {
public:
    struct Box {
        std::string text;
        std::string title;
        unsigned style;
    };

    std::vector<int> answers; // consumed front to back
    int defaultAnswer = IDOK;
    std::vector<Box> boxes; // every box asked for
    std::vector<std::string> openedUrls;
    std::vector<int> cursors; // every cursor shown, in order

    int messageBox(const std::string& text, const std::string& title, unsigned style) override;
    bool openUrl(const std::string& url) override;
    void setCursor(int cursorId) override { cursors.push_back(cursorId); }
    // The boxes asked for so far; safe while another thread asks for one.
    size_t boxCount() const;
};

} // namespace terrakit
