#include "terrakit/analysis/folder_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/port/paths.h"

#include "terrakit/core/log.h"

namespace terrakit {

std::vector<std::string> folderFiles;

namespace {

bool hasGpxExtension(const std::filesystem::path& name)
{
    return port::equalsNoCase(port::extensionOf(name.string()), ".gpx");
}

} // namespace

int listGpxFiles(const std::string& folder)
{
    folderFiles.clear();
    logPrintf("Looking for TCX/GPX files in %s\n", folder.c_str());
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return -1;
    for (const auto& entry : it) {
        std::error_code typeError;
        if (entry.is_directory(typeError) || !hasGpxExtension(entry.path().filename()))
            continue;
        folderFiles.push_back(entry.path().filename().string());
    }
    // Directory order differs between file systems; a sorted list makes the reports come out in
    // the same order everywhere.
    std::sort(folderFiles.begin(), folderFiles.end());
    return folderFiles.empty() ? -1 : 0;
}

} // namespace terrakit
