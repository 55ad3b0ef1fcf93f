#pragma once
// Answers the next modal dialog of one kind as a user would, from inside its own event loop: the
// dialog is looked for as the event loop turns (no fixed delay), handed to `answer`, and left
// alone after that.
#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace apptest {

template <typename Dialog>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(Dialog&)> answer) : answer_(std::move(answer))
    {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll_.stop();
            answered_ = true;
            answer_(*dialog);
        });
        poll_.start();
    }
    bool answered() const { return answered_; }

private:
    std::function<void(Dialog&)> answer_;
    QTimer poll_;
    bool answered_ = false;
};

// Answers the next colour dialog: notes in `opened` the colour it opened at, then chooses
// `chosen` with OK, or cancels without one.
inline std::unique_ptr<ModalAnswer<QColorDialog>> answerColourDialog(QColor& opened, std::optional<QColor> chosen)
{
    return std::make_unique<ModalAnswer<QColorDialog>>([&opened, chosen](QColorDialog& dialog) {
        opened = dialog.currentColor();
        if (chosen) {
            dialog.setCurrentColor(*chosen);
            dialog.accept();
        } else {
            dialog.reject();
        }
    });
}

} // namespace apptest
