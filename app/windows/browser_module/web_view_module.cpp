// The web map window's embedded browser, a module of its own that the window loads the first
// time it opens (app/windows/frmGoogle.cpp): the browser's libraries are large, and linked into
// the program they would be loaded, and a drawing context made for them, at every start.
#include <QWebEngineView>

namespace QtWebEngineCore {
// The browser's own start, which makes the drawing context its pages share with the window.
// Linked into a program it runs before the application exists; loaded later, it is called here.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

extern "C" __attribute__((visibility("default"))) QWidget* mapwrightNewWebView(QWidget* parent)
{
    static const bool started = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    (void)started;
    return new QWebEngineView(parent);
}
