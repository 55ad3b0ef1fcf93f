// Writing loaded files: in place, under a new name, all at once, the segment selection and
// merges. A loaded file's identity is its path, held in the record, the list row, the control,
// the per-file windows and the tool windows' lists; a save under a new name moves all of them.
#include "platform/port/file_formats.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/files/tool_windows.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

// The user answered No to the control's own question about power values.
constexpr long kSaveAsFlags = 8194;

bool endsWithCase(const std::string& text, const char* end)
{
    const size_t n = std::char_traits<char>::length(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// A save's new file, asked for in the folder used last, which the chosen file's folder becomes.
std::optional<std::string> askNewFileInLastFolder(const std::string& fileName, const std::string& filter)
{
    const std::optional<std::string> path = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = fileName,
        .filter = filter,
        .flags = kSaveAsFlags,
        .initDir = LastDialogDir,
        .title = "Save as...",
        .refuses = [](const std::string& chosen) { return RefusedAsLoaded(chosen); }});
    if (path)
        LastDialogDir = GetFilename(*path, 1);
    return path;
}

} // namespace

bool RefusedAsLoaded(const std::string& path, const std::string& saved)
{
    if (path == saved || FindLayerIndex(path) == -1)
        return false;
    forms::MsgBox("Error: " + path + " is already loaded!", forms::vbCritical);
    return true;
}

double FilesPaneForm::saveLoadedFileAs(const std::string& key, std::string& renamed)
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .fileName = GetFilename(key, 2),
        .filter = SaveFilterOf(kSaveAsDialog),
        .flags = kSaveAsFlags,
        .initDir = GetFilename(key, 0) + GetFilename(key, 1),
        .title = "Save as...",
        .filterIndex = SaveAsEntryOfExtension(GetFilename(key, 3)),
        .refuses = [&](const std::string& name) { return RefusedAsLoaded(name, key); }});
    if (!chosen)
        return kSaveLayerDeclined;
    renamed = *chosen;
    const double r = SaveFileSaying(key, renamed);
    if (r == kSaveLayerDeclined)
        return r;
    if (!SaveLayerWrote(r)) {
        ShowWriteError(renamed);
        return r;
    }
    fileWrittenUnderNewName();
    if (port::isExportOnlyTarget(renamed))
        return r;
    forms::ListItem* row = activeTracks.ListItems.Find(key);
    fileRenamed(key, renamed);
    for (int j = 0; j < LayerCount; ++j) {
        LayerRecord& record = Layers[static_cast<size_t>(j)];
        if (record.Path != key)
            continue;
        record.Path = renamed;
        if (row)
            row->Key(renamed);
        record.Name = GetFilename(renamed, 2);
        record.Modified = r == kSaveLayerKeptPart;
        updateRow(static_cast<int16_t>(j));
    }
    RefillToolWindowLists();
    return r;
}

double FilesPaneForm::saveLoadedFile(std::string& path)
{
    const double r = SaveFileSaying(path);
    if (SaveLayerWrote(r) || r == kSaveLayerDeclined)
        return r;
    // A file the user may not write stays as it is; the changes can still go into another file.
    if (port::replaceRefusal(port::savedFileOf(path)).empty()) {
        ShowWriteError(path);
        return r;
    }
    if (forms::MsgBox(port::writeFailureMessage(path, port::lastSaveFailure()) + "\r\nSave it under another name?",
            forms::vbYesNo | forms::vbExclamation) != forms::vbYes)
        return r;
    std::string renamed;
    const double as = saveLoadedFileAs(path, renamed);
    // Written as an export, the file is still unsaved under its own name.
    if (SaveLayerWrote(as) && port::isExportOnlyTarget(renamed))
        return kSaveLayerDeclined;
    if (SaveLayerWrote(as))
        path = renamed;
    return as;
}

void FilesPaneForm::mnuSaveSel_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        std::string key = row.Key();
        if (endsWithCase(key, "fit") || endsWithCase(key, "kmz")) {
            mnuSaveAsSingle_Click();
            return;
        }
        const double r = saveLoadedFile(key);
        if (!SaveLayerWrote(r))
            return;
        for (int j = 0; j < LayerCount; ++j)
            if (Layers[static_cast<size_t>(j)].Path == key) {
                Layers[static_cast<size_t>(j)].Modified = r == kSaveLayerKeptPart;
                updateRow(static_cast<int16_t>(j));
            }
    }
}

void FilesPaneForm::mnuSaveAsSingle_Click()
{
    try {
        for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
            forms::ListItem& row = activeTracks.ListItems(i);
            if (!row.Selected())
                continue;
            std::string renamed;
            if (!SaveLayerWrote(saveLoadedFileAs(row.Key(), renamed)) || port::isExportOnlyTarget(renamed))
                return;
        }
    } catch (const std::exception&) {
    }
}

void FilesPaneForm::mnuSaveAll_Click()
{
    for (int i = 0; i < LayerCount; ++i) {
        std::string path = Layers[static_cast<size_t>(i)].Path;
        const double r = saveLoadedFile(path);
        if (SaveLayerWrote(r)) {
            Layers[static_cast<size_t>(i)].Modified = r == kSaveLayerKeptPart;
            updateRow(static_cast<int16_t>(i));
        }
    }
}

void FilesPaneForm::mnuSaveSegAs_Click()
{
    const std::optional<std::string> path = askNewFileInLastFolder("Untitled", SaveFilterOf(kSegmentDialog));
    if (!path)
        return;
    try {
        WriteOrSayWhy(*path, [&] { return SendMergeCommand(MergeCommand::SaveWorkTrack, *path); });
        FocusMapControl();
    } catch (const std::exception&) {
    }
}

void FilesPaneForm::mnuMergeFiles_Click()
{
    CallControl("mergeFiles", {TextArg(""), I2Arg(-1)});
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i)
        if (activeTracks.ListItems(i).Selected())
            CallControl("mergeFiles", {TextArg(activeTracks.ListItems(i).Key()), I2Arg(0)});
    const std::optional<std::string> path = askNewFileInLastFolder("Merged", SaveFilterOf(kMergeDialog));
    if (!path)
        return;
    try {
        // A merged file the control could not write stays listed as unsaved; the user is told why.
        WriteOrSayWhy(*path, [&] { return CallControl("mergeFiles", {TextArg(*path), I2Arg(1)}); });
    } catch (const std::exception&) {
    }
}

} // namespace mapwright
