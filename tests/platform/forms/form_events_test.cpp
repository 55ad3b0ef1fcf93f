// The window events of a form: Resize, Paint, MouseMove in scale units, and dropped files.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

// Stands in for a drawing window and records what its handlers are given instead of acting on it:
// two counters, the moves as text, the button of the latest move and the latest list of files. The
// handlers run from the form's event handling, so a test shows or changes the window, lets events
// through, and then reads these fields.
class frmCanvasForm : public Form {
public:
    frmCanvasForm() : Form("frmCanvas") { }
    int resized = 0;
    int painted = 0;
    std::vector<std::string> moves; // "Shift:X:Y"
    // Stays -1 until the first MouseMove is reported; each later move overwrites it.
    int lastButton = -1;
    std::vector<std::string> dropped;

protected:
    void Form_Resize() override { ++resized; }
    void Form_Paint() override { ++painted; }
    void Form_MouseMove(int Button, int Shift, float X, float Y) override
    {
        lastButton = Button;
        // The casts drop fractions of a unit, so a test can compare whole strings such as
        // "0:150:300".
        moves.push_back(std::to_string(Shift) + ":" + std::to_string(static_cast<int>(X)) + ":" +
            std::to_string(static_cast<int>(Y)));
    }
    void Form_OLEDragDrop(const std::vector<std::string>& files) override { dropped = files; }
};

DefaultInstance<frmCanvasForm> frmCanvas;

using FormEvents = FormsTest;

TEST_F(FormEvents, ResizeAndPaintFollowTheWindow)
{
    frmCanvasForm& form = *frmCanvas;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    pumpFor(20);
    // A lower bound, because the number of sizes and paints a window goes through while it opens
    // is not fixed.
    EXPECT_GE(form.resized, 1);
    EXPECT_GE(form.painted, 1);
    int resizedBefore = form.resized;
    // 1500 twips are 100 pixels at 15 twips a pixel, so the size in whole pixels is sure to
    // change.
    form.Width(form.Width() + 1500);
    pumpFor(20);
    EXPECT_GT(form.resized, resizedBefore);
    int paintedBefore = form.painted;
    form.Refresh();
    // Nothing pumps between Refresh and this check, so the paint has to happen inside the call.
    EXPECT_GT(form.painted, paintedBefore);
}

// A form loaded but not shown yet is told of a new size at once, as its own code sets it while
// it loads, and lays its controls out at that size; showing it later changes nothing.
TEST_F(FormEvents, AResizeBeforeTheFirstShowingIsReportedAtOnce)
{
    frmCanvasForm& form = *frmCanvas;
    ASSERT_FALSE(form.window()->isVisible());
    // Loading the form may already have counted a resize, so the checks below use the difference.
    const int before = form.resized;
    form.Move(form.Left(), form.Top(), 9000, 7000);
    EXPECT_EQ(form.resized, before + 1) << "reported while hidden";
    // Taken while the form is still hidden, to compare with the width after Show.
    const int width = form.clientWidget()->width();
    form.Move(form.Left(), form.Top(), 9000, 7000);
    EXPECT_EQ(form.resized, before + 1) << "the same size again is no resize";
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    pumpFor(20);
    EXPECT_EQ(form.clientWidget()->width(), width);
}

TEST_F(FormEvents, MouseMoveReportsScaleUnits)
{
    frmCanvasForm& form = *frmCanvas;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    QTest::mouseMove(form.clientWidget(), QPoint(10, 20));
    ASSERT_FALSE(form.moves.empty());
    // Pixel (10, 20) at 15 twips a pixel gives 150 and 300; the leading 0 means no Shift key.
    EXPECT_EQ(form.moves.back(), "0:150:300");
    // In pixel mode the same kind of move comes through unscaled, so (12, 21) stays 12 and 21.
    form.ScaleMode(vbPixels);
    QTest::mouseMove(form.clientWidget(), QPoint(12, 21));
    EXPECT_EQ(form.moves.back(), "0:12:21");
    QTest::mousePress(form.clientWidget(), Qt::RightButton, Qt::ShiftModifier, QPoint(12, 21));
    QTest::mouseMove(form.clientWidget(), QPoint(14, 22));
    QTest::mouseRelease(form.clientWidget(), Qt::RightButton, Qt::ShiftModifier, QPoint(14, 22));
    // Button is a set of bits, so the right button's bit is masked out before comparing.
    EXPECT_EQ(form.lastButton & vbRightButton, vbRightButton);
}

TEST_F(FormEvents, DroppedFilesArriveAsPaths)
{
    frmCanvasForm& form = *frmCanvas;
    form.OLEDropMode(true);
    form.Show();
    QMimeData data;
    // The space in the first name shows that the handler gets a plain local path and not a URL
    // with "%20". Both events keep a pointer to this data, so it has to outlive them.
    data.setUrls({QUrl::fromLocalFile("/tracks/ride one.gpx"), QUrl::fromLocalFile("/tracks/run.tcx")});
    // A drag source drops only where the enter was accepted, so acceptance is checked before the
    // drop is sent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.window(), &drop);
    EXPECT_EQ(form.dropped, (std::vector<std::string>{"/tracks/ride one.gpx", "/tracks/run.tcx"}));
}

} // namespace
} // namespace forms_test
