// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the program's windows one after the other as a user would with the keyboard: each step's
// keys are pressed over the main window, the window they open is photographed at the size it
// opens with, frame and all, kept as PNG and closed by its close box; the program is closed last.
//     xvfb_windows_session <program> <folder for the PNGs> [--least <w>x<h>] [--open <file>] <step>...
// A step is "<name>:<key>,<key>...", optionally followed by ";<key>,<key>..." pressed inside the
// window once it is drawn, before its picture is taken. --least is the least size of a window the
// keys open (smaller ones are tooltips and menus; 300x200 unless given); --open starts the program
// on a file.
// Prints "step <name>: <width>x<height> drawn|black on-screen|off-screen" per window and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_shots.h"

namespace xvfb_windows_session {
using namespace xvfbtest;

namespace {

struct Step {
    std::string name;
    std::vector<std::string> keys, inside;
};

std::vector<std::string> keysOf(const QString& list)
{
    std::vector<std::string> keys;
    for (const QString& key : list.split(',', Qt::SkipEmptyParts))
        keys.push_back(key.toStdString());
    return keys;
}

// "<name>:<keys>[;<keys>]"; a step without keys has no name either.
Step stepOf(const std::string& argument)
{
    const QString text = QString::fromStdString(argument);
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return {};
    const QStringList parts = text.mid(colon + 1).split(';');
    Step step{text.left(colon).toStdString(), keysOf(parts[0]), {}};
    if (parts.size() > 1)
        step.inside = keysOf(parts[1]);
    return step.keys.empty() ? Step{} : step;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage =
        "xvfb_windows_session <program> <png folder> [--least <w>x<h>] [--open <file>] <name>:<keys>[;<keys>]...";
    FramedSession s;
    if (const int status = beginDriver(s, std::min(argc, 3), argv, 2, kUsage, 3))
        return status;
    std::vector<std::string> program{argv[1]};
    std::vector<Step> steps;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--open" && i + 1 < argc) {
            program.push_back(argv[++i]);
        } else if (argument == "--least" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &s.leastWidth, &s.leastHeight) != 2)
                return failFramed(s, "--least wants <width>x<height>");
        } else if (Step step = stepOf(argument); !step.name.empty()) {
            steps.push_back(std::move(step));
        } else {
            return failFramed(s, "not a step: " + argument);
        }
    }
    s.deadline = Clock::now() + static_cast<int>(steps.size() + 1) * kGiveUpAfter;
    if (const std::string why = startFramed(s, program); !why.empty())
        return failFramed(s, why);
    // The main window is ready (and a file named loaded) once its picture stops changing.
    bool mainDrawn = false;
    settledFrame(s, s.main, mainDrawn);

    for (const Step& step : steps)
        if (!shootWindow(s, step.keys, step.name, step.inside))
            return failFramed(s, "the window of " + step.name);
    return finishFramed(s);
}

} // namespace xvfb_windows_session
