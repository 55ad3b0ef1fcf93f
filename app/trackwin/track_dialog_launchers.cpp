// Where the track and waypoint dialogs are opened from: the map's track and waypoint menus, the
// loaded-file list's menus, the Goto and Analysis menus, and the control's requests.
#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/engine_calls.h"
#include "app/text/unit_text.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_calls.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/track_windows.h"
#include "app/trackwin/wp_dialog.h"

namespace mapwright {
namespace {

WaypointRequest waypointRequestOf(const EventArgs& a)
{
    WaypointRequest r;
    r.easting = a.number(0);
    r.northing = a.number(1);
    r.ele = a.number(2);
    r.zone = a.i2(3);
    r.name = a.text(4);
    r.comment = a.text(5);
    r.desc = a.text(6);
    r.waytype = a.text(7);
    r.url = a.text(8);
    r.urlname = a.text(9);
    r.symbol = a.text(10);
    r.time = a.text(11);
    r.filename = a.text(12);
    return r;
}

void showTrackArea()
{
    const double area = CallControl("computeArea", {TextArg(RightClickLayer), I4Arg(RightClickTrack)});
    forms::MsgBox("Area inside track: " + FormatArea(area), forms::vbOKOnly);
}

void connectTrackDialogEvents(frmMainForm& main)
{
    ControlEvents& events = main.events();
    events.on(ControlEvent::requestWPDialog, [](const EventArgs& a) { OpenWaypointDialog(waypointRequestOf(a)); });
    // Track rows (returnTracks) are the per-file window's to route: the ones sent while no such
    // window is the target fill the advanced tools' list.
    events.on(ControlEvent::returnTrackProp, [](const EventArgs& a) { FillTrackPropertyEditor(a); });
    main.handOffs().editUndone.add("advanced track tools", [] { FollowUndoInAdvancedTrackTools(); });
}

void connectTrackDialogMenus(frmMainForm& main)
{
    MainMenus& m = main.menus();
    m.wire(MenuId::mnuEditWp, [] { RequestWaypointEdit(RightClickLayer, RightClickTrack); });
    m.wire(MenuId::mnuDelWp, [] { DeletePressed(); });
    m.wire(MenuId::mnuEditTrack, [] { RequestTrackProperties(RightClickLayer, RightClickTrack); });
    m.wire(MenuId::mnuDeleteSeg, [] { DeleteTrack(RightClickLayer, RightClickTrack); });
    m.wire(MenuId::mnuArea, [] { showTrackArea(); });
    m.wire(MenuId::mnuSpline, [] { OpenSplineDialog(RightClickLayer, RightClickTrack, RightClickSegment); });
    m.wire(MenuId::tmpsnakes, [] { frmSnakes->Show(forms::vbModeless); });
    m.wire(MenuId::mnuGo, [] { frmGoto->Show(forms::vbModeless); });
    m.wire(MenuId::mnuAdvancedTracks, [] { OpenAdvancedTrackTools(); });
    m.wire(MenuId::mnuRAdvanced, [] { OpenAdvancedTrackTools(true); });
}

const RoomConnection kTrackDialogsRoom{[](frmMainForm& main) {
    connectTrackDialogEvents(main);
    connectTrackDialogMenus(main);
}};

} // namespace
} // namespace mapwright
