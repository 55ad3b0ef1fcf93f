/*
 * Takes a position typed as UTM or as latitude and longitude and either moves the map there or
 * fills the waypoint dialog with it. One set of boxes serves both forms: txtY holds the easting or
 * the latitude, txtX the northing or the longitude, and the option buttons decide which. Going to
 * a position checks format, then range, then lends the control the typed coordinate form for one
 * call if the program shows the other. Placing a waypoint hands the texts over unparsed.
 */
#include "app/trackwin/goto_dialog.h"

#include "app/main/control_settings.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/coordinate_text.h"
#include "app/text/text_style.h"
#include "app/trackwin/wp_dialog.h"

namespace mapwright {
namespace {

// A CoordinateType of 0 means UTM; this dialog reads other values as degrees and sends 1 when
// degrees were typed.
constexpr int kDegreesForm = 1;
constexpr double kHalfCircle = 180;
// A waypoint placed from here has no elevation until the user types one.
constexpr double kNoElevation = -1;

void sendGotoCoordinateForm(int16_t form) { SendCoordTypeWith(form, GridSetting); }

// Shows why a typed position is refused, when it is; true then.
bool refusedGotoPosition(const std::string& refusal)
{
    // The range checks answer an empty text for a position they accept.
    if (refusal.empty())
        return false;
    forms::MsgBox(refusal, forms::vbCritical);
    return true;
}

} // namespace

frmGotoForm::frmGotoForm() : Form("frmGoto")
{
    Caption("Goto Location...");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    optUTM.Caption("UTM");
    optLL.Caption("Latitude and Longitude");
    Frame1.Caption("");
    Label5.Caption("(north is positive)");
    Label6.Caption("(east is positive)");
    Label7.Caption("Warning: specified coordinates are located in the Eastern Hemisphere");
    Label7.Visible(false);
    Label7.ForeColor(0x0000C0);
    Label4.Caption("Coordinates are interpreted in datum set in Preferences.");
    OKButton.Caption("Goto");
    CancelButton.Caption("Cancel");
    CancelButton.Cancel(true);
    cmdHelp.Caption("Help");
    placecmd.Caption("Place Waypoint");
    // Enter goes to the position typed, wherever the focus is, except on another button, which
    // Enter presses instead: Cancel closes without moving the map.
    OKButton.Default(true);
    layOut();

    optUTM.Click = [this] { showUtmLayout(true); };
    optLL.Click = [this] { showUtmLayout(false); };
    txtX.Change = [this] { txtX_Change(); };
    OKButton.Click = [this] { OKButton_Click(); };
    placecmd.Click = [this] { placecmd_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    CancelButton.Click = [this] { forms::Unload(*this); };
}

void frmGotoForm::layOut()
{
    Move(Left(), Top(), 5760, 4140);
    optUTM.Move(240, 120, 1200, 315);
    optLL.Move(1560, 120, 3000, 315);
    // The labels and boxes in Frame1 are placed from the frame's own corner, in rows 400 apart.
    // The zone row ends at 1010 + 315 = 1325, inside the frame's height of 1440.
    Frame1.Move(120, 480, 5040, 1440);
    Label1.Move(120, 240, 1080, 285);
    txtY.Move(1260, 210, 2040, 315);
    Label5.Move(3360, 240, 1600, 285);
    Label2.Move(120, 640, 1080, 285);
    txtX.Move(1260, 610, 2040, 315);
    Label6.Move(3360, 640, 1600, 285);
    Label3.Move(120, 1040, 1080, 285);
    txtZone.Move(1260, 1010, 600, 315);
    // The warning takes two lines: one is narrower than its text.
    Label7.WordWrap(true);
    Label7.Move(120, 1980, 5520, 480);
    Label4.Move(120, 2520, 5520, 285);
    OKButton.Move(120, 2940, 1080, 375);
    CancelButton.Move(1320, 2940, 1080, 375);
    cmdHelp.Move(2520, 2940, 1000, 375);
    placecmd.Move(3640, 2940, 1560, 375);
}

// The constructor chooses neither option button, so the one matching the program's coordinate form
// is set here, before OK or Place Waypoint reads it.
void frmGotoForm::Form_Load()
{
    if (CoordinateType != 0)
        optLL.Value(true);
    else
        optUTM.Value(true);
    showUtmLayout(CoordinateType == 0);
}

// Switching forms changes captions and visibility only: numbers already typed stay in their boxes
// unconverted. The captions also name the values in the range messages of OKButton_Click, so they
// must match the chosen form.
void frmGotoForm::showUtmLayout(bool utm)
{
    Label1.Caption(utm ? "Easting" : "Latitude");
    Label2.Caption(utm ? "Northing" : "Longitude");
    Label3.Caption("Zone");
    Label3.Visible(utm);
    txtZone.Visible(utm);
    Label5.Visible(!utm);
    Label6.Visible(!utm);
}

void frmGotoForm::txtX_Change()
{
    // While the text is not yet a complete coordinate, the warning stays as it was.
    if (!optLL.Value() || !IsCoordinateValid(txtX.Text()))
        return;
    const double longitude = ParseCoordinate(txtX.Text());
    // 12.5 shows the warning; -112, 0 and 180 hide it. It only informs: OK does not look at it.
    Label7.Visible(longitude > 0 && longitude < kHalfCircle);
}

// Each refusal returns before anything is sent to the control, so a bad entry leaves map and
// coordinate form alone. The dialog stays open after a successful move too.
void frmGotoForm::OKButton_Click()
{
    const bool utmTyped = optUTM.Value();
    double posX = 0, posY = 0;
    int16_t zone = 0;
    if (utmTyped) {
        if (!forms::IsNumeric(txtY.Text()) || !forms::IsNumeric(txtX.Text()) || !forms::IsNumeric(txtZone.Text())) {
            forms::MsgBox("Didn't understand format, see help", forms::vbCritical);
            return;
        }
        // The numeric checks above make these dereferences valid. Easting comes from txtY and
        // northing from txtX, so the box names run opposite to posX and posY here.
        posX = *forms::ParseUserNumber(txtY.Text());
        posY = *forms::ParseUserNumber(txtX.Text());
        const double typedZone = *forms::ParseUserNumber(txtZone.Text());
        if (refusedGotoPosition(
                UtmRangeRefusal({Label1.Caption(), posX}, {Label2.Caption(), posY}, {Label3.Caption(), typedZone})))
            return;
        // Narrowed only after the range check has seen the number as typed; a zone too large for
        // 16 bits must not wrap into a plausible one.
        zone = static_cast<int16_t>(typedZone);
    } else {
        if (!IsCoordinateValid(txtX.Text()) || !IsCoordinateValid(txtY.Text())) {
            forms::MsgBox("Didn't understand format or invalid coordinate, see help", forms::vbCritical);
            return;
        }
        posX = ParseCoordinate(txtX.Text());
        posY = ParseCoordinate(txtY.Text());
        // Latitude goes first here, although posX holds the longitude.
        if (refusedGotoPosition(LatLonRangeRefusal({Label1.Caption(), posY}, {Label2.Caption(), posX})))
            return;
    }
    // True when the typed form is not the program's: UTM typed while CoordinateType is 1 gives
    // true != false. CoordinateType itself is left unchanged, which is what lets the second send
    // below restore the control's form.
    const bool switchForm = utmTyped != (CoordinateType == 0);
    if (switchForm)
        sendGotoCoordinateForm(utmTyped ? 0 : kDegreesForm);
    SetMapPos(posX, posY, zone, "GOTO");
    if (switchForm)
        sendGotoCoordinateForm(CoordinateType);
}

// The coordinate form is switched to the chosen one first, because the texts go over as typed and
// have to be read in that form. Nothing is validated here.
void frmGotoForm::placecmd_Click()
{
    SwitchCoordinateFormForWaypoint(optUTM.Value() ? 0 : kDegreesForm);
    WaypointRequest request;
    request.ele = kNoElevation;
    OpenWaypointDialog(request);
    // Both numbers share one box, first row first: "423333 4522232" for UTM, "42.323 -112.5" for
    // degrees. The texts are set after the dialog is opened from the request, which carries only
    // the missing elevation.
    WPDialog->YBox.Text(txtY.Text() + " " + txtX.Text());
    WPDialog->ZoneBox.Text(txtZone.Text());
    WPDialog->NameBox.Text("From Goto");
    WPDialog->Show(forms::vbModeless);
}

void frmGotoForm::cmdHelp_Click()
{
    const std::string q = "\"";
    forms::MsgBox(
        "Enter coordinates in almost any format you like.\r\n\r\nExamples for UTM:\r\n  northing = 4522232\r\n"
        "  easting = 423333\r\n  zone = 12\r\n\r\nExamples for Latitude/Longitude:\r\n"
        "  Latitude = 56\xC2\xB0 41' 36" +
            q +
            " N\r\n  Longitude = 112\xC2\xB0 33.45' W\r\n\r\n  or\r\n\r\n"
            "  Latitude = 42.323\r\n  Longitude = -112 56.77\r\n\r\n"
            "Enter Latitude and Longitude as 1, 2 or 3 numbers with an optional direction (N,S,E,W). \xC2\xB0, ', "
            "and " +
            q +
            " symbols are not required, but are accepted.  Any or all numbers (degrees, minutes, seconds) may be "
            "decimal. S and W modifiers are the same as specifying negative numbers.  If specifying negative (for "
            "West or South) only specify that the degrees be negative (e.g. not -112\xC2\xB0 -34' -16" +
            q + ", but -112\xC2\xB0 34' 16" + q + ")",
        forms::vbInformation | forms::vbOKOnly);
}

} // namespace mapwright
