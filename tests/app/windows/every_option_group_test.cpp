// Every window with option buttons, opened over the main window with a file loaded: each option the
// user sees, of each group (the options placed directly in one form, frame or picture box), clicked
// as a user clicks it, twice, leaves exactly that option of its group chosen.
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_fixture.h"

#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/export/frmExport.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmSPOT.h"
#include "app/gps/gps_choices.h"
#include "app/shell/settings_vars.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/spline_dialog.h"

namespace every_option_group_test {

using namespace mapwright;

struct Window {
    const char* name;
    std::function<forms::Form*()> form;
};

class EveryOptionGroup : public apptest::LoadedFiles {
protected:
    void TearDown() override
    {
        forms::SetDialogService(nullptr);
        LoadedFiles::TearDown();
    }

    static std::vector<Window> windowsWithOptions()
    {
        return {
            {"view-export", [] { return &*frmExport; }},
            {"race-replay", [] { return &*frmSPOT; }},
            {"gps-transfer", [] { return &*GPSDialog; }},
            {"spline", [] { return &*frmSpline; }},
            {"goto", [] { return &*frmGoto; }},
            {"multi-play", [] { return &*frmMultiPlay; }},
            {"run-analysis", [] { return &*frmAthlete; }},
        };
    }

    // The chosen options of the group the option belongs to, by their captions.
    static std::vector<std::string> chosenBeside(QRadioButton* option)
    {
        std::vector<std::string> chosen;
        for (QRadioButton* other : option->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (other->isChecked())
                chosen.push_back(other->text().toStdString());
        return chosen;
    }
};

TEST_F(EveryOptionGroup, ClickingAnOptionLeavesExactlyItChosenInItsGroup)
{
    frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    apptest::reportFile("/t/ride.gpx");
    // A receiver whose uploads have targets to choose.
    GPSType = kGarminSerial;
    for (const Window& w : windowsWithOptions()) {
        forms::Form* form = w.form();
        form->Show(forms::vbModeless, main);
        const QList<QRadioButton*> options = form->window()->findChildren<QRadioButton*>();
        ASSERT_FALSE(options.isEmpty()) << w.name;
        // Each option the user sees, in the order the window holds them; one that is greyed is
        // made available as the user would, by a choice in another group ("Start Together" makes
        // the starting points available).
        for (QRadioButton* option : options) {
            const std::string caption = option->text().toStdString();
            if (!option->isVisibleTo(form->window()))
                continue;
            for (QRadioButton* other : options)
                if (!option->isEnabled() && other->parentWidget() != option->parentWidget() &&
                    other->isVisibleTo(form->window()) && other->isEnabled())
                    QTest::mouseClick(other, Qt::LeftButton);
            if (!option->isEnabled()) {
                ADD_FAILURE() << w.name << ": no choice makes \"" << caption << "\" available";
                continue;
            }
            for (int click = 1; click <= 2; ++click) {
                QTest::mouseClick(option, Qt::LeftButton);
                EXPECT_EQ(chosenBeside(option), std::vector<std::string>{caption})
                    << w.name << ", click " << click << " on \"" << caption << "\"";
            }
        }
        forms::Unload(*form);
    }
    forms::Unload(*main);
}

} // namespace every_option_group_test
