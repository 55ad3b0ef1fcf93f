#pragma once
// Shell services in their safe form. Web addresses taken from loaded files are outside input:
// only http and https open; file:, javascript:, local paths and every other scheme are refused,
// except an existing picture file where a window opens a photograph (OpenPhotoFile). Showing a
// file in its folder asks the desktop's file manager over D-Bus and falls back to opening the
// folder; both start programs with an argument vector, never through a shell. The key sender
// delivers its keys straight to the map's widget, whatever has the focus.
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace forms {

// How the services reach the desktop; tests install recording ones.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Runs argv[0] with the rest as its arguments. With `wait`, answers whether it ran and
    // exited with 0 (within a few seconds); otherwise whether it started.
    virtual bool run(const std::vector<std::string>& argv, bool wait) = 0;
};
// nullptr restores the desktop's own.
void SetShellLauncher(std::shared_ptr<ShellLauncher> launcher);

// Opens an http or https address in the browser; false (nothing opened) for anything else.
bool OpenWebAddress(const std::string& address);
// Whether OpenWebAddress would open the address.
bool IsWebAddress(const std::string& address);
// Opens an existing picture file (jpg, jpeg, png, gif, bmp, tif, tiff) with the desktop's
// viewer; false for anything else.
bool OpenPhotoFile(const std::string& path);
// Shows the file selected in its folder in the file manager; opens the folder when no file
// manager answers. False when neither could be started or the file's folder does not exist.
bool RevealInFolder(const std::string& path);
// Opens an existing folder in the file manager; false for anything that is not a folder.
bool OpenFolder(const std::string& folder);

// The key-sending shell object ("wscript.shell"'s SendKeys): keys in the shell's notation
// ("g", "3", "{ENTER}", "{ESC}", "{TAB}", "{PGUP}", "{PGDN}", "{LEFT}" ...). With wait the keys
// are delivered before SendKeys returns; otherwise they are queued for the event loop.
class KeySender {
public:
    void SendKeys(const std::string& keys, bool wait = false);
    // The widget that receives the keys (the map's host widget registers itself).
    static void Target(QWidget* widget);
    static QWidget* Target();
};

} // namespace forms
