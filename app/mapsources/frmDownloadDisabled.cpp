#include "app/mapsources/frmDownloadDisabled.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "app/main/frmMain.h"
#include "app/main/room_handoffs.h"
#include "app/mapsources/download_toggle.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"

namespace mapwright {
namespace {

// The retired sets: the old topographic and aerial tiles.
constexpr int32_t kFirstCurrentTileSet = 12;
const char* const kRetiredServerName = "public aerial photo and topographic";

std::string retiredServerHint()
{
    return std::string("You are using one of the old ") + kRetiredServerName +
        " (Terraserver) map tiles. That server has been deprecated and is no longer up. Access is read-only. "
        "Please try MyTopo or USTopo as a more reliable alternative.";
}

// The notice's layout, in twips: the text column, the gaps, the picture and the buttons.
constexpr forms::Twips kMargin = 240;
constexpr forms::Twips kTextWidth = 6000;
constexpr forms::Twips kParagraphGap = 120;
constexpr forms::Twips kToggleTextWidth = 5200;
constexpr forms::Twips kPictureSide = 360;
constexpr forms::Twips kButtonWidth = 1800;
constexpr forms::Twips kButtonHeight = 420;
constexpr forms::Twips kButtonGap = 120;

// Places the label at the top, as wide as given and as high as its text; answers its bottom.
forms::Twips placeParagraph(forms::Label& label, forms::Twips top, forms::Twips width = kTextWidth)
{
    label.Move(kMargin, top, width, label.Height());
    const forms::Twips height = WrappedLabelHeight(label);
    label.Height(height);
    return top + height;
}

// The window's inner area made that large (its frame, once there is one, added around it).
void resizeInnerArea(forms::Form& form, forms::Twips width, forms::Twips height)
{
    const auto frameWidth = static_cast<forms::Twips>(form.Width() - form.ScaleWidth());
    const auto frameHeight = static_cast<forms::Twips>(form.Height() - form.ScaleHeight());
    form.Move(form.Left(), form.Top(), width + frameWidth, height + frameHeight);
}

void styleText(forms::Label& label, const std::string& text, bool bold = false)
{
    label.WordWrap(true);
    label.Caption(text);
    if (bold)
        label.FontBold(true);
}

// The map says why downloading went off in its line of passing messages, whose box reaches from
// this far above the map's bottom edge down to the second: the notice keeps clear of that band.
constexpr int kMapMessageTopRise = 100;
constexpr int kMapMessageBottomRise = 55;

// The notice opens centred on the main window; where it would cover the map's line that says
// why, it moves up until it clears the line, as far as the screen lets it.
void keepClearOfTheMapMessage(forms::Form& notice, frmMainForm& main)
{
    QWidget* map = main.GPS.widget();
    QWidget* window = notice.window();
    if (!map || !window)
        return;
    const int mapBottom = map->mapToGlobal(QPoint(0, map->height())).y();
    const int lineTop = mapBottom - kMapMessageTopRise;
    const QRect frame = window->frameGeometry();
    if (frame.bottom() < lineTop || frame.top() > mapBottom - kMapMessageBottomRise)
        return;
    const QScreen* screen = window->screen();
    const int screenTop = screen ? screen->availableGeometry().top() : 0;
    const int top = std::max(screenTop, lineTop - frame.height());
    notice.Move(notice.Left(), forms::PixelsToTwips(top, forms::Screen.TwipsPerPixelY()));
}

// Dismissed, the notice is not said again this session unless the user switches downloading
// back on: offline, every new file and every move of the map would otherwise bring it back.
bool dismissedThisSession = false;

} // namespace

frmDownloadDisabledForm::frmDownloadDisabledForm() : Form("frmDownloadDisabled")
{
    Caption("Downloading disabled");
    BorderStyle(forms::vbFixedToolWindow);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    StartUpPosition(forms::vbStartUpOwner);
    styleText(lblIntro,
        "Sorry, Mapwright is having trouble contacting one or more of its map servers.  A few "
        "things that might be happening:");
    styleText(MSRlabel, retiredServerHint(), true);
    styleText(mapquestlabel,
        "Open Aerial / Mapquest tile errors may mean Mapwright is over quota. To get a (free) separate 15,000 "
        "tile allocation for Mapquest tiles see Options->Preferences->Tiles->Mapquest API Key.",
        true);
    styleText(lblHiccup,
        "It may simply be a server hiccup.  Try re-enabling downloading or switching tilesets.  "
        "Mapwright has three different sources for both topo and aerial maps.  See the 'Map' menu "
        "for more options.");
    styleText(lblFirewall,
        "If you have firewall software you need to allow Mapwright http (port 80) access, like "
        "a web browser.");
    styleText(
        lblProxy, "If you use a proxy server you need to set Mapwright to use it in Options->Preferences->Internet.");
    styleText(lblArea,
        "The map type you are accessing may not be valid in the area where you have the map "
        "centered.  Try switching to a different map type.");
    styleText(lblVersion,
        "Check " + ProductWebSite +
            " for a newer version.  Server configuration changes periodically and sometimes we "
            "need to issue a new version to account.");
    styleText(lblToggle, "The download toggle is located on the toolbar and looks like this:", true);
    styleText(lblOr, "Or you can:");
    cmdenable.Caption("Re-enable now");
    cmdOK.Caption("Dismiss");
    cmdOK.Cancel(true);
    cmdenable.Click = [this] {
        ReenableDownloadingAsAClick();
        forms::Unload(*this);
    };
    cmdOK.Click = [this] {
        dismissedThisSession = true;
        forms::Unload(*this);
    };
}

void frmDownloadDisabledForm::Form_QueryUnload(int& /*Cancel*/, int UnloadMode)
{
    if (UnloadMode == forms::vbFormControlMenu)
        dismissedThisSession = true;
}

void frmDownloadDisabledForm::Form_Load()
{
    imgToggle.Picture(QPixmap(":/toolbar/ToggleDownloading.png"));
    layOut();
}

void frmDownloadDisabledForm::Form_Activate() { chooseHints(); }

void frmDownloadDisabledForm::chooseHints()
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    MSRlabel.Visible(main->comboTileSet() < kFirstCurrentTileSet);
    const std::string shown = main->cmbTileSet.Text();
    mapquestlabel.Visible(shown == "Mapquest OSM" || shown == "Open Aerial");
    layOut();
}

// The paragraphs one below the other, each as high as its text; the hints share one place
// (the quota hint below the other when both apply), which closes up when neither applies.
void frmDownloadDisabledForm::layOut()
{
    forms::Twips top = placeParagraph(lblIntro, kMargin) + kParagraphGap;
    for (forms::Label* hint : {&MSRlabel, &mapquestlabel})
        if (hint->Visible())
            top = placeParagraph(*hint, top) + kParagraphGap;
    for (forms::Label* paragraph : {&lblHiccup, &lblFirewall, &lblProxy, &lblArea, &lblVersion})
        top = placeParagraph(*paragraph, top) + kParagraphGap;
    const forms::Twips toggleBottom = placeParagraph(lblToggle, top, kToggleTextWidth);
    imgToggle.Move(kMargin + kToggleTextWidth + kParagraphGap, top, kPictureSide, kPictureSide);
    top = std::max(toggleBottom, top + kPictureSide) + 2 * kParagraphGap;

    lblOr.Move(kMargin, top, kMargin + kTextWidth - 2 * (kButtonWidth + kButtonGap) - kMargin, lblOr.Height());
    const forms::Twips orHeight = WrappedLabelHeight(lblOr);
    const forms::Twips rowHeight = std::max(orHeight, kButtonHeight);
    lblOr.Move(kMargin, top + (rowHeight - orHeight) / 2, lblOr.Width(), orHeight);
    const forms::Twips buttonsLeft = kMargin + kTextWidth - 2 * kButtonWidth - kButtonGap;
    cmdenable.Move(buttonsLeft, top + (rowHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    cmdOK.Move(buttonsLeft + kButtonWidth + kButtonGap, cmdenable.Top(), kButtonWidth, kButtonHeight);
    top += rowHeight + kMargin;

    resizeInnerArea(*this, 2 * kMargin + kTextWidth, top);
}

void RearmDownloadDisabledNotice() { dismissedThisSession = false; }

void OpenDownloadDisabledNotice()
{
    frmMainForm* main = MainWindow();
    if (!main || dismissedThisSession)
        return;
    if (NoticesHeldBack(main->handOffs()))
        return;
    // Another window may keep the focus, and the notice is on the screen long before it is
    // activated: its hints are chosen as it is shown, and again on each activation.
    frmDownloadDisabled->chooseHints();
    frmDownloadDisabled->Show(forms::vbModeless, main);
    keepClearOfTheMapMessage(*frmDownloadDisabled, *main);
}

} // namespace mapwright
