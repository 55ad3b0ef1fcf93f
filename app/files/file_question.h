#pragma once
// Every window asks for a file name here, through the main window's one common dialog: the
// window that asked is put back in front when the dialog closes. A question names its folder
// and title or has none: nothing of an earlier question's carries over to it.
#include <functional>
#include <optional>
#include <string>

namespace forms {
class CommonDialog;
}

namespace mapwright {

struct FileQuestion {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string fileName;
    std::string filter;
    long flags = 0;
    // Empty: the dialog's own starting folder.
    std::string initDir;
    std::string title;
    // The filter shown first (1 for the first); none: the one chosen last.
    std::optional<int> filterIndex;
    // A save's chosen name seen before any question about replacing a file there; true (having
    // said why) ends the question as cancelled.
    std::function<bool(const std::string&)> refuses;
};

struct ChosenFile {
    // The path; for several files chosen at once, the folder and then each name, separated as
    // the dialog's flags say.
    std::string name;
    // The filter the user chose (1 for the first).
    int filterIndex = 1;
};

// The dialog the questions use: the main window names its own when it loads, and nullptr when it
// goes.
void SetFileQuestionDialog(forms::CommonDialog* dialog);

// The chosen file, or nothing when the user cancelled or no main window is there to ask with. A
// save's name in a folder that does not exist is refused, saying so, and asked again.
std::optional<ChosenFile> AskForFile(const FileQuestion& question);
// The same, the chosen name alone.
std::optional<std::string> AskFileName(const FileQuestion& question);

} // namespace mapwright
