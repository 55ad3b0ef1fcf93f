// Opening a file's per-file window and filling it from the control's events. The control answers
// inside the calls that ask (getLayerProps, GetTrack, copyWaypoint), so whoever asks makes its
// window the current target first and the handlers write into that window.
#include <string>
#include <vector>

#include "app/main/frmMain.h"
#include "app/main/main_rooms.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/text/path_helpers.h"
#include "app/text/unit_text.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_calls.h"

namespace mapwright {
namespace {

// Files of this many track points or more open with their point and waypoint lists empty.
constexpr int32_t kFillOnOpenLimit = 8000;
// The control brackets a point fill with two returnTrackPoint events that carry a marker as both
// track and point. Rows count from 0, so a real point cannot match either pair.
constexpr int32_t kFillStarts = -1;
constexpr int32_t kFillEnds = -2;

// Gives null for an index out of range as well as for an entry whose window is gone or is another
// kind of form, so callers can pass a negative search result straight in and test only the
// pointer.
frmTrackForm* windowAt(int index)
{
    if (index < 0 || index >= static_cast<int>(TrackWindows.size()))
        return nullptr;
    return dynamic_cast<frmTrackForm*>(TrackWindows[static_cast<size_t>(index)].window.get());
}

frmTrackForm* currentTarget() { return windowAt(CurrentTrackWindow); }

// A file that is not among Layers gets its name from the path alone, and its statistics and colour
// are left as they were.
void fillLabels(frmTrackForm& window, const std::string& path)
{
    const int layer = FindLayerIndex(path);
    if (layer < 0) {
        window.lblName.Caption(GetFilename(path, 2));
        window.lblPath.Caption(path);
        return;
    }
    const LayerRecord& record = Layers[static_cast<size_t>(layer)];
    window.lblName.Caption(record.Name);
    window.lblPath.Caption(record.Path);
    window.lblStats.Caption(std::to_string(record.NumPoints) + " points, " + FormatDistanceFine(record.Length));
    window.showFileColor(static_cast<uint32_t>(record.Color));
}

void returnLayerProp(const EventArgs& a)
{
    // Without a current target the answer is dropped. The eight texts are passed on by position,
    // so their order here must match what showFileInformation reads.
    if (frmTrackForm* w = currentTarget()) {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < 8; ++i)
            texts.push_back(a.text(i));
        w->showFileInformation(texts);
    }
}

void returnTracks(const EventArgs& a)
{
    // A negative CurrentTrackWindow sends the rows to the advanced track list instead of a
    // per-file window. Whoever asks must therefore set the index before the request, or the rows
    // land in the wrong place.
    if (CurrentTrackWindow < 0) {
        AddAdvancedTrackRow(a);
        return;
    }
    if (frmTrackForm* w = currentTarget())
        w->addTrackRow(a.text(0), a.number(1), a.i4(2), a.i2(9));
}

void returnTrackPoint(const EventArgs& a)
{
    frmTrackForm* w = currentTarget();
    if (!w)
        return;
    const int32_t track = a.i4(0);
    const int32_t point = a.i4(1);
    // Both numbers must match a marker: (-1, -1) starts a fill and (-2, -2) ends it, while any
    // other pair is added as a row.
    if (track == kFillStarts && point == kFillStarts)
        w->pointFillStarts();
    else if (track == kFillEnds && point == kFillEnds)
        w->pointFillEnds();
    else
        w->addPointRow(track, point, a.number(2), a.number(3), a.number(4), a.i2(5), a.text(6), a.number(7),
            a.number(8), a.number(9), a.number(10));
}

void returnWayPoint(const EventArgs& a)
{
    frmTrackForm* w = currentTarget();
    if (!w)
        return;
    std::vector<std::string> texts;
    // Event arguments 6 to 12 become texts 0 to 6, so argument 8, for example, is found at
    // texts[2].
    for (unsigned i = 6; i <= 12; ++i)
        texts.push_back(a.text(i));
    w->addWaypointRow(a.i4(0), a.number(1), a.number(2), a.number(3), a.i2(4), a.text(5), texts);
}

void requestLayerPropAtPoint(const EventArgs& a)
{
    const std::string path = a.text(0);
    int i = FindTrackWindow(path);
    // A window opened here is force-filled with the wanted track, whatever the file's size, so
    // that the point has a row to select. The search is repeated because OpenTrackWindow returns
    // nothing and may give up if the user closes the window early.
    if (i < 0) {
        OpenTrackWindow(path, true, a.i4(1));
        i = FindTrackWindow(path);
    }
    frmTrackForm* w = windowAt(i);
    if (!w)
        return;
    w->selectPointRow(a.i4(1), a.i4(2));
    w->Show();
}

void connectTrackWindowFilling(frmMainForm& main)
{
    main.handOffs().openFileProperties.set(
        [](const std::string& path, bool forceFill, int32_t trackNum) { OpenTrackWindow(path, forceFill, trackNum); });
    ControlEvents& events = main.events();
    // The handlers are plain functions that look up their window when an event arrives, so this
    // one registration serves every per-file window.
    events.on(ControlEvent::returnLayerProp, returnLayerProp);
    events.on(ControlEvent::returnTracks, returnTracks);
    events.on(ControlEvent::returnTrackPoint, returnTrackPoint);
    events.on(ControlEvent::returnWayPoint, returnWayPoint);
    events.on(ControlEvent::requestLayerPropAtPoint, requestLayerPropAtPoint);
}

const RoomConnection kTrackWindowFillingRoom{&connectTrackWindowFilling};

} // namespace

// A file that already has a window only has it brought to the front; forceFill and trackNum are
// then ignored and its lists stay as they are.
void OpenTrackWindow(const std::string& path, bool forceFill, int32_t trackNum)
{
    if (frmTrackForm* open = windowAt(FindTrackWindow(path))) {
        open->Show();
        open->ZOrder(0);
        return;
    }
    auto* window = forms::NewForm<frmTrackForm>();
    // DoEvents lets the user close the new window before it is filled. The guard then tests false,
    // and the raw pointer must not be used any more.
    forms::FormPtr<frmTrackForm> guard(window);
    window->StaticRightClick_Layer = path;
    window->Show();
    forms::DoEvents();
    if (!guard)
        return;
    fillLabels(*window, path);
    window->Caption(path);
    // The index has to be set before the first request, because the rows come back while that call
    // is still running.
    CurrentTrackWindow = AddTrackWindow(path, window);
    RequestLayerRows(path, LayerRows::SummaryAndTracks);
    // A forced fill skips the size limit and does not ask for the waypoints. Nothing touches the
    // window after it, so the guard need not be tested again.
    if (forceFill) {
        window->refillShownPoints(trackNum);
        return;
    }
    const int layer = FindLayerIndex(path);
    // With the limit at 8000, a file of 7999 points is filled at once and one of 8000 waits for
    // the button. A file not found in Layers is filled too.
    if (layer >= 0 && Layers[static_cast<size_t>(layer)].NumPoints >= kFillOnOpenLimit) {
        window->cmdRefresh.Caption(kShowPointsCaption);
        return;
    }
    window->refillShownPoints(0);
    // The point fill can pause and let the user close the window, in which case the waypoints are
    // not requested.
    if (!guard)
        return;
    RequestTrackRows(path, kFileWaypoints);
}

} // namespace mapwright
