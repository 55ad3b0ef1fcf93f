// Every window of the program answers the keys and the mouse as the forms layer's rules say: Enter
// presses its OK, Escape the button that closes it without acting (Cancel, Exit, Dismiss, Okay),
// wherever the focus stands as the window opens; in every list it shows, a press or a double press
// below the rows does nothing, and a right press on a row chooses that row.
#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/windows/every_window.h"
#include "tests/platform/forms/entry_places.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_windows.h"

namespace every_window_input_test {

using namespace mapwright;

// Pixels of a list's viewport that leave room to point below a row.
constexpr int kRoomBelowTheRows = 40;
// The action of Advanced Track Tools whose Cancel shows, from 0.
constexpr int kSimplifyEntry = 2;
// How often an open pop-up menu is looked for, to be dismissed.
constexpr int kDismissMenuMs = 5;

struct Key {
    const char* name;
    Qt::Key key;
    // The captions of the buttons the key presses.
    std::set<std::string> captions;
};

class EveryWindowInput : public apptest::WithScriptedDialogs<apptest::MainWindowTest> {
protected:
    void TearDown() override
    {
        TrackWindows.clear();
        CurrentTrackWindow = -1;
        WithScriptedDialogs::TearDown();
    }
    static bool loaded(const forms::Form* form)
    {
        const auto& all = forms::Forms();
        return std::find(all.begin(), all.end(), form) != all.end();
    }
    static std::string captionOf(const forms::CommandButton& button)
    {
        std::string caption = button.Caption();
        caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
        return caption;
    }
    // The shown, enabled button of the form whose caption the key presses; nullptr for none.
    static forms::CommandButton* buttonFor(forms::Form& form, const Key& key)
    {
        for (forms::Control* control : form.Controls()) {
            auto* button = dynamic_cast<forms::CommandButton*>(control);
            if (button && button->widget()->isVisibleTo(form.window()) && button->widget()->isEnabled() &&
                key.captions.count(captionOf(*button)))
                return button;
        }
        return nullptr;
    }
    // Every window, the per-file window of a loaded file among them, and Advanced Track Tools with
    // the action chosen whose Cancel shows.
    static std::vector<apptest::Window> everyWindowWithAFile(frmMainForm* main)
    {
        const std::string path = "/t/keys.gpx";
        apptest::reportFile(path);
        std::vector<apptest::Window> windows = apptest::EveryWindow();
        windows.push_back({"per-file", [main, path]() -> forms::Form* {
                               SelectedLayerKey = path;
                               main->menus()[MenuId::mnuPropertiesSingle].Click();
                               const int i = FindTrackWindow(path);
                               return i < 0 ? nullptr : TrackWindows[static_cast<size_t>(i)].window.get();
                           }});
        windows.push_back({"advanced-tracks, simplifying", []() -> forms::Form* {
                               frmAdvancedTrackForm& tools = *frmAdvancedTrack;
                               for (int down = 0; down < kSimplifyEntry; ++down)
                                   QTest::keyClick(tools.typecombo.widget(), Qt::Key_Down);
                               return &tools;
                           }});
        return windows;
    }
    // The key as the window system gives it to the window that has the keyboard.
    static void press(forms::Form& form, Qt::Key key)
    {
        form.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.window())) << form.Name();
        QTest::keyClick(QGuiApplication::focusWindow(), key);
    }
};

TEST_F(EveryWindowInput, EnterPressesOKAndEscapeTheButtonThatClosesWithoutActing)
{
    frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    const std::vector<apptest::Window> windows = everyWindowWithAFile(main);
    const Key keys[] = {
        {"Escape", Qt::Key_Escape, {"Cancel", "Close", "Exit", "Dismiss", "Okay"}},
        {"Enter", Qt::Key_Return, {"OK"}},
    };
    int pressed = 0;
    for (const apptest::Window& w : windows) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(w.name) + ", " + key.name);
            forms::Form* form = w.form();
            ASSERT_NE(form, nullptr);
            if (!form->Visible())
                form->Show(forms::vbModeless, main);
            forms::CommandButton* button = buttonFor(*form, key);
            if (!button) {
                forms::Unload(*form);
                continue;
            }
            bool ran = false;
            const auto own = button->Click;
            button->Click = [&ran, own] {
                ran = true;
                if (own)
                    own();
            };
            press(*form, key.key);
            forms_test::pumpFor(20);
            const forms::Control* focus = forms::ControlOf(QApplication::focusWidget());
            EXPECT_TRUE(ran || !loaded(form))
                << "\"" << captionOf(*button) << "\" was not pressed, the focus on "
                << (focus ? focus->Name() : "nothing") << " " << button->Name() << " default " << button->Default()
                << " window " << (QGuiApplication::focusWindow() == form->window()->windowHandle());
            ++pressed;
            if (loaded(form)) {
                button->Click = own;
                forms::Unload(*form);
            }
            forms_test::pumpFor(20);
        }
    }
    EXPECT_GT(pressed, 20) << "the windows' buttons were found";
    forms::Unload(*main);
}

// Each list of each window as the window opens with it (empty, or with the rows it brings): below
// the rows neither button nor a double press selects anything, acts or asks anything; a right press
// on the last row makes it the selection, or keeps the selection it belongs to.
TEST_F(EveryWindowInput, EveryListBelowItsRowsDoesNothingAndARightPressChoosesTheRow)
{
    frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    int lists = 0;
    for (const apptest::Window& w : everyWindowWithAFile(main)) {
        forms::Form* form = w.form();
        ASSERT_NE(form, nullptr) << w.name;
        form->Show(forms::vbModeless, main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->window())) << w.name;
        for (forms::Control* control : std::vector<forms::Control*>(form->Controls())) {
            // A list of entries shows them in a view of items.
            auto* view = qobject_cast<QAbstractItemView*>(control->widget());
            if (!view || !view->isVisibleTo(form->window()) || view->viewport()->height() < kRoomBelowTheRows)
                continue;
            SCOPED_TRACE(std::string(w.name) + ", " + control->Name());
            ++lists;
            const std::vector<int> chosen = forms_test::selectedRows(view);
            const int rows = view->model()->rowCount();
            const QPoint below = forms_test::belowTheRows(view);
            if (below.y() >= view->viewport()->height())
                continue; // no empty space shows below the rows
            // A menu a right press opens is dismissed, as a user dismisses it.
            QTimer dismiss;
            dismiss.setInterval(kDismissMenuMs);
            QObject::connect(&dismiss, &QTimer::timeout, [] {
                if (QWidget* menu = QApplication::activePopupWidget())
                    menu->close();
            });
            dismiss.start();
            apptest::resetRecordingControl();
            boxes->clear();
            testinput::click(view->viewport(), below, Qt::RightButton);
            testinput::click(view->viewport(), below);
            testinput::doublePress(view->viewport(), below);
            EXPECT_EQ(forms_test::selectedRows(view), chosen);
            EXPECT_TRUE(apptest::recordedCalls().empty()) << apptest::recordedCalls()[0].member;
            EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
            if (rows == 0 || !loaded(form))
                continue;
            const int last = rows - 1;
            const bool inSelection = std::find(chosen.begin(), chosen.end(), last) != chosen.end();
            testinput::click(view->viewport(), forms_test::rowCentre(view, last), Qt::RightButton);
            EXPECT_EQ(forms_test::selectedRows(view), inSelection ? chosen : std::vector<int>{last});
        }
        if (loaded(form))
            forms::Unload(*form);
        forms_test::pumpFor(20);
    }
    EXPECT_GT(lists, 10) << "the windows' lists were found";
    forms::Unload(*main);
}

} // namespace every_window_input_test
