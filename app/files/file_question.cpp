#include "app/files/file_question.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/forms/common_dialog.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"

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

} // namespace

void SetFileQuestionDialog(forms::CommonDialog* dialog) { questionDialog() = dialog; }

std::optional<ChosenFile> AskForFile(const FileQuestion& question)
{
    forms::CommonDialog* dialog = questionDialog();
    if (!dialog || !dialog->Parent().IsLoaded())
        return std::nullopt;
    const AskingWindowKeptInFront keptInFront;
    try {
        dialog->CancelError(true);
        dialog->FileName(question.fileName);
        dialog->InitDir(question.initDir);
        dialog->Filter(question.filter);
        if (question.filterIndex)
            dialog->FilterIndex(*question.filterIndex);
        dialog->Flags(question.flags);
        dialog->DialogTitle(question.title);
        if (question.kind == FileQuestion::Kind::Save)
            dialog->ShowSave(question.refuses);
        else
            dialog->ShowOpen();
    } catch (const forms::RuntimeError&) {
        return std::nullopt;
    }
    return ChosenFile{dialog->FileName(), dialog->FilterIndex()};
}

std::optional<std::string> AskFileName(const FileQuestion& question)
{
    std::optional<ChosenFile> chosen = AskForFile(question);
    return chosen ? std::optional<std::string>(chosen->name) : std::nullopt;
}

} // namespace mapwright
