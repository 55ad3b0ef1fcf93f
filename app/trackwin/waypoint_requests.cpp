// Filling and showing the waypoint dialog for the control's requestWPDialog event, and the one way
// the host opens a waypoint for editing so that the dialog knows which waypoint it is.
#include "platform/port/numbers.h"

#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/text/coordinate_text.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"
#include "app/trackwin/wp_dialog.h"

namespace mapwright {
namespace {

constexpr const char* kUtmMask = "0######.00";

// True only while the host itself asks the control for a waypoint's edit event.
bool hostAskedForEdit = false;

void showWaypointPosition(WPDialogForm& dialog, const WaypointRequest& r)
{
    if (CoordinateType != 0) {
        dialog.xlabel.Caption("(Latitude Longitude)");
        dialog.ylabel.Caption("Coordinates");
        dialog.zlabel.Visible(false);
        dialog.ZoneBox.Visible(false);
        dialog.origX = r.easting;
        dialog.origY = r.northing;
        dialog.XBox.Text(FormatCoordinate(r.easting, false));
        dialog.YBox.Text(FormatCoordinate(r.northing, true) + " " + dialog.XBox.Text());
        dialog.origXbox = dialog.XBox.Text();
        dialog.origYbox = dialog.YBox.Text();
        return;
    }
    dialog.xlabel.Caption("(Easting Northing)");
    dialog.ylabel.Caption("UTM Coordinates");
    dialog.zlabel.Visible(true);
    dialog.ZoneBox.Visible(true);
    dialog.XBox.Text(forms::Format(r.easting, kUtmMask));
    dialog.YBox.Text(forms::Format(r.easting, kUtmMask) + " " + forms::Format(r.northing, kUtmMask));
    dialog.ZoneBox.Text(std::to_string(r.zone));
}

// The engine keeps an elevation as a float of metres. Feet are shown with the fewest digits that
// the dialog reads back (through its own factor) to that same float: "257.808", not "257.80798".
std::string elevationText(double metres)
{
    if (Units != 0)
        return FormatStoredNumber(metres);
    constexpr int kMostSignificantDigits = 17;
    const auto stored = static_cast<float>(metres);
    const double feet = metres * kDialogFeetPerMetre;
    for (int digits = 1; digits < kMostSignificantDigits; ++digits) {
        const double shorter = port::catof(port::cformat("%.*g", digits, feet));
        if (static_cast<float>(shorter / kDialogFeetPerMetre) == stored)
            return FormatStoredNumber(shorter);
    }
    return FormatStoredNumber(feet);
}

void showWaypointElevation(WPDialogForm& dialog, double ele)
{
    dialog.EleBox.Text(ele == -1 ? std::string() : elevationText(ele));
}

void fillWaypointFileChoice(WPDialogForm& dialog)
{
    dialog.LayerCombo.Clear();
    dialog.hiddenfilenames.Clear();
    dialog.LayerCombo.AddItem(kNewFileEntry);
    dialog.hiddenfilenames.AddItem("");
    dialog.hiddenfilenames.ListIndex(0);
    dialog.LayerCombo.ListIndex(0);
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        const LayerRecord& layer = Layers[static_cast<size_t>(i)];
        dialog.hiddenfilenames.AddItem(layer.Path);
        dialog.LayerCombo.AddItem(layer.Name);
        if (layer.Path == LastWaypointFile) {
            dialog.hiddenfilenames.ListIndex(i + 1);
            dialog.LayerCombo.ListIndex(i + 1);
        }
    }
}

void fillWaypointEditMode(WPDialogForm& dialog, const WaypointRequest& r)
{
    dialog.CommentBox.Text(r.comment);
    dialog.NameBox.Text(r.name);
    dialog.DescBox.Text(r.desc);
    dialog.URLBox.Text(r.url);
    dialog.URLNameBox.Text(r.urlname);
    dialog.TypeBox.Text(r.waytype);
    dialog.TimeBox.Text(r.time);
    dialog.symbolCombo.Text(r.symbol);
    AddingWaypoint = false;
    dialog.Label1.Caption("Edit WayPoint");
    dialog.Label2.Caption("File of waypoint");
    const int index = FindLayerIndex(r.filename);
    if (index >= 0)
        dialog.LayerCombo.ListIndex(index + 1);
    dialog.LayerCombo.Enabled(false);
}

void fillWaypointAddMode(WPDialogForm& dialog, const WaypointRequest& r)
{
    dialog.NameBox.Text("");
    dialog.CommentBox.Text(r.comment);
    dialog.TimeBox.Text(r.time);
    AddingWaypoint = true;
    dialog.LayerCombo.Enabled(true);
    dialog.Label1.Caption("Add Waypoint");
    dialog.Label2.Caption("File to add waypoint to");
}

} // namespace

void OpenWaypointDialog(const WaypointRequest& request)
{
    WPDialogForm& dialog = *WPDialog;
    // Only an edit the host asked for knows its waypoint's number; one the control started (the
    // information tool) must not reuse the number of an earlier edit.
    if (!hostAskedForEdit) {
        dialog.StaticRightClick_Layer.clear();
        dialog.StaticRightClick_track = kNoWaypointTarget;
    }
    showWaypointPosition(dialog, request);
    showWaypointElevation(dialog, request.ele);
    fillWaypointFileChoice(dialog);
    if (!request.name.empty())
        fillWaypointEditMode(dialog, request);
    else
        fillWaypointAddMode(dialog, request);
    if (dialog.symbolCombo.Text().find("PLS") != std::string::npos)
        dialog.Label4.Caption("Ring Radius (feet)");
    dialog.Show(forms::vbModeless);
}

double RequestWaypointEdit(const std::string& path, int32_t number)
{
    WPDialog->StaticRightClick_Layer = path;
    WPDialog->StaticRightClick_track = number;
    hostAskedForEdit = true;
    double result = 0;
    try {
        result = RequestWaypointDialog(path, number);
    } catch (...) {
        hostAskedForEdit = false;
        throw;
    }
    hostAskedForEdit = false;
    return result;
}

} // namespace mapwright
