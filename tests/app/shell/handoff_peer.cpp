// One end of the single-instance hand-off, run as its own process by the tests:
//   handoff_peer <folder> <command line> <report file> [further arguments...]
// The first start listens and writes each accepted path of the first message to the report file
// ("[]" when it accepts none) and each line it refused, with why, to the report file's name
// followed by ".refused", then ends; it says "ready" on stdout once it listens. A later start hands its command line over
// and ends with 3 (handed over), 4 (no one listened or answered) or 6 (refused before sending;
// the message on stderr); it waits for the answer as long as MW_HANDOFF_WAIT_MS says (in
// milliseconds), or as long as the program does.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/shell/single_instance.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string folder = argv[1], report = argv[3];
    std::vector<std::string> arguments = {argv[2]};
    arguments.insert(arguments.end(), argv + 4, argv + argc);
    const char* wait = std::getenv("MW_HANDOFF_WAIT_MS");
    const mapwright::StartClaim claim = mapwright::claimOrHandOff(folder, arguments,
        std::filesystem::current_path().string(), wait ? std::atoi(wait) : mapwright::kHandOffAnswerWaitMs);
    if (!claim.message.empty())
        std::fprintf(stderr, "%s\n", claim.message.c_str());
    switch (claim.role) {
    case mapwright::StartRole::HandedOver: return 3;
    case mapwright::StartRole::NotReached: return 4;
    case mapwright::StartRole::Refused: return 6;
    case mapwright::StartRole::First: break;
    }
    QCoreApplication app(argc, argv);
    mapwright::HandOffReceiver receiver([&](const std::string& text) {
        std::ofstream written(report, std::ios::app);
        const std::vector<std::string> paths = mapwright::acceptedHandOffPaths(text);
        if (paths.empty())
            written << "[]\n";
        for (const std::string& path : paths)
            written << "[" << path << "]\n";
        std::ofstream refused(report + ".refused", std::ios::app);
        for (const std::string& line : mapwright::refusedHandOffLines(text))
            refused << line << "\n";
        QCoreApplication::quit();
    });
    if (!receiver.listen(folder))
        return 5;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
