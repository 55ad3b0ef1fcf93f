#include "platform/forms/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/forms/app_screen.h"
#include "platform/forms/form.h"
#include "platform/forms/runtime.h"

namespace forms {
namespace {

std::shared_ptr<MsgBoxService>& installedService()
{
    static std::shared_ptr<MsgBoxService> service;
    return service;
}

QMessageBox::Icon qtIcon(int icon)
{
    switch (icon) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

std::vector<std::pair<QMessageBox::StandardButton, int>> qtButtons(int buttons)
{
    switch (buttons) {
    case vbOKCancel: return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
    case vbYesNoCancel: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case vbRetryCancel: return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
    default: return {{QMessageBox::Ok, vbOK}};
    }
}

// The window a box opens centred over: the window the user works in. Just after a dialog of Qt's
// (a file dialog) has closed no window is active until the window manager says so again, and a box
// without an owner would open in the middle of the screen, wherever the program's windows are: the
// form active last stands in, else the first form shown.
QWidget* boxOwner()
{
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    if (Form* form = ActiveForm(); form && form->window()->isVisible())
        return form->window();
    for (Form* form : Forms())
        if (form->window()->isVisible())
            return form->window();
    return nullptr;
}

// The real boxes: the nested loop of exec() keeps Qt timers and the posted-message pump alive.
class QtMessageBoxes : public MsgBoxService {
public:
    int Ask(const MsgBoxRequest& request) override
    {
        QMessageBox box(qtIcon(request.icon()), QString::fromStdString(request.title),
            QString::fromStdString(request.prompt), QMessageBox::NoButton, boxOwner());
        auto buttons = qtButtons(request.buttons());
        for (auto& [button, answer] : buttons)
            box.addButton(button);
        box.setDefaultButton(buttons.front().first);
        bool hasCancel = false;
        for (auto& [button, answer] : buttons)
            hasCancel = hasCancel || answer == vbCancel;
        if (!hasCancel && buttons.size() == 1)
            box.setEscapeButton(buttons.front().first);
        BusyScope busy;
        box.exec();
        auto* clicked = box.clickedButton();
        for (auto& [button, answer] : buttons)
            if (clicked == box.button(button))
                return answer;
        return hasCancel ? vbCancel : buttons.front().second;
    }
};

} // namespace

void SetMsgBoxService(std::shared_ptr<MsgBoxService> service) { installedService() = std::move(service); }

int FirstButtonAnswer(int style) { return qtButtons(style & 0x0F).front().second; }

int MsgBox(std::string_view prompt, int style, std::string_view title)
{
    MsgBoxRequest request{std::string(prompt), style, title.empty() ? App.Title() : std::string(title)};
    auto service = installedService();
    if (!service) {
        static QtMessageBoxes real;
        return real.Ask(request);
    }
    return service->Ask(request);
}

int ScriptedMsgBoxes::Ask(const MsgBoxRequest& request)
{
    asked_.push_back(request);
    if (answers_.empty())
        return FirstButtonAnswer(request.style);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace forms
