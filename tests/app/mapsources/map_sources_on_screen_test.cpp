// The map-source windows opened as the user opens them (the Map menu's entries, the control's
// event for the notice), at their default sizes: every caption whole inside its control, every
// control inside its window. With MW_MAPSOURCES_SHOTS naming a folder each window is saved there
// as a PNG; under Xvfb (QT_QPA_PLATFORM=xcb, MW_XVFB_FBDIR naming the -fbdir folder) the picture
// comes from the server's framebuffer, frame and all, as the screen shows it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QWindow>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/xvfb_support.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/mapsources/frmNudge.h"
#include "app/mapsources/frmSearch.h"
#include "app/mapsources/frmUserMaps.h"
#include "app/mapsources/frmWMS.h"

namespace map_sources_on_screen_test {

using apptest::MainWindowTest;
using mapwright::MenuId;

constexpr int kOpenDLDisableDialog = 47;
// What a push button's own frame takes of its width, each side together.
constexpr int kButtonFrame = 8;
// What a column header keeps free beside its caption.
constexpr int kHeaderPadding = 12;

// The window's picture as the screen shows it under Xvfb, else its own rendering.
QImage shownPicture(forms::Form& form)
{
    QWidget* window = form.window();
    if (std::getenv("MW_XVFB_FBDIR") && QGuiApplication::platformName() == "xcb") {
        const QRect onScreen = window->frameGeometry();
        const QImage screen = xvfbtest::framebufferNow();
        if (!screen.isNull())
            return screen.copy(onScreen);
    }
    return window->grab().toImage();
}

// The texts of the window that do not fit their controls, and the controls that leave the window.
std::vector<std::string> cutTexts(forms::Form& form)
{
    std::vector<std::string> cut;
    QWidget* window = form.window();
    const QRect inside = window->rect();
    for (forms::Control* control : form.Controls()) {
        QWidget* w = control->widget();
        if (!w || !w->isVisibleTo(window))
            continue;
        const std::string name =
            control->Name() + (control->Index() >= 0 ? "(" + std::to_string(control->Index()) + ")" : "");
        const QRect onWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(onWindow))
            cut.push_back(name + " lies outside the window");
        const QFontMetrics metrics = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const int needed = label->wordWrap() ? label->heightForWidth(label->contentsRect().width())
                                                 : metrics.horizontalAdvance(label->text());
            if (label->wordWrap() ? needed > label->contentsRect().height() : needed > label->contentsRect().width())
                cut.push_back(name + " \"" + label->text().toStdString() + "\"");
        } else if (auto* check = qobject_cast<QCheckBox*>(w); check || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                cut.push_back(name + " \"" + button->text().toStdString() + "\"");
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            const QString text = push->text().remove('&');
            if (!text.isEmpty() && metrics.horizontalAdvance(text) + kButtonFrame > push->width())
                cut.push_back(name + " \"" + text.toStdString() + "\"");
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            const QString title = frame->title().remove('&');
            if (!title.isEmpty() && metrics.horizontalAdvance(title) + 2 * kButtonFrame > frame->width())
                cut.push_back(name + " \"" + title.toStdString() + "\"");
        }
    }
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(window) || header->orientation() != Qt::Horizontal)
            continue;
        for (int section = 0; section < header->count(); ++section) {
            const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
            if (header->fontMetrics().horizontalAdvance(caption) + kHeaderPadding > header->sectionSize(section))
                cut.push_back("column \"" + caption.toStdString() + "\"");
        }
    }
    for (QTableView* list : window->findChildren<QTableView*>()) {
        if (!list->isVisibleTo(window))
            continue;
        const QAbstractItemModel* rows = list->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            for (int column = 0; column < rows->columnCount(); ++column) {
                const QModelIndex cell = rows->index(row, column);
                if (list->sizeHintForIndex(cell).width() > list->horizontalHeader()->sectionSize(column))
                    cut.push_back("row text \"" + cell.data().toString().toStdString() + "\"");
            }
    }
    return cut;
}

class MapSourcesOnScreen : public MainWindowTest {
protected:
    void look(forms::Form& form, const std::string& name)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(forms_test::pumpUntil([&] {
            QWindow* handle = form.window()->windowHandle();
            return form.Visible() && handle && handle->isExposed();
        }));
        // The window manager frames it and the program paints it.
        forms_test::pumpFor(300);
        for (const std::string& cut : cutTexts(form))
            ADD_FAILURE() << "cut off: " << cut;
        const QImage picture = shownPicture(form);
        EXPECT_FALSE(picture.isNull());
        if (const char* folder = std::getenv("MW_MAPSOURCES_SHOTS"))
            picture.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
        forms::Unload(form);
    }
};

TEST_F(MapSourcesOnScreen, EveryWindowShowsEachCaptionWholeAtItsDefaultSize)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    const std::vector<std::tuple<std::string, MenuId, forms::Form*>> launched = {
        {"batch-download", MenuId::mnuBatchDownload, &*mapwright::frmDownload},
        {"wms-servers", MenuId::mnuWMS, &*mapwright::frmWMS},
        {"user-maps", MenuId::mnuUserMap, &*mapwright::frmUserMaps},
        {"map-offset", MenuId::mnuNudge, &*mapwright::frmNudge},
        {"place-search", MenuId::mnuCity, &*mapwright::frmSearch},
    };
    for (const auto& [name, entry, form] : launched) {
        main->menus()[entry].action()->trigger();
        look(*form, name);
    }
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(kOpenDLDisableDialog, {}));
    ASSERT_TRUE(mapwright::frmDownloadDisabled.loaded());
    look(*mapwright::frmDownloadDisabled, "download-disabled");
}

} // namespace map_sources_on_screen_test
