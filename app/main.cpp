// Mapwright's entry: one instance per user; a later start hands its file to the running one and
// ends. The first shows the main window, whose load starts everything, and lives until the last
// window unloads.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "platform/com/activation.h"

#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"
#include "app/shell/single_instance.h"
#include "app/shell/user_folders.h"

namespace {

std::string commandLineOf(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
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
    options.commandLine = commandLineOf(argc, argv);
    options.workingDir = std::filesystem::current_path().string();
    options.programDir = programFolder();
    options.handOffFolder = mapwright::singleInstanceDir(mapwright::LocalAppDataDir);
    if (const char* progId = std::getenv("MAPWRIGHT_CONTROL_PROGID"))
        options.controlProgId = progId;

    const mapwright::StartClaim claim =
        mapwright::claimOrHandOff(options.handOffFolder, options.commandLine, options.workingDir);
    switch (claim.role) {
    case mapwright::StartRole::HandedOver: return 0;
    case mapwright::StartRole::NotReached:
    case mapwright::StartRole::Refused: std::fprintf(stderr, "Mapwright: %s\n", claim.message.c_str()); return 1;
    case mapwright::StartRole::First: break;
    }

    QApplication app(argc, argv);
    // Registering the engine is per user and changes nothing when it is registered already.
    if (auto registerServer = reinterpret_cast<com::DllRegisterServerProc>(
            com::loadServerSymbol(MW_TERRAKIT_LIBRARY, "DllRegisterServer")))
        registerServer();
    if (!mapwright::frmMain->IsLoaded())
        return 0;
    mapwright::frmMain->Show();
    return forms::Run();
}
