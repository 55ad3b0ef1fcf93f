// Forms: load on first touch, the Forms collection, modeless, modal and owned shows,
// QueryUnload with its close reasons, unload order, the program's end, and deletion that waits
// for running handlers.
#include <QTimer>
#include <QWindow>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using Lifecycle = SampleFormTest;

TEST_F(Lifecycle, FirstTouchLoadsTheDefaultInstanceHidden)
{
    // Passing frmSample itself asks about the instance without loading it; using -> or * on it is
    // what loads the form.
    EXPECT_FALSE(IsFormLoaded(frmSample));
    frmSample->txtName.Text("x");
    ASSERT_TRUE(IsFormLoaded(frmSample));
    EXPECT_FALSE(frmSample->Visible());
    EXPECT_EQ(events().front(), "frmSample.Form_Load");

    // Keeps the first instance's address for Unload; the next -> on frmSample makes another
    // instance.
    SampleForm* first = frmSample.loaded();
    Unload(*first);
    EXPECT_FALSE(IsFormLoaded(frmSample));
    EXPECT_EQ(frmSample->txtName.Text(), "") << "a touch after Unload loads a fresh form";
    EXPECT_NE(frmSample.loaded(), nullptr);
}

TEST_F(Lifecycle, FormsCollectionKeepsLoadOrderAndFurtherInstances)
{
    // Touched before the two NewForm calls so that it comes first in Forms().
    SampleForm& main = *frmSample;
    ToolForm* fileA = NewForm<ToolForm>("frmFileA");
    ToolForm* fileB = NewForm<ToolForm>("frmFileB");
    EXPECT_EQ(Forms(), (std::vector<Form*>{&main, fileA, fileB}));

    // Made while fileA is loaded, so the check after Unload shows the handle emptying by itself.
    FormPtr<ToolForm> handle(fileA);
    Unload(*fileA);
    EXPECT_EQ(Forms(), (std::vector<Form*>{&main, fileB}));
    EXPECT_FALSE(handle) << "a handle empties when its form unloads";
    EXPECT_TRUE(IsFormLoaded(fileB));
    EXPECT_FALSE(IsFormLoaded(fileA));
}

TEST_F(Lifecycle, ModelessShowReturnsAtOnceAndModalShowWaits)
{
    frmSample->Show();
    EXPECT_TRUE(frmSample->Visible());

    bool wasModal = false;
    // Show(vbModal) blocks the test, so whatever should happen meanwhile is scheduled first; the
    // timer fires inside the modal loop.
    QTimer::singleShot(20, [&] {
        ToolForm* tool = frmTool.loaded();
        // Read inside the loop, as the form is no longer modal once Show returns. Had the timer
        // not run, wasModal would still be false and the test would fail.
        wasModal = tool && QApplication::activeModalWidget() == tool->window();
        note("unloading tool");
        Unload(*tool);
    });
    frmTool->Show(vbModal);
    note("Show returned");

    EXPECT_TRUE(wasModal);
    auto& e = events();
    auto unloaded = std::find(e.begin(), e.end(), "frmTool.Form_Unload");
    auto returned = std::find(e.begin(), e.end(), "Show returned");
    ASSERT_NE(unloaded, e.end());
    EXPECT_LT(unloaded, returned) << "the caller waits until the modal form is gone";
    EXPECT_TRUE(frmSample->Visible());
}

TEST_F(Lifecycle, AFormShownModelessCannotBeShownModally)
{
    frmTool->Show();
    try {
        // The error has to come from this call; if it returned normally, FAIL would end the test.
        // Afterwards the form is still visible as before.
        frmTool->Show(vbModal);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 400);
    }
    EXPECT_TRUE(frmTool->Visible());
}

TEST_F(Lifecycle, HidingAModalFormEndsItsLoopButKeepsItLoaded)
{
    // Without this Hide nothing would end the modal loop and the next line would not return. Hide
    // does not unload, so the form and its state remain for the caller to read.
    QTimer::singleShot(20, [] { frmTool->Hide(); });
    frmTool->Show(vbModal);
    EXPECT_TRUE(IsFormLoaded(frmTool));
    EXPECT_FALSE(frmTool->Visible());
}

TEST_F(Lifecycle, OwnedFormStaysWithItsOwnerAndUnloadsFirst)
{
    frmSample->Show();
    frmTool->Show(vbModeless, &*frmSample);
    // In Qt terms the owned form is a child of the owner's window, yet it remains a top-level
    // window of its own.
    EXPECT_EQ(frmTool->window()->parentWidget(), frmSample->window());
    EXPECT_TRUE(frmTool->window()->isWindow());

    events().clear();
    Unload(*frmSample);
    // The owner is asked first, with reason 1 for an unload by code. The owned form is then asked
    // with reason 5 and unloads, and the owner's own Form_Unload comes last.
    EXPECT_EQ(events(),
        (std::vector<std::string>{"frmSample.Form_QueryUnload:1", "frmTool.Form_QueryUnload:5", "frmTool.Form_Unload",
            "frmSample.Form_Unload"}));
    EXPECT_FALSE(IsFormLoaded(frmTool));
}

TEST_F(Lifecycle, QueryUnloadCanRefuseEveryCloseReason)
{
    frmSample->Show();
    frmSample->refuseUnload = true;

    frmSample->window()->close(); // the close box
    EXPECT_TRUE(IsFormLoaded(frmSample));
    EXPECT_TRUE(frmSample->Visible());
    // Unload reports the refusal through its result, so a caller can tell that the form is still
    // there.
    EXPECT_FALSE(Unload(*frmSample));
    EXPECT_FALSE(UnloadAllForms(vbAppWindows));
    // The log was not cleared, so it starts with the load. The close box gives reason 0, Unload
    // gives 1 and UnloadAllForms passes on vbAppWindows as 2; no Form_Unload appears because each
    // was refused.
    EXPECT_EQ(events(),
        (std::vector<std::string>{"frmSample.Form_Load", "frmSample.Form_QueryUnload:0", "frmSample.Form_QueryUnload:1",
            "frmSample.Form_QueryUnload:2"}));

    frmSample->refuseUnload = false;
    frmSample->window()->close();
    EXPECT_FALSE(IsFormLoaded(frmSample));
}

TEST_F(Lifecycle, ProgramEndsWhenTheLastFormUnloads)
{
    frmSample->Show();
    frmTool->Show();
    // frmTool goes at 10 ms and frmSample at 30 ms, so Run has to keep going after the first
    // unload and end after the second.
    QTimer::singleShot(10, [] { Unload(*frmTool); });
    QTimer::singleShot(30, [] { frmSample->window()->close(); });
    EXPECT_EQ(forms::Run(), 0);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_TRUE(Forms().empty());
}

TEST_F(Lifecycle, FormClosedWhileItsHandlerPumpsIsDeletedAfterTheHandler)
{
    SampleForm& form = *frmSample;
    form.Show();
    // The counter is static and carries on from earlier tests, so only differences from this value
    // count.
    int destroyedBefore = SampleForm::destroyed;
    // Still -1 at the end if the handler did not run through, which the check for 0 would catch.
    int destroyedInHandler = -1;
    std::string textAfterClose;
    form.onOK = [&] {
        // A zero timer waits for the event loop, so the close happens inside DoEvents below, with
        // this click handler still on the call stack.
        QTimer::singleShot(0, [&form] { form.window()->close(); });
        // The handler goes on pumping after the close, as a long job's progress loop does.
        for (int i = 0; i < 20; ++i)
            DoEvents();
        // The form is unloaded but must still be usable until the handler returns.
        form.txtName.Text("still here");
        textAfterClose = form.txtName.Text();
        destroyedInHandler = SampleForm::destroyed - destroyedBefore;
    };
    // The click is delivered synchronously: onOK, its pumping included, is over when this returns.
    QTest::mouseClick(form.cmdOK.widget(), Qt::LeftButton);

    EXPECT_FALSE(IsFormLoaded(&form));
    EXPECT_EQ(destroyedInHandler, 0);
    EXPECT_EQ(textAfterClose, "still here");
    // Gives the postponed deletion its turn. After this the reference form is dangling and must
    // not be used.
    DoEvents();
    EXPECT_EQ(SampleForm::destroyed - destroyedBefore, 1) << "deleted once no handler runs";
}

TEST_F(Lifecycle, ActivateAndDeactivateFollowTheProgramsOwnWindows)
{
    frmSample->Show();
    // The first form has to be active before the second is shown, or it would have no
    // Form_Deactivate to report.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmSample->window()));
    frmTool->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmTool->window()));
    auto& e = events();
    auto deactivated = std::find(e.begin(), e.end(), "frmSample.Form_Deactivate");
    auto activated = std::find(e.begin(), e.end(), "frmTool.Form_Activate");
    ASSERT_NE(deactivated, e.end());
    ASSERT_NE(activated, e.end());
    // Both iterators point into the same log, so the smaller one is the earlier event: the old
    // form is told before the new one.
    EXPECT_LT(deactivated, activated);
    EXPECT_EQ(ActiveForm(), frmTool.loaded());
}

TEST_F(Lifecycle, WindowPropertiesReachTheWindow)
{
    SampleForm& form = *frmSample;
    form.Caption("Custom WMS Servers");
    form.BorderStyle(vbFixedDialog);
    form.ShowInTaskbar(false);
    form.StartUpPosition(vbStartUpScreen);
    form.Show();
    EXPECT_EQ(form.window()->windowTitle(), "Custom WMS Servers");
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(form.window()->minimumSize(), form.window()->maximumSize()) << "a fixed border";
    EXPECT_FALSE(form.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring on whole pixels can round either way, hence the tolerance of 2.
    EXPECT_NEAR(form.window()->frameGeometry().center().x(), screen.center().x(), 2);

    form.WindowState(vbMinimized);
    EXPECT_EQ(form.WindowState(), vbMinimized);
    form.WindowState(vbNormal);
    EXPECT_EQ(form.WindowState(), vbNormal);

    ToolForm& tool = *frmTool;
    // Centring on the owner takes precedence over the position 0, 0 given to Move below; its size
    // of 1500 twips, or 100 pixels at 15 a pixel, is still used.
    tool.StartUpPosition(vbStartUpOwner);
    tool.Move(0, 0, 1500, 1500);
    tool.Show(vbModeless, &form);
    EXPECT_NEAR(tool.window()->frameGeometry().center().x(), form.window()->frameGeometry().center().x(), 2);
}

// An owned window stays above its owner whatever its border (X keeps only dialog and tool windows
// above the window they belong to), without the title-bar buttons it turned off.
TEST_F(Lifecycle, AnOwnedWindowOfEveryBorderStaysAboveItsOwnerWithoutTheButtonsItTurnedOff)
{
    SampleForm& owner = *frmSample;
    owner.Show();
    for (int border : {vbBSNone, vbFixedSingle, vbSizable, vbFixedDialog, vbFixedToolWindow, vbSizableToolWindow}) {
        SCOPED_TRACE("border " + std::to_string(border));
        // Unload at the end of each round makes this load a fresh form, so no border or button
        // setting carries over from the round before.
        ToolForm& owned = *frmTool;
        owned.BorderStyle(border);
        owned.MinButton(false);
        owned.MaxButton(false);
        owned.Show(vbModeless, &owner);
        const Qt::WindowFlags flags = owned.window()->windowFlags();
        // The window type shares the flags value with the button hints, so it is masked out before
        // comparing.
        const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
        EXPECT_TRUE(type == Qt::Dialog || type == Qt::Tool) << "a type X keeps above its owner: " << type.toInt();
        // Asserted because the next line goes through this handle, which a window has only once it
        // has been created for showing.
        ASSERT_NE(owned.window()->windowHandle(), nullptr);
        // The transient parent is how Qt tells the window system which window this one belongs to.
        EXPECT_EQ(owned.window()->windowHandle()->transientParent(), owner.window()->windowHandle());
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        Unload(owned);
    }
}

TEST_F(Lifecycle, AWindowKeptOffTheTaskbarIsAToolWindow)
{
    SampleForm& form = *frmSample;
    form.ShowInTaskbar(false);
    form.Show();
    // Compared for equality after masking: Qt::Tool includes the bit of Qt::Window, so a plain bit
    // test would also succeed for an ordinary window.
    EXPECT_EQ(form.window()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // Changed while the form is shown, so the new window type has to take effect without another
    // Show.
    form.ShowInTaskbar(true);
    EXPECT_EQ(form.window()->windowFlags() & Qt::WindowType_Mask, Qt::Window);
}

// A window left to the system's placement opens over the window in use (its owner, else the active
// one), never in the screen's corner; one the program moved before showing stays where it put it.
TEST_F(Lifecycle, ADialogOfDefaultPlacementOpensOverTheWindowInUse)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    SampleForm& main = *frmSample;
    // At 15 twips a pixel this puts the window at (200, 150) with a size of 600 by 500 pixels.
    main.Move(3000, 2250, 9000, 7500);
    main.Show();
    ASSERT_EQ(main.StartUpPosition(), vbStartUpWindowsDefault);
    const QRect over = main.window()->frameGeometry();
    // Makes sure the window in use is well away from the left edge, so that opening over it cannot
    // be mistaken for opening in the corner.
    ASSERT_GT(over.left(), screen.left() + 100);

    ToolForm& tool = *frmTool;
    // Sets the size through Width and Height, not Move, because a Move would count as the program
    // choosing the place.
    tool.Width(3000);
    tool.Height(2250);
    tool.Show(vbModeless);
    EXPECT_NEAR(tool.window()->frameGeometry().center().x(), over.center().x(), 2) << "over the active window";
    EXPECT_NEAR(tool.window()->frameGeometry().center().y(), over.center().y(), 2);
    // Unloading makes the next touch of frmTool a new form, with default placement again.
    Unload(tool);

    ToolForm& placed = *frmTool;
    placed.Move(150, 300, 3000, 2250);
    // Given an owner as well, to show that the earlier Move takes precedence over centring on it.
    // The tolerance of 15 twips is one pixel at 96 dpi.
    placed.Show(vbModeless, &main);
    EXPECT_NEAR(placed.Left(), 150, 15) << "where the program put it";
    EXPECT_NEAR(placed.Top(), 300, 15);
}

} // namespace
} // namespace forms_test
