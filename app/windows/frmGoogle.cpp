/*
 * Puts the page named by the setting WebMapAddress into a browser widget, or falls back to a label
 * and a button. Form_Load tests the address first, then asks webViewMaker for the function that
 * creates the view, and hides the fallback controls only once it has one. The view is handled as a
 * plain QWidget with named properties, so this code needs no Qt WebEngine header.
 */
#include "app/windows/frmGoogle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// The browser's place and size in the window (twips).
constexpr int kBrowserLeft = 240, kBrowserTop = 360, kBrowserWidth = 9735, kBrowserHeight = 6615;
constexpr int kWindowWidth = 10880, kWindowHeight = 7780;

const RoomConnection kWebMapRoom{
    [](frmMainForm& main) { main.menus().wire(MenuId::mnuGoogle, [] { frmGoogle->Show(forms::vbModeless); }); }};

// The fraction is dropped: at 15 twips to the pixel, 240 twips become 16 pixels and 9735 become
// 649.
int pixelsX(int twips) { return static_cast<int>(twips / forms::Screen.TwipsPerPixelX()); }
int pixelsY(int twips) { return static_cast<int>(twips / forms::Screen.TwipsPerPixelY()); }

} // namespace

bool IsWebMapAddress(const std::string& address)
{
    // Strict parsing leaves a malformed address invalid, where Qt's tolerant mode would try to
    // repair it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

namespace {

using NewWebViewProc = QWidget* (*)(QWidget* parent);

// The browser module's maker of a browser view, loaded once, the first time it is asked for:
// the module beside the program, else the one this build made. Null without a browser.
NewWebViewProc webViewMaker()
{
#ifdef MW_HAVE_WEBENGINE
    // A failed search is kept as well, so a module added while the program runs is not found until
    // the next start.
    static const NewWebViewProc maker = [] {
        const QString built = QStringLiteral(MW_WEB_VIEW_MODULE);
        for (const QString& path :
            {QCoreApplication::applicationDirPath() + "/" + QFileInfo(built).fileName(), built}) {
            QLibrary module(path);
            // resolve loads the library itself and gives null when the file or the symbol is
            // absent, which sends the loop to the next path. QLibrary's destructor does not
            // unload, so the function outlives module.
            if (auto make = reinterpret_cast<NewWebViewProc>(module.resolve("mapwrightNewWebView")))
                return make;
        }
        return NewWebViewProc{};
    }();
    return maker;
#else
    return nullptr;
#endif
}

} // namespace

// The view is a QWebEngineView, reached through its properties "url" and "title".
struct frmGoogleForm::Browser {
    // Null until Form_Load creates the view; the accessors take null as no page.
    QWidget* view = nullptr;
};

bool WebMapEmbedsBrowser() { return webViewMaker() != nullptr; }

frmGoogleForm::frmGoogleForm() : Form("frmGoogle"), browser_(std::make_unique<Browser>())
{
    Caption("Google Maps View");
    BorderStyle(forms::vbSizable);
    cmdOpen.Caption("Open in Web Browser");
    cmdOpen.Click = [] {
        if (IsWebMapAddress(WebMapAddress))
            forms::OpenWebAddress(WebMapAddress);
    };
}

// Defined here because unique_ptr can delete Browser only where the struct is complete.
frmGoogleForm::~frmGoogleForm() = default;

void frmGoogleForm::Form_Load()
{
    Move(Left(), Top(), kWindowWidth, kWindowHeight);
    lblAddress.Move(kBrowserLeft, kBrowserTop, kBrowserWidth, 600);
    lblAddress.WordWrap(true);
    cmdOpen.Move(kBrowserLeft, kBrowserTop + 800, 2400, 375);
    if (!IsWebMapAddress(WebMapAddress)) {
        lblAddress.Caption("The web map address \"" + WebMapAddress + "\" is not an http or https address.");
        cmdOpen.Enabled(false);
        return;
    }
    const NewWebViewProc newWebView = webViewMaker();
    if (!newWebView) {
        lblAddress.Caption("This build has no embedded web browser (Qt WebEngine). The web map is at " + WebMapAddress);
        return;
    }
    lblAddress.Visible(false);
    cmdOpen.Visible(false);
    browser_->view = newWebView(clientWidget());
    // setGeometry counts pixels, hence the conversion from twips.
    browser_->view->setGeometry(
        pixelsX(kBrowserLeft), pixelsY(kBrowserTop), pixelsX(kBrowserWidth), pixelsY(kBrowserHeight));
    browser_->view->show();
    browser_->view->setProperty("url", QUrl(QString::fromStdString(WebMapAddress)));
}

std::string frmGoogleForm::shownAddress() const
{
    if (browser_->view)
        return browser_->view->property("url").toUrl().toString().toStdString();
    return {};
}

QWidget* frmGoogleForm::browserWidget() const { return browser_->view; }

} // namespace mapwright
