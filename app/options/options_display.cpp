// The Options dialog's handlers that keep the value texts beside the sliders, pick colours and
// the label font, draw the font sample, offer the shading presets and move the direction arrows
// on the map while the dialog is open.
#include <cmath>

#include "app/main/control_settings.h"
#include "app/options/frmOptions.h"
#include "app/options/options_scales.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/form_helpers.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr int kShadeFirstBox = 5;
constexpr int kShadeBoxes = 5;
constexpr int kCustomPresetEntry = 8;
constexpr int kCustomColorFirst = 10;
constexpr double kMetresPerKilometre = 1000;
constexpr float kSampleX = 15;
constexpr float kSampleY = 15;
constexpr char kSampleText[] = "Sample";
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// Screen fonts that exist.
constexpr long kFontDialogFlags = 65537;
const char* const kInvalidArrowInterval = "Invalid arrow interval value";

struct Rgb {
    int r, g, b;
};
constexpr uint32_t colorOf(const Rgb& c) { return static_cast<uint32_t>(c.r + 256 * c.g + 65536 * c.b); }

constexpr Rgb kShadePresets[kCustomPresetEntry][kShadeBoxes] = {
    {{139, 83, 56}, {239, 250, 27}, {34, 242, 70}, {117, 17, 176}, {250, 240, 255}},
    {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}},
    {{128, 0, 255}, {128, 0, 128}, {255, 0, 0}, {255, 90, 0}, {255, 140, 0}},
    {{146, 251, 4}, {0, 181, 70}, {0, 0, 202}, {74, 0, 149}, {128, 0, 77}},
    {{149, 0, 50}, {213, 0, 0}, {255, 70, 0}, {255, 140, 0}, {255, 180, 0}},
    {{255, 128, 0}, {0, 0, 255}, {255, 255, 0}, {74, 0, 149}, {255, 0, 0}},
    {{0, 64, 64}, {0, 64, 0}, {0, 128, 0}, {6, 198, 12}, {0, 255, 0}},
    {{0, 0, 128}, {0, 64, 128}, {0, 0, 255}, {0, 128, 192}, {0, 255, 255}},
};

// The interval text as a whole number, when it is a number.
std::optional<int> intervalOf(const std::string& text)
{
    const std::optional<double> number = forms::ParseUserNumber(text);
    if (!number || !(std::abs(*number) < 1e9))
        return std::nullopt;
    return RoundHalfEven(*number);
}

} // namespace

void frmOptionsForm::connectDisplayHandlers()
{
    arrowAlphaSlider.Change = arrowAlphaSlider.Scroll = [this] { arrowAlphaSlider_Change(); };
    arrowSizeSlider.Change = arrowSizeSlider.Scroll = [this] { arrowSizeSlider_Change(); };
    arrowIntervalSlider.Change = arrowIntervalSlider.Scroll = [this] { arrowIntervalSlider_Change(); };
    arrowIntervalText.Change = [this] { arrowIntervalText_Change(); };
    TakeWhenTypingIsFinished(arrowIntervalText, [this] { takeTypedArrowInterval(); });
    gridWidthSlider.Change = gridWidthSlider.Click = gridWidthSlider.Scroll = [this] { gridWidthSlider_Change(); };
    gridalphaslider.Change = gridalphaslider.Click = gridalphaslider.Scroll = [this] { gridalphaslider_Change(); };
    gridcombo.Click = [this] { gridcombo_Click(); };
    llgridcombo.Click = [this] { llgridcombo_Click(); };
    speedLimitSlider.Change = speedLimitSlider.Scroll = [this] { speedLimitSlider_Change(); };
    minSpeedSlider.Change = minSpeedSlider.Scroll = [this] { minSpeedSlider_Change(); };
    units.Click = pacecheck.Click = [this] { showSpeeds(); };
    // Shown as the slider moves, whether by mouse or keys.
    sldMemory.Change = sldMemory.Scroll = [this] { showMemory(); };
    sldMemory.MouseMove = [this](int, int, float, float) { showMemory(); };
    sldDEMCache.Change = sldDEMCache.Scroll = [this] { showDEMCache(); };
    sldDEMCache.MouseMove = [this](int, int, float, float) { showDEMCache(); };
    sldNumThreads.Change = sldNumThreads.Scroll = [this] { showNumThreads(); };
    sldTimeout.Change = sldTimeout.Scroll = [this] { showTimeout(); };
    zoomStepSlider.Scroll = [this] { zoomStepSlider.ToolTipText(""); };
    chkProxy.Click = [this] { chkProxy_Click(); };
    picColor.on(&forms::PictureBox::Click, [this](int Index) { picColor_Click(Index); });
    ShadeCombo.Click = [this] { ShadeCombo_Click(); };
    setcustomcmd.Click = [this] { setcustomcmd_Click(); };
    picWPFontColor.Click = [this] { pickFontColor(picWPFontColor); };
    picWPFontShadowColor.Click = [this] { pickFontColor(picWPFontShadowColor); };
    chkBackground.Click = chkShadow.Click = [this] { picSample_Paint(); };
    cmdSelectWaypointFont.Click = [this] { cmdSelectWaypointFont_Click(); };
    cmdResetColors.Click = [this] { cmdResetColors_Click(); };
    picSample.Paint = [this] { picSample_Paint(); };
    chkShowMapquestKey.Click = [this] { chkShowMapquestKey_Click(); };
}

void frmOptionsForm::ApplyArrowSettings()
{
    if (isLoading)
        return;
    forms::IgnoreErrors([&] {
        ArrowAlpha = static_cast<int16_t>(RoundHalfEven(sliderSetting(arrowAlphaSlider)));
        ArrowSize = sliderSetting(arrowSizeSlider);
        // The slider holds the interval last taken; the box may hold typing not yet finished or
        // refused.
        const int interval = arrowIntervalSlider.Value();
        ArrowInterval = ArrowInterval < 0 ? -interval : interval;
        SendArrowProps();
        RepaintMap();
    });
}

void frmOptionsForm::arrowAlphaSlider_Change()
{
    const std::string text = FormatStoredNumber(sliderSetting(arrowAlphaSlider));
    arrowAlphaText.Text(text);
    arrowAlphaSlider.ToolTipText(text);
    ApplyArrowSettings();
}

void frmOptionsForm::arrowSizeSlider_Change()
{
    const std::string text = FormatStoredNumber(sliderSetting(arrowSizeSlider));
    arrowSizeText.Text(text);
    arrowSizeSlider.ToolTipText(text);
    ApplyArrowSettings();
}

void frmOptionsForm::arrowIntervalSlider_Change()
{
    arrowIntervalText.Text(std::to_string(arrowIntervalSlider.Value()));
    ApplyArrowSettings();
}

// An interval being typed is taken when the user has finished it (leaving the box, or Enter):
// every keystroke taken would store and send the steps on the way ("1" and "15" of "150") and
// refuse those outside the slider. The slider and the dialog's load set the box from code, which
// takes effect at once.
void frmOptionsForm::arrowIntervalText_Change()
{
    if (ActiveControl() == &arrowIntervalText) {
        arrowIntervalTyped_ = true;
        return;
    }
    takeArrowInterval(false);
}

// OK finishes the typing as leaving the box does. An interval the slider cannot hold keeps the
// dialog open, as the refused ports do: what the box shows is never other than what is stored.
// The refusal is said once, by the take when it was typing not yet taken.
bool frmOptionsForm::arrowIntervalAccepted()
{
    const bool saidByTheTake = arrowIntervalTyped_;
    takeTypedArrowInterval();
    if (!arrowIntervalOutsideSlider())
        return true;
    if (!saidByTheTake)
        forms::MsgBox(kInvalidArrowInterval);
    return false;
}

void frmOptionsForm::takeTypedArrowInterval()
{
    if (!arrowIntervalTyped_)
        return;
    takeArrowInterval(true);
    // The slider writes the number taken back into the box, which is no typing of the user's.
    arrowIntervalTyped_ = false;
}

bool frmOptionsForm::arrowIntervalOutsideSlider() const
{
    const std::optional<int> interval = intervalOf(arrowIntervalText.Text());
    return interval && (*interval < arrowIntervalSlider.Min() || *interval > arrowIntervalSlider.Max());
}

// Text that is no number does nothing; a number outside the slider leaves the slider and the
// settings as they were.
void frmOptionsForm::takeArrowInterval(bool sayWhenOutside)
{
    const std::optional<int> interval = intervalOf(arrowIntervalText.Text());
    if (!interval)
        return;
    if (arrowIntervalOutsideSlider()) {
        if (sayWhenOutside)
            forms::MsgBox(kInvalidArrowInterval);
        return;
    }
    // Moving the slider runs the live update through its own handler.
    if (arrowIntervalSlider.Value() != *interval)
        arrowIntervalSlider.Value(*interval);
    else
        ApplyArrowSettings();
}

void frmOptionsForm::gridWidthSlider_Change()
{
    gridwidthtext.Text(FormatStoredNumber(sliderSetting(gridWidthSlider)));
}

void frmOptionsForm::gridalphaslider_Change()
{
    gridalphatext.Text(FormatStoredNumber(sliderSetting(gridalphaslider)));
}

void frmOptionsForm::gridcombo_Click()
{
    if (gridcombo.ListIndex() > 0)
        llgridcombo.ListIndex(0);
}

void frmOptionsForm::llgridcombo_Click()
{
    if (llgridcombo.ListIndex() > 0)
        gridcombo.ListIndex(0);
}

std::string frmOptionsForm::shownSpeed(double kilometresPerHour) const
{
    const int16_t shownUnits = units.ListIndex() >= 0 ? static_cast<int16_t>(units.ListIndex()) : Units;
    return FormatSpeedIn(kilometresPerHour * kMetresPerKilometre, pacecheck.Value() == forms::vbChecked, shownUnits);
}

void frmOptionsForm::speedLimitSlider_Change() { speedLimitText.Text(shownSpeed(sliderSetting(speedLimitSlider))); }

void frmOptionsForm::minSpeedSlider_Change() { minSpeedText.Text(shownSpeed(sliderSetting(minSpeedSlider))); }

// Another unit system or the pace shows the speeds in it at once; the sliders keep their speeds.
void frmOptionsForm::showSpeeds()
{
    speedLimitSlider_Change();
    minSpeedSlider_Change();
}

// The share the slider stands for: a stored one above the slider's end while it stays there.
void frmOptionsForm::showMemory() { txtMemory.Text(FormatStoredNumber(sliderSetting(sldMemory)) + "%"); }

void frmOptionsForm::showDEMCache()
{
    lblDEMCacheSize.Caption("DEM cache limit : (Currently " + std::to_string(sldDEMCache.Value()) + " MB)");
}

void frmOptionsForm::showNumThreads()
{
    lblNumThreads.Caption("Number of Connections: " + std::to_string(sldNumThreads.Value()));
}

void frmOptionsForm::showTimeout()
{
    lblTimeout.Caption("Restart inactive connections after " + std::to_string(sldTimeout.Value()) + " seconds");
}

void frmOptionsForm::chkProxy_Click()
{
    const bool on = chkProxy.Value() == forms::vbChecked;
    for (forms::TextBox* box : {&txtProxy, &txtProxyPort, &txtProxyName, &txtProxyPass})
        box->Enabled(on);
    const uint32_t background = on ? forms::vbWindowBackground : forms::vbButtonFace;
    txtProxy.BackColor(background);
    txtProxyPort.BackColor(background);
}

void frmOptionsForm::picColor_Click(int Index) { AskSwatchColor(ComDlg, picColor(Index)); }

void frmOptionsForm::ShadeCombo_Click()
{
    const int entry = ShadeCombo.ListIndex();
    if (entry < 0)
        return;
    for (int i = 0; i < kShadeBoxes; ++i) {
        const uint32_t color = entry == kCustomPresetEntry ? static_cast<uint32_t>(Colors[kCustomColorFirst + i])
                                                           : colorOf(kShadePresets[entry][i]);
        picColor(kShadeFirstBox + i).BackColor(color);
    }
}

void frmOptionsForm::setcustomcmd_Click()
{
    for (int i = 0; i < kShadeBoxes; ++i)
        Colors[kCustomColorFirst + i] = static_cast<int32_t>(picColor(kShadeFirstBox + i).BackColor());
}

void frmOptionsForm::pickFontColor(forms::PictureBox& box)
{
    AskSwatchColor(ComDlg, box);
    picSample_Paint();
}

void frmOptionsForm::cmdSelectWaypointFont_Click()
{
    ComDlg.Flags(kFontDialogFlags);
    ComDlg.CancelError(false);
    ComDlg.ShowFont();
    picSample_Paint();
}

void frmOptionsForm::cmdResetColors_Click()
{
    ComDlg.FontName("Arial");
    ComDlg.FontSize(12);
    ComDlg.FontBold(true);
    ComDlg.FontItalic(false);
    picWPFontColor.BackColor(kWhite);
    picWPFontShadowColor.BackColor(kBlack);
    chkShadow.Value(forms::vbChecked);
    chkBackground.Value(forms::vbUnchecked);
    picSample_Paint();
}

void frmOptionsForm::chkShowMapquestKey_Click()
{
    mapquestkeybox.PasswordChar(chkShowMapquestKey.Value() == forms::vbChecked ? "" : "*");
}

void frmOptionsForm::picSample_Paint()
{
    // Each step on its own: a font the system lacks must not stop the sample.
    forms::IgnoreErrors([&] { picSample.Cls(); });
    forms::IgnoreErrors([&] {
        picSample.FontName(ComDlg.FontName());
        picSample.FontSize(ComDlg.FontSize());
        picSample.FontBold(ComDlg.FontBold());
        picSample.FontItalic(ComDlg.FontItalic());
    });
    const float x = kSampleX;
    const float y = kSampleY;
    if (chkBackground.Value() == forms::vbChecked)
        forms::IgnoreErrors([&] {
            picSample.Line(x - 4, y - 4, x + 4 + picSample.TextWidth(kSampleText),
                y + 2 + picSample.TextHeight(kSampleText), kWhite, true, true);
            picSample.Line(x - 4, y - 4, x + 4 + picSample.TextWidth(kSampleText),
                y + 2 + picSample.TextHeight(kSampleText), kBlack, true, false);
        });
    auto print = [&](float px, float py, uint32_t color) {
        forms::IgnoreErrors([&] {
            picSample.ForeColor(color);
            picSample.CurrentX(px);
            picSample.CurrentY(py);
            picSample.Print(kSampleText);
        });
    };
    if (chkShadow.Value() == forms::vbChecked)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    print(x + dx, y + dy, picWPFontShadowColor.BackColor());
    print(x, y, picWPFontColor.BackColor());
}

} // namespace mapwright
