#include "app/windows/frmGoogle.h"

#include <QUrl>
#include <QWidget>

#ifdef MW_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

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

[[maybe_unused]] int pixelsX(int twips) { return static_cast<int>(twips / forms::Screen.TwipsPerPixelX()); }
[[maybe_unused]] int pixelsY(int twips) { return static_cast<int>(twips / forms::Screen.TwipsPerPixelY()); }

} // namespace

bool IsWebMapAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

#ifdef MW_HAVE_WEBENGINE
struct frmGoogleForm::Browser {
    QWebEngineView* view = nullptr;
};
bool WebMapEmbedsBrowser() { return true; }
#else
struct frmGoogleForm::Browser { };
bool WebMapEmbedsBrowser() { return false; }
#endif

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
#ifdef MW_HAVE_WEBENGINE
    lblAddress.Visible(false);
    cmdOpen.Visible(false);
    browser_->view = new QWebEngineView(clientWidget());
    browser_->view->setGeometry(
        pixelsX(kBrowserLeft), pixelsY(kBrowserTop), pixelsX(kBrowserWidth), pixelsY(kBrowserHeight));
    browser_->view->show();
    browser_->view->load(QUrl(QString::fromStdString(WebMapAddress)));
#else
    lblAddress.Caption("This build has no embedded web browser (Qt WebEngine). The web map is at " + WebMapAddress);
#endif
}

std::string frmGoogleForm::shownAddress() const
{
#ifdef MW_HAVE_WEBENGINE
    if (browser_->view)
        return browser_->view->url().toString().toStdString();
#endif
    return {};
}

QWidget* frmGoogleForm::browserWidget() const
{
#ifdef MW_HAVE_WEBENGINE
    return browser_->view;
#else
    return nullptr;
#endif
}

} // namespace mapwright
