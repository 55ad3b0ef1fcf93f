// Mapwright's entry: one instance per user; a later start hands its file to the running one and
// ends. The first shows the main window, whose load starts everything, and lives until the last
// window unloads.
#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/com/activation.h"

#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"
#include "app/shell/single_instance.h"
#include "app/shell/user_folders.h"

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string commandLineOf(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return line;
}

// Set once the program ends by its own rule: the last window unloaded, or a start that ended.
std::atomic<bool> endingByOwnRule{false};
constexpr int kDisplayLostStatus = 1;

// Qt ends the process with exit() when the display's connection breaks (the X server ended, a
// remote session dropped), at any moment: under a box of the start as well as in the running
// program. The exit handlers would then tear down live windows and a running engine under threads
// that still use them, which hangs or crashes; the process ends here at once instead. The system
// releases the instance lock with it, so the next start is a first one.
//
// The guard is an object of the main thread's own storage, on which Qt calls exit(): exit() ends
// those before it runs any exit handler, however late start-up registered its own.
struct EndAtOnceUnlessOwnEnd {
    EndAtOnceUnlessOwnEnd() = default;
    EndAtOnceUnlessOwnEnd(const EndAtOnceUnlessOwnEnd&) = delete;
    EndAtOnceUnlessOwnEnd& operator=(const EndAtOnceUnlessOwnEnd&) = delete;
    ~EndAtOnceUnlessOwnEnd()
    {
        if (endingByOwnRule)
            return;
        std::fputs("Mapwright: the display went away; ending without saving.\n", stderr);
        std::_Exit(kDisplayLostStatus);
    }
};

int endByOwnRule(int status)
{
    endingByOwnRule = true;
    return status;
}

std::string programFolder()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    mapwright::InitUserFolders();
    mapwright::StartOptions& options = mapwright::startOptions();
    options.arguments = argumentsOf(argc, argv);
    options.commandLine = commandLineOf(options.arguments);
    options.workingDir = std::filesystem::current_path().string();
    options.programDir = programFolder();
    options.handOffFolder = mapwright::singleInstanceDir(mapwright::LocalAppDataDir);
    if (const char* progId = std::getenv("MAPWRIGHT_CONTROL_PROGID"))
        options.controlProgId = progId;

    const mapwright::StartClaim claim =
        mapwright::claimOrHandOff(options.handOffFolder, options.arguments, options.workingDir);
    switch (claim.role) {
    case mapwright::StartRole::HandedOver:
        if (!claim.message.empty())
            std::fprintf(stderr, "Mapwright: %s\n", claim.message.c_str());
        return 0;
    case mapwright::StartRole::NotReached:
    case mapwright::StartRole::Refused: std::fprintf(stderr, "Mapwright: %s\n", claim.message.c_str()); return 1;
    case mapwright::StartRole::First: break;
    }

    QApplication app(argc, argv);
    thread_local const EndAtOnceUnlessOwnEnd displayLossGuard;
    // Registering the engine is per user and changes nothing when it is registered already.
    if (auto registerServer = reinterpret_cast<com::DllRegisterServerProc>(
            com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "DllRegisterServer")))
        registerServer();
    if (!mapwright::frmMain->IsLoaded()) {
        // A start that ended in the window's load (a fatal error, the reset declined) leaves the
        // unloaded window to the event loop to delete; that must happen while Qt still stands.
        forms::DoEvents();
        return endByOwnRule(0);
    }
    mapwright::frmMain->Show();
    return endByOwnRule(forms::Run());
}
