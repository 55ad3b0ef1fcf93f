/*
 * Binds the 3-D view's settings, which live outside the form, to sliders, lists and check boxes.
 * Form_Load copies the settings into the controls, limited to what each can show; the handlers set
 * up by wireHandlers then turn a control's value back into its setting and send. The elevation
 * source takes its own path: it is read from ElevationSourceInEffect, sent by a separate call, and
 * refreshed from outside while the form is loaded.
 */
#include "app/windows/frm3d.h"

#include <algorithm>
#include <cmath>

#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr int kFewestVertices = 5000;
constexpr int kMostVertices = 300000;
// The unit size slider counts tenths of a metre, the exaggeration slider quarters and the
// texture slider halves.
constexpr int kUnitSizeSteps = 10;
// In tenths of a metre, so the slider spans 0.1 to 30 metres.
constexpr int kUnitSizeMin = 1, kUnitSizeMax = 300;
constexpr int kExagSteps = 4;
// In quarters, so the far end is an exaggeration of 50, and 2.0 sits at position 8.
constexpr int kExagMax = 200;
constexpr int kTextureSteps = 2;
// In halves, so the ratio runs from 1.0 to 4.0. The middle position 5 is the 2.5 that lblTexture25
// marks.
constexpr int kTextureMin = 2, kTextureMax = 8;

int roundedEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// A stored value its slider cannot show is shown at the nearest end.
int clamped(int value, int low, int high) { return std::clamp(value, low, high); }

int checked(bool on) { return on ? forms::vbChecked : forms::vbUnchecked; }

// Every change goes to the control at once; the dialog does not look at the answer.
void send3dSettings()
{
    forms::IgnoreErrors([] { Send3dSettings(); });
}

const RoomConnection k3dOptionsRoom{[](frmMainForm& main) {
    main.menus().wire(MenuId::mnu3D, [] { frm3d->Show(forms::vbModeless, MainWindow()); });
    main.handOffs().elevationSourceChanged.add("frm3d", [] {
        // Nothing is done while the form is not loaded: Form_Load asks for the source itself at
        // the next opening.
        if (frm3dForm* options = frm3d.loaded())
            options->showElevationSource();
    });
}};

} // namespace

frm3dForm::frm3dForm() : Form("frm3d")
{
    Caption("3d Options");
    BorderStyle(forms::vbFixedToolWindow);
    Frame1.Caption("Model Generation");
    Label1.Caption("Maximum number of vertices (Model detail)");
    lblLow.Caption("Low");
    lblHigh.Caption("High");
    Label6.Caption("Multiply Texture size by    (Texture Detail)");
    lblTexture1.Caption("1.0");
    lblTexture25.Caption("2.5");
    lblTexture4.Caption("4.0");
    lblMinSize.Caption("Minimum unit size");
    lblVerticalexag.Caption("Vertical Exaggeration: 2.0");
    Label3.Caption("Interpolation method");
    Label5.Caption("Data source");
    chkInvertMouse.Caption("Invert Mouse (Y-axis)");
    chk3dTracks.Caption("Show 3d Tracks");
    chk3dWaypoints.Caption("Show 3d Waypoints");
    chk3dBall.Caption("Show sphere at position");
    chk3dtrans.Caption("Show 3d Transition");
    cmdOk.Caption("Exit");
    for (const char* item : {"Bilinear", "Bicubic (smooth)", "Bicubic (accurate)"})
        cmbInterpolation.AddItem(item);
    for (const char* item : {"Use local DEM files if available", "Download/Cache"})
        cmb3dSource.AddItem(item);
    // The unit size and the interpolation are kept but not offered.
    lblMinSize.Visible(false);
    sldUnitSize.Visible(false);
    Label3.Visible(false);
    cmbInterpolation.Visible(false);

    textureslide.Min(kTextureMin);
    textureslide.Max(kTextureMax);
    textureslide.TickFrequency(1);
    sldUnitSize.Min(kUnitSizeMin);
    sldUnitSize.Max(kUnitSizeMax);
    sldUnitSize.TickStyle(forms::sldNoTicks);
    sldVerticalExag.Min(0);
    sldVerticalExag.Max(kExagMax);
    sldVerticalExag.TickFrequency(kExagSteps);
    // The range is set before the handlers listen: the setting stays what it was.
    sldNumVertices.Max(kMostVertices);
    sldNumVertices.Min(kFewestVertices);
    sldNumVertices.TickStyle(forms::sldNoTicks);
    wireHandlers();
}

// Called at the end of the constructor, once the ranges and list entries are in place, so that
// filling them in cannot reach a setting.
void frm3dForm::wireHandlers()
{
    // Each slider's setting follows its value however the user moves it (drag, keys, a click on
    // the track, the wheel), as the slider reports it: at each step of a drag and after every
    // other change.
    sldNumVertices.Change = sldNumVertices.Scroll = [this] {
        NumberOfVertices = sldNumVertices.Value();
        send3dSettings();
    };
    sldUnitSize.Change = sldUnitSize.Scroll = [this] { unitSizeChanged(); };
    sldVerticalExag.Change = sldVerticalExag.Scroll = [this] { verticalExagChanged(); };
    textureslide.Change = textureslide.Scroll = [this] { textureChanged(); };
    // The click handler outlives this helper, but what it refers to does too: the box is a member
    // of the form and the setting a variable outside it.
    auto onCheck = [](forms::CheckBox& box, bool& setting) {
        box.Click = [&box, &setting] {
            setting = box.Value() == forms::vbChecked;
            send3dSettings();
        };
    };
    onCheck(chkInvertMouse, InvertMouse);
    onCheck(chk3dTracks, ShowTracks3d);
    onCheck(chk3dWaypoints, ShowWaypoints3d);
    onCheck(chk3dBall, ShowBall);
    onCheck(chk3dtrans, ShowTrans);
    cmb3dSource.Click = [this] {
        // showElevationSource selects an entry to show the source in use. Without this test that
        // selection would be stored and sent as if the user had made it.
        if (showingSource_)
            return;
        // The setting is the list position itself, 0 for local DEM files and 1 for Download/Cache,
        // so the order of the entries added in the constructor must not change.
        ForceDownload = static_cast<int16_t>(cmb3dSource.ListIndex());
        forms::IgnoreErrors([] { Send3dSettingsWithElevationSource(ForceDownload); });
    };
    cmbInterpolation.Click = [this] {
        Interpolation3d = cmbInterpolation.ListIndex();
        send3dSettings();
    };
    // Every change is kept at once: Escape closes the window as Exit does.
    cmdOk.Cancel(true);
    cmdOk.Click = [this] { forms::Unload(*this); };
}

// Controls inside Frame1 are placed relative to the frame, the others relative to the form. The
// hidden interpolation row nearly coincides with the data source row, and the hidden unit size row
// cuts into the texture labels, so showing either again needs a new layout.
void frm3dForm::placeControls()
{
    Move(Left(), Top(), 5400, 6200);
    Frame1.Move(120, 120, 5040, 2400);
    Label1.Move(120, 300, 4700, 285);
    lblLow.Move(120, 640, 500, 285);
    sldNumVertices.Move(600, 600, 3700, 375);
    lblHigh.Move(4340, 640, 600, 285);
    Label6.Move(120, 1100, 4700, 285);
    textureslide.Move(600, 1400, 3700, 450);
    lblTexture1.Move(600, 1900, 500, 285);
    lblTexture25.Move(2250, 1900, 500, 285);
    lblTexture4.Move(3900, 1900, 500, 285);
    lblMinSize.Move(120, 2100, 3000, 285);
    sldUnitSize.Move(3000, 2100, 1900, 285);
    lblVerticalexag.Move(240, 2640, 4700, 285);
    sldVerticalExag.Move(240, 2940, 4900, 450);
    Label3.Move(240, 3480, 2000, 285);
    cmbInterpolation.Move(2300, 3440, 2800, 315);
    Label5.Move(240, 3520, 1200, 285);
    cmb3dSource.Move(1500, 3480, 3600, 315);
    chkInvertMouse.Move(240, 3960, 4800, 285);
    chk3dTracks.Move(240, 4280, 4800, 285);
    chk3dWaypoints.Move(240, 4600, 4800, 285);
    chk3dBall.Move(240, 4920, 4800, 285);
    chk3dtrans.Move(240, 5240, 4800, 285);
    cmdOk.Move(3840, 5180, 1200, 375);
}

void frm3dForm::showUnitSize()
{
    lblMinSize.Caption("Minimum unit size: " + forms::Format(MinUnitSize, "##.0") + " meters");
}

void frm3dForm::showVerticalExag()
{
    lblVerticalexag.Caption("Vertical Exaggeration: " + forms::Format(VerticalExaggeration, "#.00"));
}

void frm3dForm::verticalExagChanged()
{
    // The cast comes before the division, which would otherwise be a whole-number one and lose the
    // quarters: position 9 gives 2.25, not 2.
    VerticalExaggeration = static_cast<float>(sldVerticalExag.Value()) / kExagSteps;
    showVerticalExag();
    send3dSettings();
}

void frm3dForm::textureChanged()
{
    // Position 5 gives a ratio of 2.5.
    TextureRatio = static_cast<float>(textureslide.Value()) / kTextureSteps;
    send3dSettings();
}

void frm3dForm::unitSizeChanged()
{
    // Position 15 gives 1.5 metres. The caption is built from the setting, so the setting has to
    // be stored before showUnitSize runs.
    MinUnitSize = static_cast<float>(sldUnitSize.Value()) / kUnitSizeSteps;
    send3dSettings();
    showUnitSize();
}

void frm3dForm::Form_Load()
{
    placeControls();
    sldNumVertices.Value(clamped(NumberOfVertices, kFewestVertices, kMostVertices));
    // The reverse of unitSizeChanged: 2.5 metres becomes position 25, while 40 metres would be 400
    // and is shown at 300. The texture and exaggeration sliders below are filled the same way with
    // their own step counts.
    sldUnitSize.Value(clamped(roundedEven(MinUnitSize * kUnitSizeSteps), kUnitSizeMin, kUnitSizeMax));
    textureslide.Value(clamped(roundedEven(TextureRatio * kTextureSteps), kTextureMin, kTextureMax));
    showUnitSize();
    // A stored number with no entry in the list is passed over, leaving the list's selection as it
    // is.
    if (Interpolation3d >= 0 && Interpolation3d < cmbInterpolation.ListCount())
        cmbInterpolation.ListIndex(Interpolation3d);
    showElevationSource();
    sldVerticalExag.Value(clamped(roundedEven(VerticalExaggeration * kExagSteps), 0, kExagMax));
    // The constructor's caption says 2.0 whatever the setting holds; this puts the real value
    // there.
    showVerticalExag();
    chkInvertMouse.Value(checked(InvertMouse));
    chk3dTracks.Value(checked(ShowTracks3d));
    chk3dWaypoints.Value(checked(ShowWaypoints3d));
    chk3dBall.Value(checked(ShowBall));
    chk3dtrans.Value(checked(ShowTrans));
}

void frm3dForm::showElevationSource()
{
    // The source in effect is asked for, not taken from ForceDownload. An answer outside the list,
    // such as a negative one, leaves the selection alone.
    const int source = ElevationSourceInEffect();
    if (source < 0 || source >= cmb3dSource.ListCount())
        return;
    // The flag has to enclose the assignment, because selecting an entry runs the list's Click
    // handler, which tests it.
    showingSource_ = true;
    cmb3dSource.ListIndex(source);
    showingSource_ = false;
}

} // namespace mapwright
