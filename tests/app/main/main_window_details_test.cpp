// The main window's smaller parts against the recording control: its caption, the "Toggles:"
// label whole in its small serif face, the collapse buttons lit under the pointer, the splash
// naming each file of the last run as it is read, About from the Help menu, and the crash report
// the control's event opens.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/frmSplash.h"
#include "app/shell/settings_store.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"

namespace main_window_details_test {

using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MenuId;

class MainWindowDetails : public MainWindowTest { };

TEST_F(MainWindowDetails, TheWindowIsCaptionedWithTheProgramsName)
{
    frmMainForm* form = start();
    EXPECT_EQ(form->Caption(), "Mapwright");
}

TEST_F(MainWindowDetails, TheTogglesLabelShowsTheWholeWordInItsSmallSerifFace)
{
    frmMainForm* form = start();
    form->Show();
    EXPECT_EQ(form->toggleslabel.Caption(), "Toggles:");
    EXPECT_FLOAT_EQ(form->toggleslabel.FontSize(), 5.5f);
    auto* label = qobject_cast<QLabel*>(form->toggleslabel.widget());
    ASSERT_NE(label, nullptr);
    const int wordWidth = QFontMetrics(label->font()).horizontalAdvance("Toggles:");
    EXPECT_GE(label->width(), wordWidth) << "not cut to its first letter";
    const int gap = form->menus().ToolbarSelectShow.widget()->x() - label->x();
    EXPECT_LE(wordWidth, gap) << "it fits before the view toggles";
}

TEST_F(MainWindowDetails, TheCollapseButtonsLightUnderThePointerAndGoBack)
{
    frmMainForm* form = start();
    form->Show();
    form->Move(0, 0, 12000, 9000);
    QCoreApplication::processEvents();
    const QPoint overList = form->activeTracks.widget()->rect().center();
    for (forms::Image* button : {&form->cmdMinimize, &form->cmdMinimizeLeft}) {
        SCOPED_TRACE(button->Name());
        testinput::pointerTo(form->activeTracks, overList);
        const QImage normal = button->Picture().toImage();
        // Over the button with no button held: lit.
        testinput::pointerTo(*button, button->widget()->rect().center());
        EXPECT_NE(button->Picture().toImage(), normal);
        // On to the loaded-file list: back.
        testinput::pointerTo(form->activeTracks, overList);
        EXPECT_EQ(button->Picture().toImage(), normal);
    }
}

TEST_F(MainWindowDetails, TheSplashNamesEachFileOfTheLastRunAsItIsRead)
{
    frmMainForm* form = start();
    mapwright::SettingsStore().SaveSettingStr("Active Tracks", "Track0", "/d/first.gpx");
    mapwright::SettingsStore().SaveSettingStr("Active Tracks", "Track1", "/d/second.gpx");
    mapwright::frmSplash->Show();
    apptest::resetRecordingControl();
    form->GetInitState();
    EXPECT_EQ(mapwright::frmSplash->Label1.Caption(), "Loading /d/second.gpx");
    EXPECT_EQ(apptest::calledMembers(), (std::vector<std::string>{"addTrack", "addTrack"}));
    forms::Unload(*mapwright::frmSplash);
}

TEST_F(MainWindowDetails, HelpAboutOpensAboutAndTheCrashEventTheCrashReport)
{
    frmMainForm* form = start();
    bool aboutShown = false;
    QTimer::singleShot(0, [&] {
        aboutShown = forms::IsFormLoaded(mapwright::frmAbout) && mapwright::frmAbout->Visible();
        if (forms::IsFormLoaded(mapwright::frmAbout))
            forms::Unload(*mapwright::frmAbout);
    });
    form->menus()[MenuId::About].action()->trigger();
    EXPECT_TRUE(aboutShown);

    bool reportShown = false;
    std::string reported;
    QTimer::singleShot(0, [&] {
        reportShown = forms::IsFormLoaded(mapwright::frmCrashReport) && mapwright::frmCrashReport->Visible();
        if (reportShown) {
            reported = mapwright::frmCrashReport->lblException.Caption();
            forms::Unload(*mapwright::frmCrashReport);
        }
    });
    com::Variant text = mapwright::TextArg("Access violation in Paint");
    EXPECT_TRUE(apptest::raiseRecordedControlEvent(static_cast<int>(mapwright::ControlEvent::reportCrash), {text}));
    com::VariantClear(text);
    EXPECT_TRUE(reportShown);
    EXPECT_NE(reported.find("Access violation in Paint"), std::string::npos);
}

// A message box that stays open while the event loop runs on, as a modal box does, until every
// asking thread has called the host, counting how many are open at once.
class LingeringBoxes : public forms::MsgBoxService {
public:
    explicit LingeringBoxes(const apptest::WorkerAsks& threads, int count) : threads_(threads), count_(count) { }
    int Ask(const forms::MsgBoxRequest& request) override
    {
        asked.push_back(request.prompt);
        ++open;
        deepest = std::max(deepest, open);
        while (threads_.entered < count_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What the other threads handed to this thread's loop runs now, inside this box.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        --open;
        return forms::vbOK;
    }
    std::vector<std::string> asked;
    int open = 0;
    int deepest = 0;

private:
    const apptest::WorkerAsks& threads_;
    int count_;
};

TEST_F(MainWindowDetails, BoxesTheControlsThreadsAskForShowOneAtATime)
{
    start();
    apptest::WorkerAsks asked;
    auto boxes = std::make_shared<LingeringBoxes>(asked, 6);
    forms::SetMsgBoxService(boxes);
    ASSERT_TRUE(apptest::askFromControlThreads("Error downloading from current server.", 6, asked));
    QElapsedTimer waited;
    waited.start();
    while (asked.done < 6 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (std::thread& thread : asked.threads)
        thread.join();
    forms::SetMsgBoxService(nullptr);
    ASSERT_EQ(asked.done, 6);
    EXPECT_EQ(boxes->deepest, 1) << "never one box over another";
    EXPECT_LT(boxes->asked.size(), 6u) << "the threads that waited took the answer given";
    EXPECT_EQ(asked.answers, std::vector<int>(6, forms::vbOK));
}

} // namespace main_window_details_test
