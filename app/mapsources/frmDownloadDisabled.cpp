#include "app/mapsources/frmDownloadDisabled.h"

#include <QPixmap>

#include "app/main/frmMain.h"
#include "app/mapsources/download_toggle.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"

namespace mapwright {
namespace {

// The retired sets: the old topographic and aerial tiles.
constexpr int32_t kFirstCurrentTileSet = 12;
const char* const kRetiredServerName = "Microsoft Research Maps";
const char* const kMakersSite = "https://mapwright.example.org";

std::string retiredServerHint()
{
    return std::string("You are using one of the old ") + kRetiredServerName +
           " (Terraserver) map tiles. That server has been deprecated and is no longer up. Access is read-only. "
           "Please try MyTopo or USTopo as a more reliable alternative.";
}

void styleText(forms::Label& label, const std::string& text, bool bold = false)
{
    label.WordWrap(true);
    label.Caption(text);
    if (bold)
        label.FontBold(true);
}

} // namespace

frmDownloadDisabledForm::frmDownloadDisabledForm() : Form("frmDownloadDisabled")
{
    Caption("Downloading disabled");
    BorderStyle(forms::vbFixedToolWindow);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    StartUpPosition(forms::vbStartUpOwner);
    styleText(lblIntro, "Sorry, Mapwright is having trouble contacting one or more of its map servers.  A few "
                        "things that might be happening:");
    styleText(MSRlabel, retiredServerHint(), true);
    styleText(mapquestlabel,
        "Open Aerial / Mapquest tile errors may mean Mapwright is over quota. To get a (free) separate 15,000 "
        "tile allocation for Mapquest tiles see Options->Preferences->Tiles->Mapquest API Key.",
        true);
    styleText(lblHiccup, "It may simply be a server hiccup.  Try re-enabling downloading or switching tilesets.  "
                         "Mapwright has three different sources for both topo and aerial maps.  See the 'Map' menu "
                         "for more options.");
    styleText(lblFirewall, "If you have firewall software you need to allow Mapwright http (port 80) access, like "
                           "a web browser.");
    styleText(lblProxy,
        "If you use a proxy server you need to set Mapwright to use it in Options->Preferences->Internet.");
    styleText(lblArea, "The map type you are accessing may not be valid in the area where you have the map "
                       "centered.  Try switching to a different map type.");
    styleText(lblVersion, std::string("Check ") + kMakersSite +
                              " for a newer version.  Server configuration changes periodically and sometimes we "
                              "need to issue a new version to account.");
    styleText(lblToggle, "The download toggle is located on the toolbar and looks like this:", true);
    styleText(lblOr, "Or you can:");
    cmdenable.Caption("Re-enable now");
    cmdOK.Caption("Dismiss");
    cmdenable.Click = [this] {
        ReenableDownloadingAsAClick();
        forms::Unload(*this);
    };
    cmdOK.Click = [this] { forms::Unload(*this); };
}

void frmDownloadDisabledForm::Form_Load()
{
    Move(Left(), Top(), 6600, 7800);
    lblIntro.Move(240, 180, 6000, 480);
    // Both hints share one place; when both apply the quota hint goes below the other.
    MSRlabel.Move(240, 720, 6000, 900);
    mapquestlabel.Move(240, 1680, 6000, 720);
    lblHiccup.Move(240, 2460, 6000, 720);
    lblFirewall.Move(240, 3240, 6000, 480);
    lblProxy.Move(240, 3780, 6000, 480);
    lblArea.Move(240, 4320, 6000, 720);
    lblVersion.Move(240, 5100, 6000, 720);
    lblToggle.Move(240, 5940, 5200, 540);
    imgToggle.Move(5520, 5940, 360, 360);
    imgToggle.Picture(QPixmap(":/toolbar/ToggleDownloading.png"));
    lblOr.Move(240, 6900, 1200, 300);
    cmdenable.Move(1560, 6780, 1800, 420);
    cmdOK.Move(3480, 6780, 1800, 420);
}

void frmDownloadDisabledForm::Form_Activate()
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    MSRlabel.Visible(main->getCurrentTileset(main->cmbTileSet, SimpleTileSetNames) < kFirstCurrentTileSet);
    const std::string shown = main->cmbTileSet.Text();
    const bool quota = shown == "Mapquest OSM" || shown == "Open Aerial";
    mapquestlabel.Visible(quota);
    mapquestlabel.Top(MSRlabel.Visible() ? 1680 : 720);
}

void OpenDownloadDisabledNotice()
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    auto visible = [](forms::Form* form) { return form && form->Visible(); };
    if (visible(frmAbout.loaded()) || visible(frmCrashReport.loaded()))
        return;
    frmDownloadDisabled->Show(forms::vbModeless, main);
}

} // namespace mapwright
