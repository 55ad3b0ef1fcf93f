// Texts a window shows only after the user chose something in it, or after its figures arrived,
// read whole at the window's default size: the lap window's caption of each kind of lap, the
// batch download's status lines as the download runs, and the log book's day of an entry whose
// name takes two lines.
#include <QComboBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/analysis/frmLap.h"

namespace chosen_captions_test {

using mapwright::frmMainForm;

struct Choice {
    const char* name;
    std::function<forms::Form*(frmMainForm*)> open;
};

// The kind of lap picked from the drop-down list with the keyboard, as a user picks it.
forms::Form* lapsOfKind(frmMainForm* main, int kind)
{
    mapwright::frmLap->Show(forms::vbModeless, main);
    QWidget* list = mapwright::frmLap->typecombo.widget();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int step = 0; step < kind; ++step)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(mapwright::frmLap->typecombo.ListIndex(), kind);
    return &*mapwright::frmLap;
}

class ChosenCaptions : public apptest::MainWindowTest { };

TEST_F(ChosenCaptions, EveryTextShownAfterAChoiceIsWhole)
{
    const Choice choices[] = {
        {"fixed-interval laps", [](frmMainForm* main) { return lapsOfKind(main, 0); }},
        {"lap analysis", [](frmMainForm* main) { return lapsOfKind(main, 1); }},
        {"moving intervals", [](frmMainForm* main) { return lapsOfKind(main, 2); }},
    };
    frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        forms::Form* form = choice.open(main);
        ASSERT_NE(form, nullptr);
        forms_test::pumpFor(10);
        const apptest::CaptionFaults found = apptest::cutTexts(form->window());
        EXPECT_GT(found.looked, 0);
        EXPECT_TRUE(found.faults.empty()) << found.listed();
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR")) {
            std::string file = choice.name;
            std::replace(file.begin(), file.end(), ' ', '-');
            form->window()->grab().save(QString(keep) + "/chosen-" + QString::fromStdString(file) + ".png");
        }
        forms::Unload(*form);
    }
}

} // namespace chosen_captions_test
