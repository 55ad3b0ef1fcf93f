// The web map window's embedded browser, a module of its own that the window loads the first
// time it opens (app/windows/frmGoogle.cpp): the browser's libraries are large, and linked into
// the program they would be loaded, and a drawing context made for them, at every start.
#include <QWebEngineView>

extern "C" __attribute__((visibility("default"))) QWidget* mapwrightNewWebView(QWidget* parent)
{
    return new QWebEngineView(parent);
}
