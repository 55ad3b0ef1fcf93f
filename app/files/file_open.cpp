// The File menu's Open and New, and the single-file menu's Reload and Open Containing Folder.
#include "platform/port/paths.h"

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/open_formats.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"
#include "app/text/path_helpers.h"
#include "app/text/text_split.h"

namespace mapwright {
namespace {

constexpr long kOpenFlags = 530948; // Explorer, file and path must exist, several files, no read-only box
constexpr long kSaveFlags = 8194;   // ask before overwriting and before creating

} // namespace

void FilesPaneForm::mnuOpen_Click()
{
    // Runs after a cancel, a load and a reported failure alike. The two calls are trapped apart so
    // that a failed focus still lets the keys be reset.
    auto focusMap = [&] {
        forms::IgnoreErrors([&] { FocusMapControl(); });
        forms::IgnoreErrors([&] { ResetKeys(); });
    };
    // The user's own files, not wherever the program happened to be started from.
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Open,
        .filter = OpenFilterOf(kOpenDialog),
        .flags = kOpenFlags,
        .initDir = DefaultTrackDirectory,
        .title = "Open..."});
    if (!chosen) {
        focusMap();
        return;
    }
    try {
        // One file comes back as its full path, several as the folder followed by bare names,
        // split at the zero character. A folder with a.gpx and b.gpx gives three parts and two
        // loads.
        const std::vector<std::string> parts = SplitText(*chosen, '\0');
        double lastOpened = -1;
        auto open = [&](const std::string& path) {
            lastOpened = LoadFileSaying(path, {});
            ShowAddTrackResult(lastOpened, path);
        };
        if (parts.size() == 1) {
            open(parts[0]);
            if (AddTrackListed(lastOpened))
                bringFileIntoView(parts[0]);
        }
        // Starts at 1 because part 0 is the folder; for a single file, already loaded above, the
        // loop does not run.
        for (size_t i = 1; i < parts.size(); ++i)
            open(port::joinPath(parts[0], parts[i]));
        RepaintMap();
    } catch (const forms::RuntimeError& e) {
        forms::ReportError("frmMain", "mnuOpen_Click", e);
    }
    focusMap();
}

void FilesPaneForm::mnuNew_Click()
{
    const std::optional<std::string> path = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = "Untitled.gpx",
        .filter = OpenFilterOf(kNewDialog),
        .flags = kSaveFlags,
        .initDir = LastDialogDir,
        .title = "Choose new empty file...",
        .refuses = [](const std::string& chosen) { return RefusedAsLoaded(chosen); }});
    if (path) {
        // The folder is remembered only after a choice, and the questions of
        // askNewFileInLastFolder start in it too.
        LastDialogDir = GetFilename(*path, 1);
        forms::IgnoreErrors([&] { NewLayer(*path); });
    }
    forms::IgnoreErrors([&] { FocusMapControl(); });
    forms::IgnoreErrors([&] { ResetKeys(); });
}

// Unloads and loads each selected file under the same path. Unlike cmdRemoveTrack_Click, it takes
// out neither the record nor the list row itself.
void FilesPaneForm::mnuReloadSingle_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string key = row.Key();
        // Reading the file again throws away what was changed since it was saved.
        const int index = FindLayerIndex(key);
        // A path without a record gives -1, which must be tested before Layers is indexed; such a
        // file, like an unmodified one, reloads without a question. Any answer but Yes skips this
        // file alone, and the selected rows above it still get their turn.
        if (index != -1 && Layers[static_cast<size_t>(index)].Modified &&
            forms::MsgBox("Reload " + key + "?  The changes made to it since it was last saved will be lost.",
                forms::vbYesNo | forms::vbExclamation) != forms::vbYes)
            continue;
        RemoveTrack(key);
        LoadFileSaying(key, {.repaint = true});
    }
}

void FilesPaneForm::mnuExplore_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        // The key is the file's full path; the row's text is only its name.
        if (row.Selected())
            forms::RevealInFolder(row.Key());
    }
}

} // namespace mapwright
