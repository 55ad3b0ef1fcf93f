/*
 * Works out the user's data and documents folders from the environment and keeps them in shared
 * settings variables. SaveFoldersListPath builds on LocalAppDataDir, so InitUserFolders has to run
 * first.
 */
#include "app/shell/user_folders.h"

#include <cstdlib>
#include <filesystem>

#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

std::string homeFolder()
{
    // A std::string must not be built from a null pointer, so an unset HOME becomes empty text.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::string xdgFolder(const char* variable, const std::string& fallback)
{
    const char* value = std::getenv(variable);
    // An empty or relative value counts as unset: "data" gives the fallback.
    return value && *value == '/' ? value : fallback;
}

} // namespace

bool FolderExists(const std::string& path)
{
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

void InitUserFolders()
{
    LocalAppDataDir = xdgFolder("XDG_DATA_HOME", homeFolder() + "/.local/share");
    MyDocumentsDir = xdgFolder("XDG_DOCUMENTS_DIR", homeFolder() + "/Documents");
    std::error_code ignored;
    std::filesystem::create_directories(LocalAppDataDir, ignored);
    if (!FolderExists(LocalAppDataDir + "/Mapwright"))
        std::filesystem::create_directory(LocalAppDataDir + "/Mapwright", ignored);
}

std::string SaveFoldersListPath() { return LocalAppDataDir + "/Mapwright/SaveFolders.txt"; }

} // namespace mapwright
