// Message boxes through the one service (scripted answers, recorded texts), the real box's
// nested loop keeping timers alive, and the error model: the five-line error box, the trap
// that goes on with the next statement, and the helper that ignores errors.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/win/messages.h"

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using MessageBoxes = SampleFormTest;

// Covers message boxes and the reporting of errors. Where a test reads what was asked, a recording
// service stands in for the real boxes: it hands out queued answers and keeps each request, so
// nothing blocks. One test takes that service away and answers a real box from a timer. The error
// tests raise errors inside the trap, the ignoring helper or an event handler, then look at the
// recorded prompts to see what the user would have been told.
TEST_F(MessageBoxes, ScriptedAnswersAndRecordedTexts)
{
    // Answers are used up in the order they are queued. The third box below finds none left and
    // falls back to its first button.
    boxes->answer(vbNo);
    boxes->answer(vbCancel);
    EXPECT_EQ(MsgBox("Are you sure you wish to remove WMS Server X?", vbYesNo | vbQuestion), vbNo);
    EXPECT_EQ(MsgBox("Save changes?", vbYesNoCancel | vbExclamation, "Custom"), vbCancel);
    EXPECT_EQ(MsgBox("Done"), vbOK) << "an unscripted box is confirmed with its first button";

    const auto& asked = boxes->asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].prompt, "Are you sure you wish to remove WMS Server X?");
    // The request splits the one style argument again: buttons and icon were passed combined with
    // "|" and are read back separately.
    EXPECT_EQ(asked[0].buttons(), vbYesNo);
    EXPECT_EQ(asked[0].icon(), vbQuestion);
    EXPECT_EQ(asked[0].title, "Mapwright") << "the application title by default";
    EXPECT_EQ(asked[1].title, "Custom");
    EXPECT_EQ(asked[1].icon(), vbExclamation);
    EXPECT_EQ(asked[2].buttons(), vbOKOnly);
}

TEST_F(MessageBoxes, RealBoxAnswersWithTheRuntimesConstantsWhileTimersRun)
{
    // With no service installed, MsgBox opens a real QMessageBox and blocks until it is answered,
    // so everything the test does meanwhile must come from timers.
    SetMsgBoxService(nullptr);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // A posted window message (as a worker thread posts) must arrive while the box is open.
    int delivered = 0;
    win::HWND target = win::CreateWindow([&](win::HWND, win::UINT message, win::WPARAM, win::LPARAM) -> win::LRESULT {
        if (message == win::WM_APP + 2)
            ++delivered;
        return 0;
    });
    QString shownText;
    QString shownTitle;
    QTimer answer;
    bool posted = false;
    QElapsedTimer waited;
    waited.start();
    // Each tick goes one stage further: find the box, post the message, wait for its delivery,
    // wait for three ticks of the other timer, then answer. Posting only once the box is found
    // proves that the box's own loop delivered the message.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Without this limit a message that never arrives would leave the box open and the test
        // hanging.
        bool giveUp = waited.elapsed() > 5000; // the expectations below then fail
        if (!posted) {
            posted = win::PostMessage(target, win::WM_APP + 2, 0, 0);
            return;
        }
        if (delivered == 0 && !giveUp)
            return;
        if (ticks < 3 && !giveUp)
            return;
        // Stopped before the click, so no later tick can answer a second time.
        answer.stop();
        shownText = box->text();
        shownTitle = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        box->button(QMessageBox::No)->click();
    });
    answer.start(5);
    EXPECT_EQ(MsgBox("Keep the track?", vbYesNo | vbQuestion), vbNo);
    EXPECT_EQ(shownText, "Keep the track?");
    EXPECT_EQ(shownTitle, "Mapwright");
    EXPECT_GE(ticks, 3) << "timers keep running while the box is open";
    EXPECT_EQ(delivered, 1) << "posted messages are delivered while the box is open";
    // The window's procedure refers to the local counter, so the window is destroyed before the
    // counter goes out of scope.
    win::DestroyWindow(target);
}

TEST_F(MessageBoxes, ErrorBoxHasFiveLinesUnderTheApplicationTitle)
{
    ReportError("modMain", "GetFilename", RuntimeError(13, "Type mismatch", "", 120));
    ASSERT_EQ(boxes->asked().size(), 1u);
    const MsgBoxRequest& box = boxes->asked()[0];
    EXPECT_EQ(box.prompt,
        "Module: modMain\r\nProcedure: GetFilename\r\nLine Number: 120\r\n"
        "Error Number: 13\r\nDescription: Type mismatch");
    EXPECT_EQ(box.title, "Mapwright");
    EXPECT_EQ(box.icon(), vbCritical);
    EXPECT_EQ(box.buttons(), vbOKOnly);
}

TEST_F(MessageBoxes, TrapReportsAndGoesOnWithTheNextStatement)
{
    std::vector<std::string> ran;
    ErrorTrap trap("frmWMS", "cmdUpdate_Click");
    trap([&] { ran.push_back("first"); });
    // The trap returns false when the statement failed. CInt raises error 13, which skips the push
    // after it, and the 40 appears as the line number in the report.
    EXPECT_FALSE(trap(40, [&] {
        CInt("not a number");
        ran.push_back("never");
    }));
    trap([&] { ran.push_back("after"); });
    // An exception that is not a RuntimeError is reported too, as error 5 with its what() text as
    // the description.
    EXPECT_FALSE(trap([&] { throw std::runtime_error("disk full"); }));

    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after"}));
    ASSERT_EQ(boxes->asked().size(), 2u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Module: frmWMS\r\nProcedure: cmdUpdate_Click\r\nLine Number: 40\r\n"
        "Error Number: 13\r\nDescription: Type mismatch");
    EXPECT_NE(boxes->asked()[1].prompt.find("Error Number: 5\r\nDescription: disk full"), std::string::npos);
    EXPECT_EQ(trap.lastNumber(), 5);
}

TEST_F(MessageBoxes, IgnoreErrorsShowsNothing)
{
    EXPECT_FALSE(IgnoreErrors([] { Raise(vbErrOverflow); }));
    EXPECT_TRUE(IgnoreErrors([] {}));
    EXPECT_TRUE(boxes->asked().empty());
}

TEST_F(MessageBoxes, AnErrorEscapingAHandlerIsReportedNotThrownIntoQt)
{
    SampleForm& form = *frmSample;
    // The handler runs inside Qt's event delivery, which exceptions must not pass through. It has
    // to be caught around the handler, and with no line given the report says 0.
    form.onOK = [] { Raise(vbErrInvalidProperty); };
    form.Show();
    QTest::mouseClick(form.cmdOK.widget(), Qt::LeftButton);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Module: frmSample\r\nProcedure: cmdOK_Click\r\nLine Number: 0\r\n"
        "Error Number: 380\r\nDescription: Invalid property value");
}

TEST_F(MessageBoxes, ControlArrayMissingElementRaises340)
{
    SampleForm& form = *frmSample;
    try {
        form.cmdP(3);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 340);
        EXPECT_EQ(e.Description(), "Control array element '3' doesn't exist");
    }
    // The elements are 0 to 2, so 3 is the first index past the end. The failed access must not
    // have added an element.
    EXPECT_EQ(form.cmdP.UBound(), 2);
    EXPECT_EQ(form.cmdP.Count(), 3);
}

} // namespace
} // namespace forms_test
