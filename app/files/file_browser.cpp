// Bringing files in through the control's addTrack (drops, the file browser's buttons) and
// unloading them. The control answers each load with the file's event pair, which fills the
// table and the list.
#include "platform/port/paths.h"

#include "app/files/dialog_layers.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

constexpr int kAddLoaded = 0;
constexpr int kAddFailed = -1;
constexpr int kAddKmlDownloadFailed = -3;
constexpr double kUnloadSaveDeclined = -100;

com::Variant browserText(const std::string& text) { return com::Variant::fromBstr(com::SysAllocString(text)); }
com::Variant browserFlag(bool on) { return com::Variant::fromI2(on ? -1 : 0); }

} // namespace

void frmMainForm::showAddTrackResult(
    double result, const std::string& path, bool critical, const std::string& shownName)
{
    if (result == kAddKmlDownloadFailed)
        forms::MsgBox("Error downloading KML data from server", forms::vbExclamation);
    else if (result == kAddFailed)
        forms::MsgBox("Error reading file: " + (critical ? path : shownName),
            critical ? forms::vbCritical : forms::vbExclamation);
}

void frmMainForm::dropFiles(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        const double r = callGPS("addTrack", {browserText(p), browserFlag(true), browserFlag(false)});
        showAddTrackResult(r, p, true, p);
        if (paths.size() < 2 && r == kAddLoaded)
            callGPS("setMapPos",
                {com::Variant::fromR8(-1), com::Variant::fromR8(-1), com::Variant::fromI2(-1), browserText(p)});
    }
}

void frmMainForm::Form_OLEDragDrop(const std::vector<std::string>& files) { dropFiles(files); }

void frmMainForm::cmdAddTrack_Click()
{
    for (int i = 1; i <= fileView.ListItems.Count(); ++i) {
        forms::ListItem& row = fileView.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string full = port::joinPath(File1.Path(), row.Text());
        const double r = callGPS("addTrack", {browserText(full), browserFlag(false), browserFlag(false)});
        showAddTrackResult(r, full, false, row.Text());
    }
    callGPS("forcepaint", {com::Variant::fromBool(false)});
}

void frmMainForm::cmdAddDir_Click()
{
    fileView.Enabled(false);
    for (int i = 0; i < File1.ListCount(); ++i) {
        const std::string name = File1.List(i);
        const double r = callGPS(
            "addTrack", {browserText(port::joinPath(File1.Path(), name)), browserFlag(false), browserFlag(false)});
        showAddTrackResult(r, name, false, name);
    }
    callGPS("forcepaint", {com::Variant::fromBool(false)});
    fileView.Enabled(true);
    RefreshFileView();
}

void frmMainForm::cmdRemoveTrack_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string key = row.Key();
        for (int j = 0; j < LayerCount; ++j) {
            LayerRecord& record = Layers[static_cast<size_t>(j)];
            if (record.Path != key || !record.Modified)
                continue;
            const int answer =
                forms::MsgBox("Save changes to " + record.Path + "?", forms::vbYesNoCancel | forms::vbQuestion);
            if (answer == forms::vbCancel)
                return;
            if (answer == forms::vbYes) {
                const double r = callGPS("saveLayer", {browserText(record.Path), browserText("")});
                // No to the control's own question about power values is the user's cancel.
                if (r == kUnloadSaveDeclined)
                    return;
                if (r != 0) {
                    forms::MsgBox("Error writing to \"" + key + "\"", forms::vbCritical);
                    return;
                }
                record.Modified = false;
            }
        }
        callGPS("removeTrack", {browserText(key)});
        RemoveLayerRecord(key);
        activeTracks.ListItems.Remove(i);
        updateDialogLayers();
    }
    callGPS("forcepaint", {com::Variant::fromBool(false)});
}

void frmMainForm::Drive1_Change()
{
    try {
        Dir1.Path(Drive1.Drive());
    } catch (const forms::RuntimeError& e) {
        if (e.Number() == 68)
            forms::MsgBox("Drive " + Drive1.Drive() + " is not ready", forms::vbCritical);
        else
            forms::ReportError("frmMain", "Drive1_Change", e);
    }
}

void frmMainForm::refillFileView(bool reread)
{
    if (reread)
        forms::IgnoreErrors([&] { File1.Refresh(); });
    fileView.ListItems.Clear();
    for (int i = 0; i < File1.ListCount(); ++i) {
        const std::string name = File1.List(i);
        forms::IgnoreErrors([&] { fileView.ListItems.Add(i + 1, name, name).ToolTipText(name); });
    }
}

void frmMainForm::Dir1_Change()
{
    forms::IgnoreErrors([&] { File1.Path(Dir1.Path()); });
    refillFileView(false);
}

void frmMainForm::RefreshFileView()
{
    if (!fileView.Enabled())
        return;
    refillFileView(true);
}

} // namespace mapwright
