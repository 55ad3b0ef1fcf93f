/*
 * Under MW_TEST_HOOKS, keeps one text file per visible form, named by its window id, that tells
 * where its controls, tabs, toolbar buttons and menu titles are. A timer started by
 * keepControlMaps rebuilds each map and writes it only when the text has changed. Positions are
 * relative to the form's window. Without the macro, keepControlMaps does nothing.
 */
#include "platform/forms/control_map.h"

#ifdef MW_TEST_HOOKS

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/forms/common_controls.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/forms/runtime.h"

namespace forms::detail {

namespace {

// How often the shown forms are looked at for controls that moved, appeared or went.
constexpr int kRefreshMs = 100;

void addLine(std::ostringstream& lines, const char* kind, int index, const QRect& place, const std::string& name)
{
    lines << kind << ' ' << index << ' ' << place.x() << ' ' << place.y() << ' ' << place.width() << ' '
          << place.height() << ' ' << name << '\n';
}

// Doubled marks are parked as \x01 so that removing the single ones spares them: "Save && &Exit"
// becomes "Save & Exit".
std::string withoutAccessMark(const QString& title)
{
    QString plain = title;
    plain.replace("&&", "\x01").remove('&').replace("\x01", "&");
    return plain.toStdString();
}

// The places of a tab strip's tabs and of a toolbar's shown buttons, by their index from 1.
void addPartLines(std::ostringstream& lines, Control& control, QWidget* top)
{
    if (auto* strip = dynamic_cast<TabStrip*>(&control)) {
        QTabBar* bar = strip->tabBar();
        // tabRect is relative to the tab bar, so it is shifted by the bar's own position in the
        // window.
        for (int at = 0; at < bar->count(); ++at)
            addLine(lines, "tab", at + 1, bar->tabRect(at).translated(bar->mapTo(top, QPoint(0, 0))), control.Name());
    } else if (auto* toolbar = dynamic_cast<Toolbar*>(&control)) {
        for (int index = 1; index <= toolbar->ButtonCount(); ++index) {
            QWidget* button = toolbar->bar()->widgetForAction(toolbar->Buttons(index).action());
            if (button && button->isVisible())
                addLine(
                    lines, "button", index, QRect(button->mapTo(top, QPoint(0, 0)), button->size()), control.Name());
        }
    }
}

std::string mapOf(Form& form)
{
    QWidget* top = form.window();
    std::ostringstream lines;
    lines << "form " << form.Name() << '\n';
    for (Control* control : form.Controls()) {
        QWidget* widget = control->widget();
        if (!widget || !widget->isVisible())
            continue;
        addLine(lines, "control", control->Index(), QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()),
            control->Name());
        addPartLines(lines, *control, top);
    }
    // Only a menu bar directly under the window counts. Titles have no array index and get -1.
    if (auto* bar = top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
        for (QAction* title : bar->actions())
            if (title->isVisible())
                addLine(lines, "menu", -1, bar->actionGeometry(title).translated(bar->mapTo(top, QPoint(0, 0))),
                    withoutAccessMark(title->text()));
    return lines.str();
}

// Written beside and renamed, so that a reader never meets half a file.
void writeWhole(const std::string& path, const std::string& text)
{
    const std::string partial = path + ".partial";
    if (FILE* file = std::fopen(partial.c_str(), "wb")) {
        // fclose writes out what is still buffered and can fail too, so the old map is replaced
        // only after both calls have succeeded.
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) == 0 && written)
            std::rename(partial.c_str(), path.c_str());
    }
}

void writeMaps(const std::string& folder)
{
    static std::map<WId, std::string> written;
    for (Form* form : Forms()) {
        QWidget* top = form->window();
        // internalWinId reports 0 when there is no native window yet, whereas winId would create
        // one.
        if (!top || !top->isVisible() || !top->internalWinId())
            continue;
        const WId id = top->internalWinId();
        std::string text = mapOf(*form);
        if (written[id] == text)
            continue;
        writeWhole(folder + "/" + std::to_string(id), text);
        written[id] = std::move(text);
    }
}

} // namespace

void keepControlMaps()
{
    static bool keeping = false;
    const char* folder = std::getenv("MW_CONTROL_MAP_DIR");
    // The timer belongs to qApp, so the application object must exist first. An early return
    // leaves `keeping` false, and a later call can still start the timer.
    if (keeping || !folder || !*folder || !qApp)
        return;
    keeping = true;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto* timer = new QTimer(qApp);
    timer->setInterval(kRefreshMs);
    // The folder is copied into the lambda because later environment changes may invalidate the
    // pointer from getenv.
    QObject::connect(timer, &QTimer::timeout, [folder = std::string(folder)] { writeMaps(folder); });
    timer->start();
}

} // namespace forms::detail

#else

namespace forms::detail {

void keepControlMaps() { }

} // namespace forms::detail

#endif
