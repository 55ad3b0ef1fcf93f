/*
 * Looks up the user's folders, reads the machine's memory figures and starts other programs. Each
 * folder comes from an environment variable or a settings file when that gives a value, and
 * otherwise from a fixed place under the home folder. Programs are started without waiting for
 * them, and ShellOpen is such a start with xdg-open.
 */
#include "platform/win/system.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace win {
namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value ? std::string(value) : fallback;
}

// Reads XDG_DOCUMENTS_DIR="$HOME/Docs" from user-dirs.dirs.
std::string documentsFromUserDirs(const std::string& home)
{
    std::string config = envOr("XDG_CONFIG_HOME", home + "/.config");
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The length check keeps a lone quote, which is both first and last character, from being
        // cut.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home /home/u, "$HOME/Docs" becomes /home/u/Docs.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        return value;
    }
    return {};
}

} // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (passwd* pw = getpwuid(getuid()))
        return pw->pw_dir;
    return "/tmp";
}

std::string LocalAppDataFolder() { return envOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }

std::string DocumentsFolder()
{
    std::string home = HomeFolder();
    std::string fromUserDirs = documentsFromUserDirs(home);
    // An empty result covers a missing file, a missing key and an empty value alike.
    return fromUserDirs.empty() ? home + "/Documents" : fromUserDirs;
}

std::string RuntimeFolder() { return envOr("XDG_RUNTIME_DIR", LocalAppDataFolder()); }

MemoryStatus ParseMemInfo(const std::string& text)
{
    MemoryStatus status;
    std::istringstream in(text);
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    uint64_t free = 0;
    bool haveAvailable = false;
    while (in >> key >> kib) {
        // Eats the rest of the line, such as " kB", which would otherwise be read as the next key.
        std::getline(in, unit);
        if (key == "MemTotal:")
            status.totalPhys = kib * 1024;
        else if (key == "MemAvailable:") {
            status.availPhys = kib * 1024;
            haveAvailable = true;
        } else if (key == "MemFree:")
            free = kib * 1024;
    }
    // Kernels that do not report MemAvailable leave MemFree as the nearest figure.
    if (!haveAvailable)
        status.availPhys = free;
    // Guards against dividing by zero and against unsigned wrap-around. With 8000 in total and
    // 2000 available the load is 100 - 25 = 75.
    if (status.totalPhys > 0 && status.availPhys <= status.totalPhys)
        status.memoryLoad = static_cast<unsigned>(100 - status.availPhys * 100 / status.totalPhys);
    return status;
}

MemoryStatus GlobalMemoryStatus()
{
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMemInfo(text.str());
}

bool StartProgram(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    // Reap the child when it ends, without making the caller wait for it.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    // True means that the program was started; its exit status is thrown away.
    return true;
}

// The text travels as one argument without a shell, so spaces and quotes reach xdg-open unchanged.
bool ShellOpen(const std::string& pathOrUrl) { return StartProgram({"xdg-open", pathOrUrl}); }

} // namespace win
