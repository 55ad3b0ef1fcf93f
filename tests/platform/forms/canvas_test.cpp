// The picture box canvas: exact pixels of points, lines and boxes in each draw mode, text
// extents, the persistent picture against drawing at each paint, mouse events in pixels, and
// saving the picture.
#include <QImageReader>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace forms_test {
namespace {

using namespace forms;

// The form shared by the tests here: a white box of 200 by 100 pixels with black as its drawing
// colour. Both scales are in pixels, so a coordinate in a test is also the position of a pixel in
// the image.
class ChartCanvasForm : public Form {
public:
    ChartCanvasForm() : Form("frmChartCanvas")
    {
        // Set before the box is placed, because the box's position and size are read in the form's
        // scale.
        ScaleMode(vbPixels);
        Move(0, 0, 6000, 4500);
        picChart.Move(10, 10, 200, 100);
        picChart.ScaleMode(vbPixels);
        picChart.BackColor(RGB(255, 255, 255));
        picChart.ForeColor(RGB(0, 0, 0));
    }
    // Although declared below the constructor, the box is built before the constructor body runs,
    // so the body can already use it.
    PictureBox picChart{this, "picChart"};
};
inline DefaultInstance<ChartCanvasForm> frmChartCanvas;

using Canvas = FormsTest;

// The pixels that differ from the back colour.
std::vector<std::pair<int, int>> inkedPixels(const QImage& image, QRgb background)
{
    // The masks drop the alpha byte, so only red, green and blue decide whether a pixel counts as
    // ink. The scan goes row by row, but the expected lists are ordered by x and then y, hence the
    // sort before returning.
    std::vector<std::pair<int, int>> inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu))
                inked.emplace_back(x, y);
    std::sort(inked.begin(), inked.end());
    return inked;
}

TEST_F(Canvas, LinesAndBoxesHaveTheirExactPixels)
{
    PictureBox& pic = frmChartCanvas->picChart;
    pic.AutoRedraw(true);
    ASSERT_EQ(pic.ScaleWidth(), 200);
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<std::pair<int, int>> pixels;
    };
    // Lines leave out their end point and boxes include both corners: the line from x 3 to 8 inks
    // 3 to 7, while the box from (1,1) to (3,2) inks all six of its pixels. The upward line from y
    // 4 to 1 inks 4, 3 and 2, listed here in sorted order.
    const Case cases[] = {
        {"a horizontal line stops before its end", [&] { pic.Line(3, 5, 8, 5); },
            {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"a vertical line upwards", [&] { pic.Line(2, 4, 2, 1); }, {{2, 2}, {2, 3}, {2, 4}}},
        {"a diagonal", [&] { pic.Line(0, 0, 3, 3); }, {{0, 0}, {1, 1}, {2, 2}}},
        {"a point", [&] { pic.PSet(9, 9); }, {{9, 9}}},
        {"a box has both corners", [&] { pic.Line(1, 1, 3, 2, kForeColor, true); },
            {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}},
        {"a wide point",
            [&] {
                // A width of 3 centred on 5 covers 4 to 6 in both directions. The width stays with
                // the box, so it goes back to 1 before anything else is drawn.
                pic.DrawWidth(3);
                pic.PSet(5, 5);
                pic.DrawWidth(1);
            },
            {{4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}}},
    };
    for (const Case& c : cases) {
        pic.Cls();
        c.draw();
        EXPECT_EQ(inkedPixels(pic.Image(), qRgb(255, 255, 255)), c.pixels) << c.what;
    }
    pic.Cls();
    pic.Line(0, 0, 4, 0, RGB(255, 0, 0));
    EXPECT_EQ(pic.Point(2, 0), RGB(255, 0, 0)) << "an explicit colour, read back as 0x00BBGGRR";
    // The current position moves to the line's end, x 4, although that pixel itself is not drawn.
    EXPECT_EQ(pic.CurrentX(), 4);
}

TEST_F(Canvas, XorAndInvertDrawingsRepeatedLeaveThePictureAsItWas)
{
    PictureBox& pic = frmChartCanvas->picChart;
    pic.AutoRedraw(true);
    pic.Cls();
    // Two filled areas, so that the cross below runs over more than one colour: its vertical line
    // at x 40 passes from the blue ground through the red box.
    pic.Line(0, 0, 199, 99, RGB(30, 140, 200), true, true);
    pic.Line(20, 20, 60, 70, RGB(250, 10, 10), true, true);
    // A deep copy, which later drawing on the canvas cannot change.
    const QImage before = pic.Image().copy();
    // The two lines meet at (40,50), so one cross changes that pixel twice; after the second cross
    // it has been changed four times and is still back at its first colour.
    auto cross = [&] {
        pic.Line(40, 10, 40, 90, RGB(0, 255, 255));
        pic.Line(5, 50, 120, 50, RGB(0, 255, 255));
    };
    for (int mode : {vbXorPen, vbInvert}) {
        pic.DrawMode(mode);
        // The invert round uses a wide pen, so erasing is also checked where a line covers more
        // than one pixel across.
        pic.DrawWidth(mode == vbXorPen ? 1 : 3);
        cross();
        EXPECT_NE(pic.Image(), before) << "mode " << mode << " drew something";
        cross();
        EXPECT_EQ(pic.Image(), before) << "mode " << mode << " erased it again";
    }
    pic.DrawMode(vbXorPen);
    pic.DrawWidth(1);
    pic.PSet(1, 1, RGB(255, 255, 255));
    // The pixel lies outside the red box, so it starts as (30,140,200); XOR with white turns that
    // into (225,115,55).
    EXPECT_EQ(pic.Point(1, 1), RGB(30, 140, 200) ^ RGB(255, 255, 255));
    try {
        pic.DrawMode(99);
        ADD_FAILURE() << "an unknown draw mode was taken";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), vbErrInvalidProperty);
    }
}

TEST_F(Canvas, TextIsMeasuredAndDrawnTransparentlyInTheBoxsFont)
{
    PictureBox& pic = frmChartCanvas->picChart;
    pic.AutoRedraw(true);
    pic.FontName("DejaVu Sans");
    pic.FontSize(9);
    pic.Cls();
    // Fills the whole box with blue, so that any pixel of another colour counts as ink from the
    // text.
    pic.Line(0, 0, 199, 99, RGB(0, 0, 255), true, true);
    float width = pic.TextWidth("12.5 km");
    float height = pic.TextHeight("12.5 km");
    EXPECT_GT(width, pic.TextWidth("12.5"));
    EXPECT_EQ(pic.TextWidth(""), 0);
    EXPECT_GT(height, 8);
    EXPECT_EQ(pic.TextHeight("a\nb"), 2 * height);

    pic.CurrentX(20);
    pic.CurrentY(30);
    pic.Print("12.5 km");
    // Print ends its line: the current position moves down by one text height.
    EXPECT_EQ(pic.CurrentY(), 30 + height);
    // Ink only inside the text's box, and the blue around the strokes stays (transparent).
    std::vector<std::pair<int, int>> inked = inkedPixels(pic.Image(), qRgb(0, 0, 255));
    // Stops here when nothing was drawn, since the loop below would then pass without checking a
    // pixel.
    ASSERT_FALSE(inked.empty());
    for (auto [x, y] : inked) {
        EXPECT_GE(x, 20);
        // The measured width can be fractional, so the right edge gets one pixel of slack: with a
        // width of 40, columns 20 to 60 pass.
        EXPECT_LT(x, 20 + width + 1);
        EXPECT_GE(y, 30);
        EXPECT_LT(y, 30 + height);
    }
    // An opaque text background would fill the whole rectangle, so ink on less than half of it
    // shows that the blue was left alone.
    EXPECT_LT(inked.size(), static_cast<size_t>(width * height / 2));
    testing_support::TempDir folder;
    ASSERT_TRUE(pic.SavePicture(folder.file("text.png")));
}

TEST_F(Canvas, WithoutAutoRedrawEachPaintStartsFromTheBackColour)
{
    ChartCanvasForm& form = *frmChartCanvas;
    PictureBox& pic = form.picChart;
    int paints = 0;
    pic.Paint = [&] {
        ++paints;
        pic.Line(0, 10, 200, 10);
    };
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    // Drawn while AutoRedraw is off and outside the Paint handler, so no stored picture keeps it.
    pic.PSet(50, 50);
    // Grabbing renders the widget anew, which runs the Paint handler again. The window system may
    // add paints of its own, so the count is only required to be above zero.
    QImage shown = pic.widget()->grab().toImage();
    EXPECT_GT(paints, 0);
    EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::black)) << "drawn by the Paint handler";
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::white)) << "a drawing outside Paint is gone at the next paint";

    // From here on drawings go into the stored picture, so the same kind of point outlives the
    // next grab.
    pic.AutoRedraw(true);
    pic.PSet(60, 60);
    shown = pic.widget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(60, 60), QColor(Qt::black)) << "the persistent picture keeps it";
}

TEST_F(Canvas, MouseEventsReportPixelsAndTheBoxKeepsTheMouse)
{
    ChartCanvasForm& form = *frmChartCanvas;
    PictureBox& pic = form.picChart;
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        // The closure copies the label pointer but refers to seen, so all three handlers write to
        // one list and the order of events can be compared.
        return [&seen, what](int Button, int Shift, float X, float Y) {
            seen.push_back(std::string(what) + ":" + std::to_string(Button) + ":" + std::to_string(Shift) + ":" +
                std::to_string(static_cast<int>(X)) + ":" + std::to_string(static_cast<int>(Y)));
        };
    };
    pic.MouseDown = note("down");
    pic.MouseMove = note("move");
    pic.MouseUp = note("up");
    pic.MousePointer(vbCrosshair);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    EXPECT_EQ(pic.widget()->cursor().shape(), Qt::CrossCursor);

    QTest::mousePress(pic.widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(12, 34));
    // A move changes no button, so the button is NoButton and the held left button goes into the
    // separate state. At x 250 the pointer is beyond the box, which is 200 wide.
    QMouseEvent drag(QEvent::MouseMove, QPointF(250, 40), pic.widget()->mapToGlobal(QPointF(250, 40)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pic.widget(), &drag);
    QTest::mouseRelease(pic.widget(), Qt::LeftButton, {}, QPoint(250, 40));
    // The fields are event, button, shift, x and y. Control gives shift 2 on the press; the other
    // two events carry no modifier, hence 0.
    EXPECT_EQ(seen, std::vector<std::string>({"down:1:2:12:34", "move:1:0:250:40", "up:1:0:250:40"}))
        << "positions in pixels, also outside the box while the button is held";
}

TEST_F(Canvas, SavedPicturesReadBackInTheirFormat)
{
    PictureBox& pic = frmChartCanvas->picChart;
    pic.AutoRedraw(true);
    pic.Cls();
    pic.Line(0, 0, 20, 0, RGB(0, 128, 0));
    testing_support::TempDir folder;
    for (const char* name : {"chart.png", "chart.bmp"}) {
        ASSERT_TRUE(pic.SavePicture(folder.file(name))) << name;
        QImageReader reader(QString::fromStdString(folder.file(name)));
        // Skips the six characters of "chart." and leaves "png" or "bmp", the name the reader
        // should report.
        EXPECT_EQ(reader.format(), QByteArray(name + 6)) << name;
        QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(200, 100));
        EXPECT_EQ(back.pixelColor(10, 0), QColor(0, 128, 0));
    }
}

} // namespace
} // namespace forms_test
