#include "app/shell/settings_folders.h"

#include <filesystem>
#include <vector>

#include "platform/forms/msgbox.h"

#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Why a folder of the settings is not there to use.
enum class FolderLack {
    None,
    // Its parent folder or drive is missing (or is a file): nothing was made in its stead.
    ParentMissing,
    // Its parent is there, but making the folder in it failed.
    NotMade,
};

// A folder setting this run does not use as the settings name it.
struct FolderStandIn {
    const std::string* variable;
    std::string named;
    std::string usedInstead;
    FolderLack why;
};

std::vector<FolderStandIn>& standIns()
{
    static std::vector<FolderStandIn> list;
    return list;
}

bool folderMade(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

// A folder written with a separator at its end ("…/tracks/") names the same folder as without.
std::filesystem::path folderItself(const std::string& folder)
{
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

// A folder that is missing is made only where its parent is there: a settings file may name one
// that was never made (a restored backup, a package's defaults). One on a drive that is not
// mounted now is not made on the local disk in its stead. The data folder under the documents
// folder is made whole, as on a first run.
FolderLack folderThereOrMadeInItsParent(const std::string& folder)
{
    std::error_code error;
    if (folder.empty())
        return FolderLack::NotMade;
    const std::filesystem::path path = folderItself(folder);
    if (std::filesystem::is_directory(path, error))
        return FolderLack::None;
    if (path == folderItself(DataFolder()))
        return folderMade(DataFolder()) ? FolderLack::None : FolderLack::NotMade;
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || parent == path || !std::filesystem::is_directory(parent, error))
        return FolderLack::ParentMissing;
    std::filesystem::create_directory(path, error);
    return std::filesystem::is_directory(path, error) ? FolderLack::None : FolderLack::NotMade;
}

// Stands the data folder in for the variable's folder in this run; false when the data folder
// cannot be made either.
bool standInFor(std::string& variable, FolderLack why)
{
    standIns().push_back({&variable, variable, DataFolder(), why});
    variable = DataFolder();
    return folderMade(variable);
}

// What happened to the folder, as the user can act on it: a drive to mount, or a folder to fix.
std::string lackText(FolderLack why)
{
    return why == FolderLack::ParentMissing ? " does not exist, and the folder or drive it is in is missing.  "
                                            : " does not exist and could not be created.  ";
}

std::string standInNotice(const char* what, const FolderStandIn& standIn)
{
    return std::string("Warning: ") + what + " " + standIn.named + lackText(standIn.why) + standIn.usedInstead +
        " is used in its place until Mapwright ends.";
}

} // namespace

std::string DataFolder() { return MyDocumentsDir + "/My Mapwright Files"; }

void ForgetFolderStandIns() { standIns().clear(); }

void CheckSettingsFolders()
{
    std::string notice;
    const auto tell = [&](const char* what) {
        notice += (notice.empty() ? "" : "\r\n\r\n") + standInNotice(what, standIns().back());
    };
    if (const FolderLack lack = folderThereOrMadeInItsParent(MapDataDirectory);
        lack != FolderLack::None && folderItself(MapDataDirectory) != folderItself(DataFolder())) {
        standInFor(MapDataDirectory, lack);
        tell("Map data directory");
    }
    if (const FolderLack lack = folderThereOrMadeInItsParent(DefaultTrackDirectory); lack != FolderLack::None) {
        const bool theDataFolderAlready = folderItself(DefaultTrackDirectory) == folderItself(DataFolder());
        if (!theDataFolderAlready && standInFor(DefaultTrackDirectory, lack))
            tell("Default tracks directory");
        else
            forms::MsgBox("Warning: Default tracks directory was invalid or does not exist.  Could not create one "
                          "either (trying to create " +
                    DefaultTrackDirectory + ") Check permissions or change to admin.",
                forms::vbCritical);
    }
    folderMade(DefaultTrackDirectory + "/backup");
    if (!notice.empty())
        forms::MsgBox(notice, forms::vbExclamation);
}

std::string StoredSettingText(const std::string& variable)
{
    for (const FolderStandIn& standIn : standIns())
        if (standIn.variable == &variable && variable == standIn.usedInstead)
            return standIn.named;
    return variable;
}

} // namespace mapwright
