// Bringing files in through the control's addTrack (drops, the file browser's buttons) and
// unloading them. The control answers each load with the file's event pair, which fills the
// table and the list.
#include "platform/port/paths.h"

#include "app/files/files_pane.h"
#include "app/files/tool_windows.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/status_line.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

} // namespace

// Loads and reports the paths one at a time, with a repaint for each; a refused file does not keep
// the ones after it from loading.
void FilesPaneForm::dropFiles(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        const double r = LoadFileSaying(p, {.repaint = true});
        ShowAddTrackResult(r, p);
        // Only a single dropped file that was really listed is brought into view; after a drop of
        // two or more this step is left out.
        if (paths.size() < 2 && AddTrackListed(r))
            bringFileIntoView(p);
    }
}

void FilesPaneForm::bringFileIntoView(const std::string& path) { FitMapToFile(path); }

void FilesPaneForm::Form_OLEDragDrop(const std::vector<std::string>& files) { dropFiles(files); }

void FilesPaneForm::cmdAddTrack_Click()
{
    for (int i = 1; i <= fileView.ListItems.Count(); ++i) {
        forms::ListItem& row = fileView.ListItems(i);
        if (!row.Selected())
            continue;
        // The row holds the bare name, which File1's folder completes. These loads ask for no
        // repaint, and the one after the loop serves them all.
        const std::string full = port::joinPath(File1.Path(), row.Text());
        const double r = LoadFileSaying(full, {});
        ShowAddTrackResult(r, row.Text(), true);
    }
    RepaintMap();
}

void FilesPaneForm::cmdAddDir_Click()
{
    // RefreshFileView returns at once while the list is disabled, so it cannot refill the list
    // during the loads. For the same reason the list must be enabled again before the refresh at
    // the end, or that call would do nothing.
    fileView.Enabled(false);
    for (int i = 0; i < File1.ListCount(); ++i) {
        const std::string name = File1.List(i);
        const double r = LoadFileSaying(port::joinPath(File1.Path(), name), {});
        ShowAddTrackResult(r, name, true);
    }
    RepaintMap();
    fileView.Enabled(true);
    RefreshFileView();
}

void FilesPaneForm::cmdRemoveTrack_Click()
{
    // Runs from the last row up because Remove(i) shifts the rows below it: taking out row 2 of 4
    // turns row 3 into row 2, which a rising index would pass over.
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        // A file saved under another name (it was read-only) is removed under that name.
        std::string key = row.Key();
        for (int j = 0; j < LayerCount; ++j) {
            LayerRecord& record = Layers[static_cast<size_t>(j)];
            if (record.Path != key || !record.Modified)
                continue;
            const int answer =
                forms::MsgBox("Save changes to " + record.Path + "?", forms::vbYesNoCancel | forms::vbQuestion);
            // Cancel ends the whole removal: this file and the selected rows above it stay loaded.
            // No falls through, and the file is unloaded with its changes dropped.
            if (answer == forms::vbCancel)
                return;
            if (answer == forms::vbYes) {
                // No to the control's own question about power values is the user's cancel; a
                // failure has been said.
                if (!SaveLayerWrote(saveLoadedFile(key)))
                    return;
                record.Modified = false;
            }
        }
        RemoveTrack(key);
        RemoveLayerRecord(key);
        activeTracks.ListItems.Remove(i);
        RefillToolWindowLists();
    }
    RepaintMap();
}

void FilesPaneForm::Drive1_Change()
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

void FilesPaneForm::refillFileView(bool reread)
{
    if (reread)
        forms::IgnoreErrors([&] { File1.Refresh(); });
    fileView.ListItems.Clear();
    for (int i = 0; i < File1.ListCount(); ++i) {
        const std::string name = File1.List(i);
        // File1 counts from 0 and ListItems from 1, so the file at 0 becomes row 1.
        forms::IgnoreErrors([&] { fileView.ListItems.Add(i + 1, name, name).ToolTipText(name); });
    }
}

void FilesPaneForm::Dir1_Change()
{
    forms::IgnoreErrors([&] { File1.Path(Dir1.Path()); });
    refillFileView(false);
}

void FilesPaneForm::RefreshFileView()
{
    if (!fileView.Enabled())
        return;
    refillFileView(true);
}

// saveLoadedFileAs calls this after a successful write, exports included, so that the new file can
// show in the browser's list.
void FilesPaneForm::fileWrittenUnderNewName() { RefreshFileView(); }

} // namespace mapwright
