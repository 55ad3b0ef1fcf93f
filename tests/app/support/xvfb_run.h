#pragma once
// How a test runs the program in an X session of its own: whether the driver and the X tools are
// there, a fresh user's folders and the environment that keeps the program's files in them,
// xvfb-run with a server line, and the driver's "step ..." lines read back.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

namespace xvfb_run {

// Preferences that keep the program offline: no tile is fetched, every request would go to a
// closed local port.
inline constexpr const char* kOfflineIni =
    "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n";

// Bounds that only a hung session reaches.
constexpr int kSessionMs = 600000;

// Why the session cannot run here (no driver built, a tool missing), or empty when it can.
inline std::string missingFor(
    const std::string& driver, std::initializer_list<const char*> tools = {"xvfb-run", "xwd", "xdotool"})
{
    if (driver.empty())
        return "the session drivers need libxcb";
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is not installed (Debian packages xvfb, x11-apps, xdotool, openbox)";
    return {};
}

// The rest of the first line that starts with prefix, or "<missing>".
inline std::string lineAfter(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

// The program's environment with its data, documents and runtime folders the test's own, the
// server's framebuffer folder for the driver (when one is given), and the folder where the
// program tells a driver where its controls lie (in the runtime folder).
// The preferences folder of a session whose data folder is given: beside it.
inline std::string configBeside(const std::string& data)
{
    return (std::filesystem::path(data).parent_path() / "config").string();
}

inline QProcessEnvironment programEnvironment(
    const std::string& data, const std::string& documents, const std::string& runtime, const std::string& framebuffer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    // Qt's own preferences (the file dialogs' history and view) beside the data, not in the
    // user's: sessions running side by side share nothing, and none leaves anything behind.
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(configBeside(data)));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(documents));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    if (!framebuffer.empty())
        environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    environment.insert("MW_CONTROL_MAP_DIR", QString::fromStdString(runtime + "/controls"));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    // The X keyboard library's fixed-length atom names trip the strict string check.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    return environment;
}

// The X server's options: one screen of that size, no TCP, its framebuffer written to a folder.
inline QString serverLine(const std::string& framebuffer, const std::string& screen = "1024x768x24")
{
    return QString::fromStdString("-screen 0 " + screen + " -nolisten tcp -fbdir " + framebuffer);
}

// Whether the driver reported the step's window drawn and wholly on the screen.
inline bool drawnOnScreen(const std::string& output, const std::string& step)
{
    return lineAfter(output, "step " + step + ": ").find(" drawn on-screen") != std::string::npos;
}

// A fresh user of the program in a test's folder: its data, documents and runtime folders, the
// X server's framebuffer folder, and where the session's screenshots go.
struct FreshUser {
    std::string data, documents, runtime, framebuffer, shots;

    std::string preferencesFile() const { return data + "/Mapwright/Mapwright.ini"; }
    QProcessEnvironment environment() const { return programEnvironment(data, documents, runtime, framebuffer); }
    QString server(const std::string& screen = "1024x768x24") const { return serverLine(framebuffer, screen); }
};

// Makes the folders of a fresh user under root (the runtime folder private, as the X and Qt
// libraries want it) with these preferences (none when empty), and the screenshot folder named
// shotsName, under MW_SCREENSHOT_DIR when that is set so that the pictures outlive the test.
inline FreshUser freshUser(
    const std::string& root, const std::string& shotsName, const std::string& preferences = kOfflineIni)
{
    FreshUser user{root + "/data", root + "/docs", root + "/runtime", root + "/fb", {}};
    for (const std::string& folder : {user.data + "/Mapwright", user.runtime, user.framebuffer})
        std::filesystem::create_directories(folder);
    chmod(user.runtime.c_str(), 0700);
    if (!preferences.empty())
        std::ofstream(user.preferencesFile(), std::ios::binary | std::ios::trunc) << preferences;
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    user.shots = (keep ? std::string(keep) : root) + "/" + shotsName;
    std::filesystem::create_directories(user.shots);
    return user;
}

// A copy of a file of the source tree (a path below it) in the folder (made when missing): the
// user's own file, which the session may change without touching the tree.
inline std::string copyIntoFolder(const std::string& sourceFile, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/" + std::filesystem::path(sourceFile).filename().string();
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/" + sourceFile, copy);
    return copy;
}

struct Finished {
    bool finished = false;
    int exitCode = -1;
    std::string output, errors;
};

// Runs the driver with its arguments under xvfb-run and collects what it printed.
inline Finished runSession(
    const QProcessEnvironment& environment, const QString& server, const QStringList& driver, int withinMs = kSessionMs)
{
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run", QStringList{"-a", "-s", server} + driver);
    Finished result;
    result.finished = session.waitForFinished(withinMs);
    result.exitCode = session.exitCode();
    result.output = session.readAllStandardOutput().toStdString();
    result.errors = session.readAllStandardError().toStdString();
    return result;
}

} // namespace xvfb_run
