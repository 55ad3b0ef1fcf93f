/*
 * Puts loads and saves into words for the user. The load and save wrappers show a text through one
 * shared callback, make the control call, show the text that fits its numeric answer and return
 * that answer unchanged. Failed writes go to a message box instead, worded from the last recorded
 * save failure, so that record is cleared before each write starts.
 */
#include "app/shell/status_line.h"

#include <filesystem>

#include "platform/forms/msgbox.h"
#include "platform/port/safe_file.h"

#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"

namespace mapwright {
namespace {

std::function<void(const std::string&)>& statusLine()
{
    // Created on first use, so it can be set or read at any point of start-up; it begins empty.
    static std::function<void(const std::string&)> show;
    return show;
}

std::string shownName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

void SetStatusLine(std::function<void(const std::string&)> show) { statusLine() = std::move(show); }

void ShowStatus(const std::string& text)
{
    // Calling an empty std::function throws, so a text shown before a callback is set is dropped.
    if (statusLine())
        statusLine()(text);
}

std::string LoadedStatus(double result, const std::string& path)
{
    const std::string name = shownName(path);
    if (result == kAddTrackLoaded)
        return "Loaded " + name;
    if (result == kAddTrackReadWithErrors)
        return "Loaded " + name + " as far as it could be read";
    if (result == kAddTrackAlreadyLoaded)
        return name + " is already loaded";
    if (result == kAddTrackKmlDownloadFailed)
        return "Could not download the data " + name + " links to";
    // Any answer not matched above counts as unreadable.
    return "Could not read " + name;
}

std::string SavedStatus(double result, const std::string& path)
{
    const std::string name = shownName(path);
    if (result == 0)
        return "Saved " + name;
    if (result == kSaveLayerKeptPart)
        return "Saved " + name + "; what its format cannot keep stays unsaved";
    if (result == kSaveLayerDeclined)
        return name + " was not saved";
    return "Could not save " + name;
}

double LoadFileSaying(const std::string& path, FileOpening opening)
{
    ShowStatus("Loading " + shownName(path) + "...");
    const double result = AddTrack(path, opening);
    ShowStatus(LoadedStatus(result, path));
    return result;
}

double SaveFileSaying(const std::string& path, const std::string& newPath)
{
    // An empty newPath means saving under the file's own path; both status texts name the file
    // actually written.
    const std::string& target = newPath.empty() ? path : newPath;
    ShowStatus("Saving " + shownName(target) + "...");
    port::forgetLastSaveFailure();
    const double result = SaveLayer(path, newPath);
    ShowStatus(SavedStatus(result, target));
    return result;
}

void ShowWriteError(const std::string& path)
{
    forms::MsgBox(port::writeFailureMessage(path, port::lastSaveFailure()), forms::vbCritical);
}

double WriteOrSayWhy(const std::string& path, const std::function<double()>& write)
{
    // Without this, a write that fails without recording a reason would be explained with an
    // earlier save's.
    port::forgetLastSaveFailure();
    const double result = write();
    // A No to a question the write asked is the user's own cancel.
    if (result != 0 && result != kSaveLayerDeclined)
        ShowWriteError(path);
    return result;
}

} // namespace mapwright
