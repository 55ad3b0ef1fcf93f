#include "app/shell/proxy_password.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mapwright {

std::string proxyPasswordPath(const std::string& settingsPath)
{
    return (std::filesystem::path(settingsPath).parent_path() / "Mapwright.proxy").string();
}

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

bool storeProxyPassword(const std::string& settingsPath, const std::string& password)
{
    const std::string path = proxyPasswordPath(settingsPath);
    if (password.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return true;
    }
    const std::string temp = path + ".new";
    unlink(temp.c_str());
    // Created readable by the user alone from the first byte on.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace mapwright
