// A picture box hears the mouse move over it with no button held, as a chart's cursor follows
// the pointer, also over the controls it holds; and the form under it does not hear them too.
#include <QMouseEvent>
#include <QTest>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

class TrackedCanvasForm : public Form {
public:
    int formMoves = 0;
    TrackedCanvasForm() : Form("frmTrackedCanvas")
    {
        ScaleMode(vbPixels);
        Move(0, 0, 6000, 4500);
        picChart.Move(10, 10, 200, 100);
        picChart.ScaleMode(vbPixels);
    }
    PictureBox picChart{this, "picChart"};

protected:
    void Form_MouseMove(int, int, float, float) override { ++formMoves; }
};
inline DefaultInstance<TrackedCanvasForm> frmTrackedCanvas;

using CanvasMouseTracking = FormsTest;

TEST_F(CanvasMouseTracking, MovesWithoutAButtonReachTheBox)
{
    std::vector<std::pair<int, float>> moves;
    frmTrackedCanvas->picChart.MouseMove = [&](int button, int, float x, float) { moves.emplace_back(button, x); };
    frmTrackedCanvas->Show();
    QWidget* surface = frmTrackedCanvas->picChart.widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surface->window()));
    // Through the application, which passes a move with no button only to a widget that tracks
    // the mouse: the box's inner area, which holds its controls, hands it on to the box.
    for (QPoint at : {QPoint(30, 20), QPoint(60, 25)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(frmTrackedCanvas->picChart.containerWidget(), &move);
    }
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(frmTrackedCanvas->formMoves, 0);
    EXPECT_EQ(moves.back().first, 0);
    EXPECT_FLOAT_EQ(moves.back().second, 60);
    Unload(*frmTrackedCanvas);
}

} // namespace
} // namespace forms_test
