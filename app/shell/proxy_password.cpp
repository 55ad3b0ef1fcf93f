/*
 * Keeps one password in its own file next to the settings file. Storing asks for owner-only
 * access, and loading refuses a file with wider access or another owner, so a change to one side
 * must suit the other.
 */
#include "app/shell/proxy_password.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/safe_file.h"

namespace mapwright {

std::string proxyPasswordPath(const std::string& settingsPath)
{
    return (std::filesystem::path(settingsPath).parent_path() / "Mapwright.proxy").string();
}

// The result is empty for a missing, refused or empty file alike. Mode 0600 passes; 0640 leaves
// 0040 under the mask and is refused.
std::string loadProxyPassword(const std::string& settingsPath)
{
    const std::string path = proxyPasswordPath(settingsPath);
    struct stat info { };
    // A file others can read is not trusted to hold what only the user should know.
    if (stat(path.c_str(), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 0077) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool storeProxyPassword(const std::string& settingsPath, const std::string& password, std::string* error)
{
    const std::string path = proxyPasswordPath(settingsPath);
    if (password.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return true;
    }
    port::SafeFileWriter out(path, port::SavedAccess::OwnerOnly);
    // The commit is attempted only after the write succeeds.
    if (out.write(password) && out.commit())
        return true;
    if (error)
        *error = out.error();
    return false;
}

} // namespace mapwright
