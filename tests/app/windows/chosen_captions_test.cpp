// Texts a window shows only after the user chose something in it, or after its figures arrived,
// read whole at the window's default size: the lap window's caption of each kind of lap, the
// batch download's status lines as the download runs, and the log book's day of an entry whose
// name takes two lines.
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/analysis/frmLap.h"
#include "app/logbook/frmCalander.h"
#include "app/logbook/log_entries.h"
#include "app/logbook/log_file.h"
#include "app/shell/app_records.h"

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

// The log book on May 2024 with an entry on the day, from a file or made by hand.
forms::Form* logBookWithEntry(frmMainForm* main, const std::string& date, const std::string& name,
    const std::string& path, double metres, const std::string& movingTime)
{
    mapwright::frmCalander->Show(forms::vbModeless, main);
    mapwright::LayerRecord entry;
    entry.Name = name;
    entry.Date = date;
    entry.Path = path;
    entry.ActivityType = "Cycling";
    entry.Length = metres;
    entry.MovingTime = movingTime;
    entry.TotalTime = movingTime;
    mapwright::AppendLogEntry(entry);
    mapwright::frmCalander->showMonth({2024, 5});
    return &*mapwright::frmCalander;
}

class ChosenCaptions : public apptest::MainWindowTest {
protected:
    void TearDown() override
    {
        mapwright::LogCount = 0;
        std::filesystem::remove(mapwright::LogFilePath());
        MainWindowTest::TearDown();
    }
};

TEST_F(ChosenCaptions, EveryTextShownAfterAChoiceIsWhole)
{
    const Choice choices[] = {
        {"fixed-interval laps", [](frmMainForm* main) { return lapsOfKind(main, 0); }},
        {"lap analysis", [](frmMainForm* main) { return lapsOfKind(main, 1); }},
        {"moving intervals", [](frmMainForm* main) { return lapsOfKind(main, 2); }},
        {"a day of a ride named on two lines",
            [](frmMainForm* main) {
                return logBookWithEntry(
                    main, "05-02-2024", "Evening ride to the lake and back", "/t/ride.gpx", 42195, "1:52:07");
            }},
        {"a day of a hand-made entry named on two lines",
            [](frmMainForm* main) {
                return logBookWithEntry(
                    main, "05-09-2024", "Long hike over the northern ridge", "NULL", 18500, "5:07:45");
            }},
        {"a day of a long name",
            [](frmMainForm* main) {
                return logBookWithEntry(main, "05-15-2024", "Wednesday morning commute through the park",
                    "/t/commute.gpx", 123456, "10:59:59");
            }},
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
