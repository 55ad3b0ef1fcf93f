#include "app/main/file_question.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/forms/common_dialog.h"

#include "app/main/frmMain.h"

namespace mapwright {

namespace {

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

std::optional<std::string> AskFileName(const FileQuestion& question)
{
    frmMainForm* main = MainWindow();
    if (!main)
        return std::nullopt;
    forms::CommonDialog& dialog = main->comDlg;
    const AskingWindowKeptInFront keptInFront;
    try {
        dialog.CancelError(true);
        dialog.FileName(question.fileName);
        if (question.initDir)
            dialog.InitDir(*question.initDir);
        dialog.Filter(question.filter);
        dialog.Flags(question.flags);
        // The window's one dialog keeps the title an earlier question gave it.
        dialog.DialogTitle(question.title.value_or(""));
        if (question.kind == FileQuestion::Kind::Save)
            dialog.ShowSave(question.refuses);
        else
            dialog.ShowOpen();
    } catch (const forms::RuntimeError&) {
        return std::nullopt;
    }
    return dialog.FileName();
}

} // namespace mapwright
