// The loaded-file table: the control reports each file's summary as the event pair updateLayer,
// updateLayerP2, back to back; the first finds or appends the file's record, the second
// completes the same record and refreshes its row.
#include "app/files/files_pane.h"
#include "app/files/tool_windows.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

// Fills only the fields the first event carries. Path and the figures of the second event stay as
// they were, so a known file keeps its earlier figures until GPS_updateLayerP2 overwrites them.
void setSummary(LayerRecord& r, const std::string& filename, double length, int32_t numPoints, int32_t color,
    const std::string& time, double climb, double descend, double avgspeed, const std::string& date, int16_t enabled,
    int16_t highlighted, int16_t modified)
{
    r.Name = GetFilename(filename, 2);
    r.Length = length;
    r.NumPoints = numPoints;
    r.Color = color;
    r.TotalTime = time;
    r.Climb = climb;
    r.Descend = descend;
    r.AvgSpeed = avgspeed;
    r.Date = date;
    r.Enabled = enabled != 0;
    r.Highlighted = highlighted != 0;
    r.Modified = modified != 0;
}

// The table grows before it fills, so a record index stays valid while windows hold it.
void growLayersWhenNearlyFull()
{
    // The highest index, not the size. With 101 records bound is 100, so a LayerCount of 91 passes
    // the limit of 90 and the table grows to 201. The caller has already stored a record, so the
    // table is not empty here.
    const int bound = static_cast<int>(Layers.size()) - 1;
    if (LayerCount > bound - 10)
        Layers.resize(static_cast<size_t>(2 * bound + 1));
}

} // namespace

void FilesPaneForm::GPS_updateLayer(const std::string& filename, double length, int32_t numPoints, int32_t color,
    const std::string& time, double climb, double descend, double avgspeed, const std::string& date, int16_t enabled,
    int16_t highlighted, int16_t modified)
{
    forms::ErrorTrap trap("frmMain", "GPS_updateLayer");
    // Runs before the record is touched: a window reading Layers from this notice still finds the
    // former values, or no record at all for a new file.
    trap([&] { fileSummaryArrived(filename); });
    bool matched = false;
    trap([&] {
        // Stops at LayerCount rather than the table's size, because the records beyond it are
        // spare.
        for (int i = 0; i < LayerCount; ++i) {
            LayerRecord& r = Layers[static_cast<size_t>(i)];
            if (r.Path != filename)
                continue;
            setSummary(r, filename, length, numPoints, color, time, climb, descend, avgspeed, date, enabled,
                highlighted, modified);
            // The second event names no file; this index is its only link to the record.
            LastUpdatedLayer = static_cast<int16_t>(i);
            matched = true;
        }
    });
    // A known file's row is not redrawn here; that waits for the second event, when all its
    // figures are in.
    if (matched)
        return;
    trap([&] {
        if (Layers.size() < static_cast<size_t>(LayerCount) + 1)
            Layers.resize(static_cast<size_t>(LayerCount) + 1);
        LayerRecord& r = Layers[static_cast<size_t>(LayerCount)];
        // Clears whatever the spare slot held, so the second event's fields start from their
        // defaults.
        r = LayerRecord{};
        r.Path = filename;
        setSummary(r, filename, length, numPoints, color, time, climb, descend, avgspeed, date, enabled, highlighted,
            modified);
        // LayerCount is raised only further down, so here it is still the new record's own index.
        LastUpdatedLayer = LayerCount;
    });
    // The path is the row's key, by which updateRow finds it; the other cells stay empty until
    // then.
    trap([&] { activeTracks.ListItems.Add(0, filename, Layers[static_cast<size_t>(LastUpdatedLayer)].Name); });
    ++LayerCount;
    trap([&] { growLayersWhenNearlyFull(); });
    trap([&] { RefillToolWindowLists(); });
}

void FilesPaneForm::GPS_updateLayerP2(int16_t isGraph, const std::string& movingtime, const std::string& stoppedtime,
    const std::string& uptime, const std::string& downtime, const std::string& flattime, const std::string& pace,
    double maxspeed, double updist, double downdist, double flatdist, double upgrade, double downgrade,
    double toughness, double effort)
{
    forms::ErrorTrap trap("frmMain", "GPS_updateLayerP2");
    trap([&] {
        // Relies on the pair arriving unbroken: another file's first event in between would send
        // these figures to the wrong record.
        LayerRecord& r = Layers.at(static_cast<size_t>(LastUpdatedLayer));
        r.IsGraph = isGraph != 0;
        r.MovingTime = movingtime;
        r.StoppedTime = stoppedtime;
        r.UpTime = uptime;
        r.DownTime = downtime;
        r.FlatTime = flattime;
        r.Pace = pace;
        r.MaxSpeed = maxspeed;
        r.UpDist = updist;
        r.DownDist = downdist;
        r.FlatDist = flatdist;
        r.UpGrade = upgrade;
        r.DownGrade = downgrade;
        r.Toughness = toughness;
        r.Effort = effort;
    });
    // Comes after the record is filled, since the row's texts are made from Layers.
    trap([&] { updateRow(LastUpdatedLayer); });
    trap([&] { fileFiguresArrived(); });
}

void FilesPaneForm::connectFileEvents(ControlEvents& events)
{
    // The handler holds this pane by pointer, so the pane must outlive the connection. Arguments
    // are read by position, in the order of the handler's parameters.
    events.on(ControlEvent::updateLayer, [this](const EventArgs& a) {
        GPS_updateLayer(a.text(0), a.number(1), a.i4(2), a.i4(3), a.text(4), a.number(5), a.number(6), a.number(7),
            a.text(8), a.i2(9), a.i2(10), a.i2(11));
    });
    events.on(ControlEvent::updateLayerP2, [this](const EventArgs& a) {
        GPS_updateLayerP2(a.i2(0), a.text(1), a.text(2), a.text(3), a.text(4), a.text(5), a.text(6), a.number(7),
            a.number(8), a.number(9), a.number(10), a.number(11), a.number(12), a.number(13), a.number(14));
    });
}

} // namespace mapwright
