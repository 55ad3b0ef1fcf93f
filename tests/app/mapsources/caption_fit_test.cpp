// The blending and GIS layers windows at their own size: every caption, label and list entry
// shown whole in its control, and every control inside the window.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"

#include "app/mapsources/frmImage.h"
#include "app/mapsources/frmLayer.h"

namespace caption_fit_test {

// What of the window's controls does not show whole: "name: why" per control.
std::vector<std::string> cutControls(forms::Form& form, int& captionsLooked)
{
    std::vector<std::string> cut;
    QWidget* window = form.window();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window))
            continue;
        std::string name = child->metaObject()->className();
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            name += " \"" + button->text().toStdString() + "\"";
        if (auto* label = qobject_cast<QLabel*>(child))
            name += " \"" + label->text().toStdString() + "\"";
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(inWindow))
            cut.push_back(name + ": outside the window");
        const bool captioned = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child);
        captionsLooked += captioned ? 1 : 0;
        // A push button's hint asks for a style's least width beyond its text; its text and the
        // frame around it are what must fit.
        constexpr int kButtonFrame = 6;
        auto* push = qobject_cast<QPushButton*>(child);
        const int needed = push ? QFontMetrics(push->font()).horizontalAdvance(push->text()) + kButtonFrame
                                : child->sizeHint().width();
        if (captioned && needed > child->width())
            cut.push_back(name + ": caption cut");
        // The entry a list shows, beside its arrow.
        constexpr int kArrowWidth = 28;
        if (auto* list = qobject_cast<QComboBox*>(child))
            if (QFontMetrics(list->font()).horizontalAdvance(list->currentText()) + kArrowWidth > list->width())
                cut.push_back(name + ": entry cut");
    }
    return cut;
}

class CaptionFit : public apptest::MainWindowTest { };

TEST_F(CaptionFit, EveryCaptionOfBothWindowsShowsWhole)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    const std::vector<std::pair<forms::Form*, int>> windows = {
        {&*mapwright::frmImage, 8}, {&*mapwright::frmLayer, 1 + 3 * mapwright::kGisLayerRows}};
    for (const auto& [form, captions] : windows) {
        form->Show(forms::vbModeless);
        forms_test::pumpFor(50);
        int looked = 0;
        const std::vector<std::string> cut = cutControls(*form, looked);
        EXPECT_EQ(looked, captions) << form->Caption();
        std::string listed;
        for (const std::string& line : cut)
            listed += line + "\n";
        EXPECT_TRUE(cut.empty()) << form->Caption() << ":\n" << listed;
    }
}

} // namespace caption_fit_test
