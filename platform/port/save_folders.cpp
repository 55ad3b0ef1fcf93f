#include "platform/port/save_folders.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/port/paths.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

namespace port {
namespace {

struct RememberedFolders {
    // Recursive: writing the list is itself a save, which notes the list's own folder.
    std::recursive_mutex lock;
    std::string listFile;
    std::vector<std::string> folders; // in the order first saved into
    std::set<std::string> known;
};

RememberedFolders& remembered()
{
    static RememberedFolders folders;
    return folders;
}

// The folder as an absolute path without a trailing separator; empty when it has none, or when
// it holds a line break, which the list cannot keep.
std::string listedForm(const std::string& folder)
{
    std::error_code ec;
    std::string path = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec || path.find('\n') != std::string::npos)
        return {};
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

std::vector<std::string> foldersListedIn(const std::string& listFile)
{
    std::vector<std::string> folders;
    std::ifstream in(listFile);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.front() == kPathSeparator)
            folders.push_back(line);
    return folders;
}

std::string listText(const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& folder : folders)
        text += folder + "\n";
    return text;
}

} // namespace

void rememberSaveFoldersIn(const std::string& listFile)
{
    RememberedFolders& state = remembered();
    std::vector<std::string> swept;
    {
        std::lock_guard<std::recursive_mutex> hold(state.lock);
        state.listFile = listFile;
        state.folders.clear();
        state.known.clear();
        if (listFile.empty())
            return;
        state.folders = foldersListedIn(listFile);
        state.known.insert(state.folders.begin(), state.folders.end());
        // The list's own folder is swept at every start without being listed.
        const std::string own = listedForm(std::string(folderOf(listFile)));
        state.known.insert(own);
        swept = state.folders;
        swept.push_back(own);
    }
    for (const std::string& folder : swept)
        removeStaleSaveCopiesOnceIn(folder);
}

void noteSaveFolder(const std::string& folder)
{
    RememberedFolders& state = remembered();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    if (state.listFile.empty())
        return;
    const std::string listed = listedForm(folder);
    if (listed.empty() || !state.known.insert(listed).second)
        return;
    state.folders.push_back(listed);
    // A list that cannot be written now is written whole with the next new folder; the failure
    // is not the user's save's.
    const std::string savesFailure = lastSaveFailure();
    saveFileSafely(state.listFile, listText(state.folders));
    noteSaveFailure(savesFailure);
}

} // namespace port
