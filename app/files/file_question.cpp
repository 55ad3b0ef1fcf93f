#include "app/files/file_question.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "platform/forms/common_dialog.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/msgbox.h"

namespace mapwright {

namespace {

forms::CommonDialog*& questionDialog()
{
    static forms::CommonDialog* dialog = nullptr;
    return dialog;
}

// The dialog belongs to the main window, so the window manager hands the activation back to the
// main window when it closes and lifts it over the window that asked: that window is put back in
// front, so that the user's next click lands where it was meant to.
class AskingWindowKeptInFront {
public:
    AskingWindowKeptInFront() : asking_(QApplication::activeWindow()) { }
    ~AskingWindowKeptInFront()
    {
        if (!asking_ || !asking_->isVisible())
            return;
        asking_->raise();
        asking_->activateWindow();
    }
    AskingWindowKeptInFront(const AskingWindowKeptInFront&) = delete;
    AskingWindowKeptInFront& operator=(const AskingWindowKeptInFront&) = delete;

private:
    QPointer<QWidget> asking_;
};

// The folder a save's name lies in, when nothing is there: the file could only fail when it is
// written, after the window that asked had gone on as if it were saved. A bare name lies in the
// current folder, and a folder that is a file is left to the write, which names it so.
std::optional<std::string> missingFolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error) || error)
        return std::nullopt;
    return folder.string();
}

bool refusedAsInMissingFolder(const std::string& path, const std::string& title)
{
    const std::optional<std::string> folder = missingFolderOf(path);
    if (!folder)
        return false;
    forms::MsgBox("Cannot save \"" + std::filesystem::path(path).filename().string() + "\": the folder \"" + *folder +
            "\" does not exist.",
        forms::vbExclamation, title);
    return true;
}

} // namespace

void SetFileQuestionDialog(forms::CommonDialog* dialog) { questionDialog() = dialog; }

std::optional<ChosenFile> AskForFile(const FileQuestion& question)
{
    forms::CommonDialog* dialog = questionDialog();
    if (!dialog || !dialog->Parent().IsLoaded())
        return std::nullopt;
    const AskingWindowKeptInFront keptInFront;
    std::string offered = question.fileName;
    for (;;) {
        // Every save's name is checked for its folder after the asking window's own check; a
        // name refused for its folder is offered again to be mended.
        std::optional<std::string> inMissingFolder;
        const auto refuses = [&](const std::string& name) {
            if (question.refuses && question.refuses(name))
                return true;
            if (!refusedAsInMissingFolder(name, question.title))
                return false;
            inMissingFolder = name;
            return true;
        };
        try {
            dialog->CancelError(true);
            dialog->FileName(offered);
            dialog->InitDir(question.initDir);
            dialog->Filter(question.filter);
            if (question.filterIndex)
                dialog->FilterIndex(*question.filterIndex);
            dialog->Flags(question.flags);
            dialog->DialogTitle(question.title);
            if (question.kind == FileQuestion::Kind::Save)
                dialog->ShowSave(refuses);
            else
                dialog->ShowOpen();
        } catch (const forms::RuntimeError&) {
            if (!inMissingFolder)
                return std::nullopt;
            offered = *inMissingFolder;
            continue;
        }
        return ChosenFile{dialog->FileName(), dialog->FilterIndex()};
    }
}

std::optional<std::string> AskFileName(const FileQuestion& question)
{
    std::optional<ChosenFile> chosen = AskForFile(question);
    return chosen ? std::optional<std::string>(chosen->name) : std::nullopt;
}

} // namespace mapwright
