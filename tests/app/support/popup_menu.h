#pragma once
// The pop-up menu a request brings: waited for however long the event loop takes, its visible
// entries read and one of them picked, as a user picks it.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace apptest {

inline constexpr int kWaitForMenuMs = 20000;

// Runs the request, waits for the menu it brings, and answers its visible entries' captions;
// picks the entry with caption `pick` when given.
inline std::vector<std::string> menuShownFor(const std::function<void()>& request, const std::string& pick = {})
{
    std::vector<std::string> shown;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup || seen)
            return;
        seen = true;
        QAction* chosen = nullptr;
        for (QAction* action : popup->actions())
            if (action->isVisible() && !action->isSeparator()) {
                shown.push_back(action->text().toStdString());
                if (action->text().toStdString() == pick)
                    chosen = action;
            }
        if (chosen)
            chosen->trigger();
        popup->close();
    });
    poll.start();
    request();
    QElapsedTimer waited;
    waited.start();
    while (!seen && waited.elapsed() < kWaitForMenuMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(seen) << "no menu showed";
    // Let the picked entry's command and the menu's closing finish.
    QCoreApplication::processEvents();
    return shown;
}

} // namespace apptest
