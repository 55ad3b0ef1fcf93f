// The main window's commands that need no window of their own: the view's parameters written to
// a file, the printed-map order page, and the program's web pages.
#include <cmath>

#include "app/files/file_question.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/status_line.h"
#include "app/shell/web_pages.h"

namespace mapwright {
namespace {

constexpr long kAskOverwriteAndCreate = 0x2002;
constexpr int16_t kOrderAtViewCentre = 0;

// Twips to whole pixels, halves to the even neighbour.
int32_t wholePixels(float twips, int twipsPerPixel)
{
    return static_cast<int32_t>(std::nearbyint(twips / static_cast<float>(twipsPerPixel)));
}

} // namespace

void frmMainForm::wireMainCommands()
{
    MainMenus& m = menus();
    m.wire(MenuId::mnuExportParams, [this] { mnuExportParams_Click(); });
    m.wire(MenuId::mnuOrder, [this] { CallControl("orderMap", {I2Arg(kOrderAtViewCentre)}); });
    m.wire(MenuId::Help2, [] { ShowWebPage(ProductPage("/manual.php")); });
    m.wire(MenuId::mnuCheckUpdate, [] { ShowWebPage(ProductPage("/download.php")); });
}

void frmMainForm::mnuExportParams_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = "view.mwv",
        .filter = "Mapwright View Format (*.mwv)|*.mwv",
        .flags = kAskOverwriteAndCreate,
        .title = "Export View Parameters to..."});
    if (!chosen)
        return;
    const std::string path = *chosen;
    WriteOrSayWhy(path, [&] {
        double written = -1;
        forms::IgnoreErrors([&] {
            written = CallControl("exportViewParams",
                {TextArg(path), I4Arg(wholePixels(Width(), twipsPerPixelX)),
                    I4Arg(wholePixels(Height(), twipsPerPixelY))});
        });
        return written;
    });
}

} // namespace mapwright
