/*
 * Lays out and paints the legend window: a vertical colour ramp with a value at each end and,
 * under it, a bar labelled with the ground distance it spans. Load places the controls at their
 * design positions and then calls the resize code, which fits them to the window. Painting reads
 * ShadeBy, ScaleMin, ScaleMax and the map's ground resolution afresh, so a caller whose values
 * changed only has to ask for a refresh. The free functions at the end open the window, repaint
 * it, or repaint it only when the bar's text would differ.
 */
#include "app/profile/frmScale.h"

#include <cmath>

#include "app/main/frmMain.h"
#include "app/shell/color_helpers.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr float kDesignWidth = 1700, kDesignHeight = 2260; // twips
constexpr float kStretchAbove = 2300;                      // outer height, twips
constexpr float kOffsetLeft = 200, kOffsetTop = 1200;      // twips from the main window's corner
constexpr float kScaleBarInset = 10;                       // pixels

// Child positions are design figures in twips, while the form's scale is set to pixels: at 15
// twips a pixel, 615 becomes 41.
float px(float twips) { return twips / static_cast<float>(forms::Screen.TwipsPerPixelX()); }

std::string shadingText(double value)
{
    switch (ShadeBy) {
    case 0: return FormatElevation(value);
    case 1: return FormatSpeed(value, UsePace);
    case 2: return FormatPercent(value);
    case 3: return FormatHeartRate(value);
    case 4: return FormatCadence(value);
    case 5: return FormatPower(value);
    case 6: return FormatTemperature(value);
    default: return {};
    }
}

// The ground a pixel of the map spans along its scale bar, as the map's own bar measures it; the
// zoom figure where the control measures none.
double legendMetresPerPixel()
{
    const double ground = SendDebugCommand(DebugCommand::GroundMetresPerPixel);
    return std::isfinite(ground) && ground > 0 ? ground : MapZoom;
}

} // namespace

frmScaleForm::frmScaleForm() : Form("frmScale")
{
    // With AutoRedraw off the picture box keeps no drawing of its own, so this handler has to draw
    // the ramp at each paint.
    escale.Paint = [this] { escale_Paint(); };
}

void frmScaleForm::Form_Load()
{
    forms::ErrorTrap trap("frmScale", "Load");
    trap([&] {
        Caption("Scale");
        BorderStyle(forms::vbSizableToolWindow);
        MinButton(false);
        MaxButton(false);
        ShowInTaskbar(false);
        // The scale mode is set before the controls are placed, because their positions below are
        // given in pixels; the form's own Width and Height stay in twips.
        ScaleMode(forms::vbPixels);
        Width(kDesignWidth);
        Height(kDesignHeight);
        escale.Move(0, 0, px(615), px(1455));
        escale.AutoRedraw(false);
        escale.ScaleMode(forms::vbPixels);
        maxLabel.Move(px(720), 0, px(975), px(255));
        minLabel.Move(px(720), px(1200), px(855), px(255));
        Line1.Points(px(50), px(1120), px(960), px(1120));
        Line2.Points(px(40), px(1040), px(40), px(1200));
        Line3.Points(px(960), px(1040), px(960), px(1200));
        scalelabel.Move(px(240), px(1800), px(1380), px(255));
    });
    // Runs after the controls have their design positions, since the resize code moves them
    // relative to where they stand.
    trap([&] { Form_Resize(); });
}

void frmScaleForm::Form_Resize()
{
    forms::ErrorTrap trap("frmScale", "Resize");
    trap([&] {
        const float right = ScaleWidth() - 5;
        Line1.Points(Line1.X1(), Line1.Y1(), right, Line1.Y2());
        Line3.Points(right, Line3.Y1(), right, Line3.Y2());
    });
    trap([&] { scalelabel.Caption(barText()); });
    trap([&] {
        // At the design height of 2260 twips the vertical layout of Load stays. The return leaves
        // this step alone; the refresh below still runs.
        if (Height() <= kStretchAbove)
            return;
        // The 50 pixels kept free hold the bar 20 below the ramp and its label 30 below, which
        // leaves 20 for the text. The lower limit of 1 keeps the height positive in a very low
        // window.
        escale.Height(std::max(1.0f, ScaleHeight() - 50));
        const float bottom = escale.Top() + escale.Height();
        minLabel.Top(bottom - minLabel.Height());
        Line1.Points(Line1.X1(), bottom + 20, Line1.X2(), bottom + 20);
        Line2.Points(Line2.X1(), bottom + 16, Line2.X2(), bottom + 24);
        Line3.Points(Line3.X1(), bottom + 16, Line3.X2(), bottom + 24);
        scalelabel.Top(bottom + 20 + 10);
    });
    trap([&] { escale.Refresh(); });
}

// Example: a 110 pixel wide client area at 20 metres a pixel gives (110 - 10) * 20 = 2000 metres
// to format.
std::string frmScaleForm::barText() { return FormatDistance((ScaleWidth() - kScaleBarInset) * legendMetresPerPixel()); }

void frmScaleForm::writeEndLabels()
{
    // Outside the quantities shadingText knows, the captions keep their last text.
    if (ShadeBy < 0 || ShadeBy > 6)
        return;
    // The control gives no range (ends that are no numbers) when no file holds the quantity.
    const bool ranged = std::isfinite(ScaleMin) && std::isfinite(ScaleMax);
    minLabel.Caption(ranged ? shadingText(ScaleMin) : std::string());
    maxLabel.Caption(ranged ? shadingText(ScaleMax) : std::string());
}

void frmScaleForm::Form_Paint()
{
    forms::ErrorTrap trap("frmScale", "Paint");
    trap([&] { writeEndLabels(); });
    trap([&] { scalelabel.Caption(barText()); });
    // The colour bar repaints with the window: its own paint draws it.
}

void frmScaleForm::escale_Paint()
{
    forms::ErrorTrap trap("frmScale", "escale_Paint");
    trap([&] {
        const int H = static_cast<int>(std::nearbyint(escale.Height()));
        const float width = escale.Width();
        for (int i = 1; i <= H; ++i) {
            // Row 1 is the top and gets nearly the full ratio, row H gets 0: with H = 100 the
            // ratios run from 0.99 down to 0. This matches maxLabel at the top and minLabel at the
            // bottom. If H is 0 the loop does not run, so nothing is divided by it.
            const double ratio = static_cast<double>(H - i) / H;
            escale.Line(1, static_cast<float>(i), width, static_cast<float>(i), ColorRamp(ratio));
        }
    });
}

void mnuScale_Click()
{
    frmMainForm* main = MainWindow();
    // Without a main window the legend opens where it stands and a null owner is passed on.
    if (main)
        frmScale->Move(main->Left() + kOffsetLeft, main->Top() + kOffsetTop);
    frmScale->Show(forms::vbModeless, main);
}

void RepaintShadingScale()
{
    if (!forms::IsFormLoaded(frmScale))
        return;
    frmScale->Refresh();
}

void FollowMapInShadingScale()
{
    if (!forms::IsFormLoaded(frmScale) || !frmScale->Visible())
        return;
    forms::IgnoreErrors([] {
        // Compares the formatted text, not the raw distance, so map moves that leave the shown
        // figure unchanged cost no repaint. Form_Paint then writes the new text, and the next
        // comparison matches again.
        if (frmScale->scalelabel.Caption() != frmScale->barText())
            frmScale->Refresh();
    });
}

} // namespace mapwright
