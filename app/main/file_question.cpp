#include "app/main/file_question.h"

#include "platform/forms/common_dialog.h"

#include "app/main/frmMain.h"

namespace mapwright {

std::optional<std::string> AskFileName(const FileQuestion& question)
{
    frmMainForm* main = MainWindow();
    if (!main)
        return std::nullopt;
    forms::CommonDialog& dialog = main->comDlg;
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
            dialog.ShowSave();
        else
            dialog.ShowOpen();
    } catch (const forms::RuntimeError&) {
        return std::nullopt;
    }
    return dialog.FileName();
}

} // namespace mapwright
