/*
 * Runs the waypoint dialog, from laying out its controls to sending the finished waypoint to the
 * map control. OK demands a name and then takes one of two paths, a new file or a loaded one; both
 * read the boxes through readWaypointTypedPosition and send through sendDialogWaypoint. A path
 * that returns false leaves the dialog open with its text. The hidden list of paths runs parallel
 * to the file combo, with entry 0 for a new file. A coordinate form switched for this dialog is
 * put back when it closes.
 */
#include "app/trackwin/wp_dialog.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/coordinate_text.h"
#include "app/text/form_helpers.h"
#include "app/text/path_helpers.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_windows.h"

namespace mapwright {

// Set by OpenWaypointDialog's fill step, true when the request has no name. On OK it decides
// whether a waypoint is added to the loaded file or the one numbered StaticRightClick_track is
// replaced.
bool AddingWaypoint = false;
// The path the last successful OK ended with. The next opening selects the layer with this path in
// the file combo.
std::string LastWaypointFile;

// Order and wording both matter: Form_Load adds these in sequence, cmdSetStats_Click picks one by
// position, cmdChoosePic_Click writes "Photo", and symbolIsPls looks for "PLS" inside the text.
const char* const kWaypointSymbols[kWaypointSymbolCount] = {"Waypoint", "Photo", "Text Label (No Dot)",
    "PLS (Point Last Seen)", "Airport", "Amusement Park", "Anchor", "Ball Park", "Bank", "Bar", "Bike Trail",
    "Boat Ramp", "Bowling", "Bridge", "Building", "Bus", "Campground", "Car", "Car Rental", "Car Repair", "Cemetery",
    "Church", "City (Large)", "City (Medium)", "City (Small)", "Convenience Store", "Crossing", "Dam", "Danger Area",
    "Dangerous Area", "Department Store", "Drinking Water", "Fast Food", "Fishing Area", "Fitness Centre", "Forest",
    "Fuel", "Geocache", "Geocache Found", "Glider Area", "Golf Course", "Hotel", "Hunting Area", "Information",
    "Live Theatre", "Man Overboard", "Medical Facility", "Mine", "Movie Theatre", "Museum", "Oil Field",
    "Parachute Area", "Park", "Parking Area", "Pharmacy", "Picnic Area", "Pizza", "Police", "Post Office",
    "Radio Tower", "RV Park", "Residence", "Restaurant", "Restroom", "Scales", "Scenic Area", "School", "Seaplane Base",
    "Shipwreck", "Shopping Center", "Short Tower", "Shower", "Skiing Area", "Stadium", "Summit", "Swimming Area",
    "Tall Tower", "Telephone", "Toll Booth", "Trail Head", "Truck Stop", "Tunnel", "Ultralight Area", "Zoo"};

namespace {

// Set while the go-to dialog's coordinate form is in force for the waypoint dialog.
bool coordinateFormSwitched = false;

// Counted from 0 in kWaypointSymbols, so 2 is "Text Label (No Dot)"; it must move with that entry.
constexpr int kStatsSymbolIndex = 2;
constexpr int kSymbolDropRows = 12;
constexpr int kTextLimit = 255;
constexpr int kKeyEscape = 27;
constexpr int kCtrlA = 1;
constexpr long kChoosePictureFlags = 530444;
constexpr long kNewFileSaveFlags = 8202;
// Colours hold red in the low byte and blue in the high one, so 0xFF0000 is blue here.
constexpr uint32_t kLinkBlue = 0xFF0000;
constexpr uint32_t kTextBoxWhite = 0xFFFFFF;

// A waypoint without elevation; the elevations the control keeps (others it stores as 0).
constexpr double kNoTypedElevation = -1;
constexpr double kLowestElevation = -500, kHighestElevation = 100000;

constexpr const char* kUnreadableExisting = "Didn't understand coordinate format, see help";
constexpr const char* kUnreadableNew = "Didn't understand format, see help";
constexpr const char* kNoTarget =
    "This waypoint was not opened from its file, so it cannot be changed here. Open it from the map's waypoint "
    "menu or from its file's waypoint list.";
bool symbolIsPls(const std::string& text) { return text.find("PLS") != std::string::npos; }

// The typed position as the control takes it: easting and northing with a zone, or longitude
// and latitude (degrees) with zone 0; the elevation in metres, -1 for none.
struct WaypointTypedPosition {
    double easting = 0;
    double northing = 0;
    int16_t zone = 0;
    double elevation = kNoTypedElevation;
};

// What the coordinate and elevation boxes gave: a position, a coordinate text that cannot be read
// (which each caller reports in its own words), or a refusal naming the box that is off the globe
// or holds an elevation the control cannot keep.
struct WaypointPositionReading {
    // False by default, so an empty reading counts as unreadable. A reading is usable only when
    // this is true and refusal is empty.
    bool readable = false;
    std::string refusal;
    WaypointTypedPosition at;
};

// All three texts must be numeric before any is parsed, because the parsed values are dereferenced
// without a further test. The zone's caption comes from the form so that a refusal can name the
// box as the user sees it.
WaypointPositionReading readUtmPosition(
    const std::string& first, const std::string& second, const std::string& zoneText, const std::string& zoneCaption)
{
    WaypointPositionReading reading;
    if (!forms::IsNumeric(first) || !forms::IsNumeric(second) || !forms::IsNumeric(zoneText))
        return reading;
    reading.readable = true;
    const double easting = *forms::ParseUserNumber(first), northing = *forms::ParseUserNumber(second);
    const double zone = *forms::ParseUserNumber(zoneText);
    reading.refusal = UtmRangeRefusal({"Easting", easting}, {"Northing", northing}, {zoneCaption, zone});
    // Converting a double outside int16_t's range is undefined, so the zone is narrowed only when
    // the range check raised nothing. A refused reading carries zone 0.
    reading.at = {easting, northing, static_cast<int16_t>(reading.refusal.empty() ? zone : 0)};
    return reading;
}

// Takes latitude first but stores longitude as the easting, the order the control expects:
// latitude 42.5 and longitude -112.5 become easting -112.5, northing 42.5, zone 0.
WaypointPositionReading latLonReading(double latitude, double longitude)
{
    WaypointPositionReading reading;
    reading.readable = true;
    reading.refusal = LatLonRangeRefusal({"Latitude", latitude}, {"Longitude", longitude});
    reading.at = {longitude, latitude, 0};
    return reading;
}

WaypointPositionReading readLatLonPosition(const std::string& latitude, const std::string& longitude)
{
    // An empty reading is unreadable, so the caller shows its own format message and the range
    // check is never reached.
    if (!IsCoordinateValid(latitude) || !IsCoordinateValid(longitude))
        return {};
    return latLonReading(ParseCoordinate(latitude), ParseCoordinate(longitude));
}

// The ends of the elevations the control keeps, in the box's unit (feet for the statute units).
double lowestBoxElevation() { return WholeDialogElevation(kLowestElevation); }
double highestBoxElevation() { return WholeDialogElevation(kHighestElevation); }

// The elevation typed, in metres: none for an empty box. The control stores an elevation beyond
// its range as 0, so a text that is no number in that range is refused rather than dropped.
std::optional<double> typedElevationMetres(const std::string& text)
{
    if (text.empty())
        return kNoTypedElevation;
    const std::optional<double> value = forms::ParseUserNumber(text);
    // The limits are compared in the box's own unit, before the division into metres. The empty
    // result means refused, which differs from the -1 that an empty box gives.
    if (!value || *value < lowestBoxElevation() || *value > highestBoxElevation())
        return std::nullopt;
    // Feet turned into metres may land a hair beyond the range's ends.
    return std::clamp(*value / DialogElevationUnitsPerMetre(), kLowestElevation, kHighestElevation);
}

// Built from the same two bounds that typedElevationMetres tests, so the range in the message
// cannot drift from the range enforced.
std::string elevationRefusal()
{
    return "Elevation must be a number " + FormatStoredNumber(lowestBoxElevation()) + " to " +
        FormatStoredNumber(highestBoxElevation()) + ".";
}

// Shows why a reading is refused, an unreadable text in the caller's words; true when it is.
bool refusedWaypointPosition(const WaypointPositionReading& reading, const char* unreadable)
{
    // Must come before the refusal test: an unreadable reading has an empty refusal and would
    // otherwise pass as accepted.
    if (!reading.readable) {
        forms::MsgBox(unreadable, forms::vbCritical);
        return true;
    }
    if (!reading.refusal.empty()) {
        forms::MsgBox(reading.refusal, forms::vbCritical);
        return true;
    }
    return false;
}

// Returns a pointer into Layers, or null when no layer has exactly this path. It must not be kept
// across a call that adds or removes layers, since the vector may move its elements.
LayerRecord* waypointLayerByPath(const std::string& path)
{
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i)
        if (Layers[static_cast<size_t>(i)].Path == path)
            return &Layers[static_cast<size_t>(i)];
    return nullptr;
}

} // namespace

void SendCoordinateType() { SendCoordType(); }

// Saves the user's form before replacing it, for Form_Unload or OK to restore: with form 0 in use,
// switching to 1 saves 0. Call it once per opening, because a second call would save the switched
// form as the user's own.
void SwitchCoordinateFormForWaypoint(int16_t form)
{
    SavedCoordinateType = CoordinateType;
    CoordinateType = form;
    coordinateFormSwitched = true;
    SendCoordinateType();
}

WPDialogForm::WPDialogForm() : ToolWindowForm("WPDialog")
{
    Caption("Waypoint Dialog");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    // The form sees keys before the focused box does, which Escape and Ctrl+A rely on.
    KeyPreview(true);
    Label1.Caption("Waypoint Dialog");
    Label1.FontSize(18);
    Label2.Caption("File of Waypoint");
    pathlabel.FontSize(7);
    Label3.Caption("Name");
    Label4.Caption("Comment");
    cmdSetStats.Caption("Set as stats");
    Label5.Caption("Description");
    Label6.Caption("Type");
    Label7.Caption("URL / Photo Path");
    // Setting one colour sets both: the box keeps a text box's white.
    URLBox.BackColor(kTextBoxWhite);
    URLBox.ForeColor(kLinkBlue);
    cmdGotoURL.Caption("Open");
    label13.Caption("To add a photo to map use:");
    cmdChoosePic.Caption("Choose...");
    Label9.Caption("URL Name");
    Label10.Caption("Symbol");
    symbolCombo.Text("Waypoint");
    Label12.Caption("Time");
    // Shown for reading only: the texts sent to the control carry no time.
    TimeBox.Locked(true);
    TimeBox.BackColor(0xC0C0C0);
    // This caption doubles as the mode flag that utmForm tests.
    ylabel.Caption("UTM Coordinates");
    xlabel.Caption("(Easting Northing)");
    // Hidden, as the user types both coordinates into YBox. It only holds the first one while the
    // position is being shown.
    XBox.Visible(false);
    zlabel.Caption("UTM Zone");
    ZoneBox.MaxLength(2);
    Label8.Caption("Elevation");
    Label11.Caption(
        "Note: Coordinates entered will be interpreted using the datum selected in the preferences dialog.");
    OKButton.Caption("OK");
    OKButton.Default(true);
    CancelButton.Caption("Cancel");
    cmdHelp.Caption("Help");
    // DescBox is not in this list, so the limit does not apply to descriptions.
    for (forms::TextBox* box : {&NameBox, &CommentBox, &TypeBox, &URLBox, &URLNameBox})
        box->MaxLength(kTextLimit);
    layOut();

    symbolCombo.Click = [this] { symbolCombo_Click(); };
    URLBox.DblClick = [this] { openLink(); };
    cmdGotoURL.Click = [this] { openLink(); };
    cmdChoosePic.Click = [this] { cmdChoosePic_Click(); };
    cmdSetStats.Click = [this] { cmdSetStats_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    OKButton.Click = [this] { OKButton_Click(); };
    // Cancel and Escape both end in Form_Unload, so each restores a switched coordinate form.
    CancelButton.Click = [this] { forms::Unload(*this); };
}

void WPDialogForm::layOut()
{
    // The labels' column leaves room after its widest caption, "UTM Coordinates".
    constexpr float kLeft = 240, kBoxLeft = 1980, kBoxWidth = 3780, kRow = 400;
    SetClientSize(*this, 6240, 8640);
    Label1.Move(kLeft, 120, 5760, 480);
    Label2.WordWrap(true);
    Label2.Move(kLeft, 660, kBoxLeft - kLeft - 120, 480);
    LayerCombo.Move(kBoxLeft, 690, kBoxWidth, 315);
    pathlabel.Move(kBoxLeft, 1020, kBoxWidth, 200);
    // y is the top of the current row and runs down the form: the name is at 1320, the comment at
    // 1720, the description at 2400. The buttons land at 7610 and end at 7985, inside the height
    // of 8640, so a row added above must still fit in the remaining 655.
    float y = 1320;
    Label3.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    NameBox.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    // Wraps because the caption changes to the longer "Ring Radius (feet)" for a PLS symbol.
    Label4.WordWrap(true);
    Label4.Move(kLeft, y, kBoxLeft - kLeft - 120, 480);
    // The box gives up 1440 of its width: 1320 for the button beside it and 120 for the gap.
    CommentBox.Move(kBoxLeft, y, kBoxWidth - 1440, 600);
    cmdSetStats.Move(kBoxLeft + kBoxWidth - 1320, y, 1320, 375);
    y += 680;
    Label5.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    DescBox.Move(kBoxLeft, y, kBoxWidth, 600);
    y += 680;
    Label6.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    TypeBox.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    Label7.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    URLBox.Move(kBoxLeft, y, kBoxWidth - 960, 315);
    cmdGotoURL.Move(kBoxLeft + kBoxWidth - 900, y, 900, 315);
    y += kRow;
    label13.Move(kBoxLeft, y, kBoxWidth - 1260, 285);
    cmdChoosePic.Move(kBoxLeft + kBoxWidth - 1200, y, 1200, 315);
    y += kRow;
    Label9.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    URLNameBox.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    Label10.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    symbolCombo.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    Label12.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    TimeBox.Move(kBoxLeft, y, kBoxWidth, 315);
    y += kRow;
    ylabel.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    YBox.Move(kBoxLeft, y, kBoxWidth, 315);
    y += 330;
    xlabel.Move(kBoxLeft, y, kBoxWidth, 285);
    XBox.Move(kBoxLeft, y, 100, 285);
    y += kRow;
    zlabel.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    ZoneBox.Move(kBoxLeft, y, 600, 315);
    y += kRow;
    Label8.Move(kLeft, y, kBoxLeft - kLeft - 120, 285);
    EleBox.Move(kBoxLeft, y, 1500, 315);
    y += kRow + 40;
    Label11.WordWrap(true);
    Label11.Move(kLeft, y, 5760, 480);
    y += 560;
    OKButton.Move(kLeft, y, 1320, 375);
    CancelButton.Move(2460, y, 1320, 375);
    cmdHelp.Move(4680, y, 1320, 375);
}

// The form of the coordinates follows the label, not CoordinateType, so the boxes are read the way
// they were labelled when filled. The text must match the constructor and showWaypointPosition
// exactly, or UTM input would be read as latitude and longitude.
bool WPDialogForm::utmForm() { return ylabel.Caption() == "UTM Coordinates"; }

void WPDialogForm::Form_Load()
{
    KeyPreview(true);
    for (const char* symbol : kWaypointSymbols)
        symbolCombo.AddItem(symbol);
    SetComboDropHeight(*this, symbolCombo, kSymbolDropRows);
}

// Keeps the hidden path list on the same row as the visible names. Row 0 is the new file and row i
// is Layers[i - 1], so row 3 shows the path of Layers[2]; row 0 or no selection clears the path
// label.
void WPDialogForm::LayerCombo_Click()
{
    const int index = LayerCombo.ListIndex();
    forms::IgnoreErrors([&] { hiddenfilenames.ListIndex(index); });
    if (index <= 0)
        pathlabel.Caption("");
    else
        forms::IgnoreErrors([&] { pathlabel.Caption("Path: " + hiddenfilenames.List(index)); });
}

// For a PLS symbol the comment box holds the ring's radius. The defaults go only into empty boxes,
// so typed text survives.
void WPDialogForm::symbolCombo_Click()
{
    if (!symbolIsPls(symbolCombo.Text()))
        return;
    Label4.Caption("Ring Radius (feet)");
    if (CommentBox.Text().empty())
        CommentBox.Text("100");
    if (NameBox.Text().empty())
        NameBox.Text("PLS");
}

// Does nothing for an empty box. rfind limited to position 0 matches only at the very start, so a
// text with a web prefix further in is opened as a file.
void WPDialogForm::openLink()
{
    const std::string link = URLBox.Text();
    if (link.empty())
        return;
    // A photograph is a file on disk; anything else must be a web address.
    if (link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0)
        forms::OpenWebAddress(link);
    else
        forms::OpenPhotoFile(link);
}

void WPDialogForm::cmdChoosePic_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Open,
        .filter = "Jpeg Image (*.jpg)|*.jpg",
        .flags = kChoosePictureFlags,
        .initDir = "",
        .title = "Choose image to display for this photo..."});
    if (!chosen)
        return;
    URLBox.Text(*chosen);
    symbolCombo.Text("Photo");
    // Replaces the name even if one was typed: a picture "lake.jpg" gives "lake", without folder
    // or extension.
    NameBox.Text(GetFilename(*chosen, 2));
}

void WPDialogForm::cmdSetStats_Click()
{
    // The totals come from a loaded layer's record, which a file not yet created does not have.
    if (newFileChosen()) {
        forms::MsgBox("Can't add stats for a new file, select an existing files to add statistics for.");
        return;
    }
    if (const LayerRecord* layer = waypointLayerByPath(hiddenfilenames.Text()))
        DescBox.Text("Total Distance: " + FormatDistance(layer->Length) +
            "\r\nTotal Climbing: " + FormatElevation(layer->Climb));
    NameBox.Text("Stats");
    symbolCombo.ListIndex(kStatsSymbolIndex);
}

void WPDialogForm::cmdHelp_Click()
{
    // By these rules the example is latitude 42 + 19.38 / 60 = 42.323 and longitude -(112 + 33.45
    // / 60) = -112.5575. It has six words, three for each coordinate.
    forms::MsgBox(
        "With UTM Coordinates, type the easting and then the northing in the coordinates box, separated by a space, "
        "and the zone number in the zone box.\r\n\r\n"
        "Otherwise type the latitude and then the longitude in the same box. Each is 1, 2 or 3 numbers (degrees, "
        "minutes, seconds; any of them may be decimal) with an optional direction letter N, S, E or W; the degree, "
        "minute and second signs are optional. S and W are the same as a negative value, and only the degrees carry "
        "the minus sign. Write both coordinates with the same number of words, for example both with a direction "
        "letter:\r\n  42 19.38 N 112 33.45 W",
        forms::vbInformation | forms::vbOKOnly);
}

void WPDialogForm::Form_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == kKeyEscape)
        forms::Unload(*this);
}

void WPDialogForm::Form_KeyPress(int& KeyAscii)
{
    // Ctrl+A arrives here as character code 1. Other keys pass through untouched.
    if (KeyAscii != kCtrlA)
        return;
    if (auto* box = dynamic_cast<forms::TextBox*>(ActiveControl())) {
        box->SelStart(0);
        box->SelLength(static_cast<int>(box->Text().size()));
        // Zero swallows the key, so the box does not handle it again after the selection. When the
        // focus is not in a text box the key is left alone.
        KeyAscii = 0;
    }
}

void WPDialogForm::Form_Unload(int& /*Cancel*/)
{
    // The go-to dialog's "Place Waypoint" switches the coordinate form for this dialog only: every
    // way of closing puts the user's own form back.
    if (!coordinateFormSwitched)
        return;
    coordinateFormSwitched = false;
    CoordinateType = SavedCoordinateType;
    // A failed send must not disturb the closing; the host's own variable is already back by then.
    forms::IgnoreErrors([] { SendCoordinateType(); });
}

bool WPDialogForm::newFileChosen() { return LayerCombo.Text() == kNewFileEntry; }

void WPDialogForm::OKButton_Click()
{
    if (NameBox.Text().empty()) {
        forms::MsgBox("Waypoint must have a name", forms::vbExclamation);
        return;
    }
    // False means that a message was shown or the file question was cancelled or the file could
    // not be made. The dialog then stays open, so the user can correct it and press OK again.
    const bool done = newFileChosen() ? addToNewFile() : addToLoadedFile();
    if (!done)
        return;
    // Cleared before the unload below, so Form_Unload does not restore and send the form a second
    // time.
    coordinateFormSwitched = false;
    CoordinateType = SavedCoordinateType;
    SendCoordinateType();
    forms::Unload(*this);
}

namespace {

// Filled by position in two places. All members are strings, so a changed order would still
// compile and put texts in the wrong fields.
struct WaypointDialogTexts {
    std::string name, comment, desc, type, url, urlName, symbol;
};

// A number names the waypoint to replace; kNoWaypointTarget adds a new one. The arguments go to
// the control by position, so their order and types must stay as they are.
double sendDialogWaypoint(
    const WaypointTypedPosition& at, const WaypointDialogTexts& t, const std::string& path, int32_t number)
{
    return CallControl("addWayPoint",
        {R8Arg(at.easting), R8Arg(at.northing), R8Arg(at.elevation), I2Arg(at.zone), TextArg(t.name),
            TextArg(t.comment), TextArg(t.desc), TextArg(t.type), TextArg(t.url), TextArg(t.urlName), TextArg(t.symbol),
            TextArg(path), I4Arg(number)});
}

} // namespace

// Reads the position from the coordinate box: in the UTM form easting then northing, otherwise
// latitude then longitude. The unchanged text of a delivered latitude/longitude gives the
// delivered values, without the rounding of the shown text. Then the elevation.
static WaypointPositionReading readWaypointTypedPosition(WPDialogForm& form, bool allowDelivered)
{
    std::string secondHalf, firstHalf;
    // The second half is the first output argument. For a latitude and longitude pair, firstHalf
    // is the latitude; for UTM it is the easting.
    SplitCoordinatePair(form.YBox.Text(), secondHalf, firstHalf);
    WaypointPositionReading reading;
    // origX holds the longitude and origY the latitude, hence their swapped order in the call
    // below. Comparing with origYbox tells whether the user touched the text; with allowDelivered
    // false the text is parsed even when unchanged.
    if (form.utmForm())
        reading = readUtmPosition(firstHalf, secondHalf, form.ZoneBox.Text(), form.zlabel.Caption());
    else if (allowDelivered && form.YBox.Text() == form.origYbox)
        reading = latLonReading(form.origY, form.origX);
    else
        reading = readLatLonPosition(firstHalf, secondHalf);
    // A bad position is returned before the elevation is looked at, so the user hears about the
    // coordinates first.
    if (!reading.readable || !reading.refusal.empty())
        return reading;
    // Tests whether there is a result, not its value: an empty box yields -1 and is accepted,
    // while an unreadable or out-of-range text yields nothing and is refused.
    if (const std::optional<double> elevation = typedElevationMetres(form.EleBox.Text()))
        reading.at.elevation = *elevation;
    else
        reading.refusal = elevationRefusal();
    return reading;
}

bool WPDialogForm::addToLoadedFile()
{
    const std::string path = hiddenfilenames.Text();
    LayerRecord* layer = waypointLayerByPath(path);
    // Delivered values are allowed here, so editing only a name does not shift the waypoint by the
    // rounding of the shown coordinates.
    const WaypointPositionReading reading = readWaypointTypedPosition(*this, true);
    if (layer && refusedWaypointPosition(reading, kUnreadableExisting))
        return false;
    const WaypointTypedPosition& at = reading.at;
    // An edit the control opened on its own names no waypoint: replacing "some" waypoint of the
    // file would overwrite another one.
    if (layer && !AddingWaypoint && StaticRightClick_track < 0) {
        // RequestWaypointEdit sets the number, and OpenWaypointDialog resets it for other
        // openings. Adding skips this test, since it needs no number.
        forms::MsgBox(kNoTarget, forms::vbExclamation);
        return false;
    }
    if (layer) {
        // Only a layer that is off is toggled, so one already enabled is left as it is.
        if (!layer->Enabled) {
            ToggleTrack(layer->Path);
            RepaintMap();
        }
        const WaypointDialogTexts texts{NameBox.Text(), CommentBox.Text(), DescBox.Text(), TypeBox.Text(),
            URLBox.Text(), URLNameBox.Text(), symbolCombo.Text()};
        // An edit of waypoint 7 sends 7 and replaces it; an addition sends kNoWaypointTarget
        // whatever number is stored.
        sendDialogWaypoint(at, texts, path, AddingWaypoint ? kNoWaypointTarget : StaticRightClick_track);
        // The file's own window lists its waypoints: it shows the one just written.
        if (const int window = FindTrackWindow(path); window >= 0)
            if (auto* shown = dynamic_cast<frmTrackForm*>(TrackWindows[static_cast<size_t>(window)].window.get()))
                shown->waypointsChanged();
    }
    LastWaypointFile = path;
    return true;
}

bool WPDialogForm::addToNewFile()
{
    // The position is read before anything is created, so an unreadable one leaves no empty file.
    const WaypointPositionReading reading = readWaypointTypedPosition(*this, false);
    if (refusedWaypointPosition(reading, kUnreadableNew))
        return false;
    const WaypointTypedPosition& at = reading.at;
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = "Untitled.gpx",
        .filter = SaveFilterOf(kWaypointFileDialog),
        .flags = kNewFileSaveFlags,
        .initDir = LastDialogDir,
        .title = "Choose file for new waypoint...",
        .refuses = [](const std::string& name) { return RefusedAsLoaded(name); }});
    // Cancelling the question returns to the dialog with everything typed still there.
    if (!chosen)
        return false;
    const std::string& path = *chosen;
    // Remembered before the file is made, so another try after a failure starts in the same
    // folder.
    LastDialogDir = GetFilename(path, 1);
    // The waypoint stays in the dialog when its file could not be made, for another file.
    if (!NewLayer(path))
        return false;
    const WaypointDialogTexts texts{NameBox.Text(), CommentBox.Text(), DescBox.Text(), TypeBox.Text(), URLBox.Text(),
        URLNameBox.Text(), symbolCombo.Text()};
    // The file was only just made, so there is no waypoint in it to replace.
    sendDialogWaypoint(at, texts, path, kNoWaypointTarget);
    LastWaypointFile = path;
    // The main window may be absent, and the waypoint is already sent by then, so only the file
    // list's refresh is skipped.
    if (frmMainForm* main = MainWindow())
        main->RefreshFileView();
    return true;
}

} // namespace mapwright
