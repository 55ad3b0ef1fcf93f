#pragma once
// Windows ask for a file name through the main window's one common dialog. The dialog keeps
// what the last question set, so a question leaves untouched what it does not name.
#include <functional>
#include <optional>
#include <string>

namespace mapwright {

struct FileQuestion {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string fileName;
    std::string filter;
    long flags = 0;
    std::optional<std::string> initDir;
    std::optional<std::string> title;
    // A save's chosen name seen before any question about replacing a file there; true (having
    // said why) ends the question as cancelled.
    std::function<bool(const std::string&)> refuses;
};

// The chosen name, or nothing when the user cancelled or there is no main window to ask with.
std::optional<std::string> AskFileName(const FileQuestion& question);

} // namespace mapwright
