// Picture boxes and frames as containers: controls inside a box measure in the box's scale
// from its inner corner and move, hide and disable with it; a fixed single border moves that
// corner; a borderless frame shows nothing of itself; Cls starts again from the box's Picture.
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <cstdlib>
#include <set>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

// Checks containers by comparing what the forms properties report with where the widgets really
// sit and with the pixels of grabbed images. One form holds a box measured in twips with controls
// in it, a box measured in pixels with a label, and two frames; the tests move, hide, disable,
// border or draw on these. Expected positions are worked out in pixels from the container's corner
// plus the control's own place. Handlers write to the shared event log, which shows what a click
// raised and in which coordinates.
constexpr uint32_t kPageColor = 0x00C0FFFF; // light yellow, 0x00BBGGRR

// The form under test. Each container is declared before its controls, because a control takes its
// container's address on construction and must be destroyed before it.
class PagesForm : public Form {
public:
    PagesForm() : Form("frmPages")
    {
        Move(0, 0, 9000, 6000);
        picPage.ScaleMode(vbTwips);
        picPage.BackColor(kPageColor);
        picPage.Move(600, 300, 4500, 3000);
        txtIn.Move(150, 150, 1500, 300);
        cmdGo.Move(150, 600, 1200, 375);
        cmdGo.Caption("Go");
        cmdGo.Click = [] { note("cmdGo_Click"); };
        picPage.MouseDown = [](int Button, int, float X, float Y) {
            // Coordinates are rounded to whole numbers so that the log can be compared as text:
            // button 1 at 1500, 750 becomes "picPage_MouseDown:1:1500:750".
            note("picPage_MouseDown:" + std::to_string(Button) + ":" + std::to_string(std::lround(X)) + ":" +
                std::to_string(std::lround(Y)));
        };
        picPixels.Move(6000, 300, 1500, 1500);
        // Set before the label is placed, so that its 10 and 20 are read as pixels. In twips, at
        // 15 to the pixel, 10 would be less than one pixel.
        picPixels.ScaleMode(vbPixels);
        lblPixels.Move(10, 20, 40, 15);
        fraPlain.Move(600, 3600, 3000, 1500);
        fraPlain.Caption("Shown caption");
        fraBare.Move(4200, 3600, 3000, 1500);
        fraBare.Caption("Hidden caption");
        fraBare.BorderStyle(vbBSNone);
    }
    PictureBox picPage{this, "picPage"};
    TextBox txtIn{&picPage, "txtIn"};
    CommandButton cmdGo{&picPage, "cmdGo"};
    PictureBox picPixels{this, "picPixels"};
    Label lblPixels{&picPixels, "lblPixels"};
    Frame fraPlain{this, "fraPlain"};
    Frame fraBare{this, "fraBare"};
};
inline DefaultInstance<PagesForm> frmPages;

using PictureContainer = FormsTest;

// Rounds to the nearest pixel: at 15 twips to the pixel, 150 gives 10 and 375 gives 25.
int pixelsOf(float twips) { return static_cast<int>(std::lround(twips / Screen.TwipsPerPixelX())); }

// Where a control's corner sits in the form's inner area, in pixels.
QPoint onForm(const Control& control, const Form& form)
{
    return control.widget()->mapTo(form.clientWidget(), QPoint(0, 0));
}

void keepContainerGrab(const QImage& image, const std::string& name)
{
    // Images are kept only when the variable names a directory; a normal run writes nothing.
    if (const char* dir = std::getenv("MW_SCREENSHOT_DIR"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name));
}

TEST_F(PictureContainer, ControlsSitInTheBoxInItsScaleAndMoveWithIt)
{
    PagesForm& form = *frmPages;
    form.Show();
    EXPECT_EQ(form.txtIn.Container(), &form.picPage);
    EXPECT_EQ(form.txtIn.Left(), 150) << "measured in the box's twips, not the form's";
    EXPECT_EQ(form.lblPixels.Left(), 10) << "a box in pixels places its controls in pixels";
    // Two scales meet here: the box's corner is in the form's twips, the label's offset already in
    // pixels. At 15 twips to the pixel this is (400 + 10, 20 + 20), so (410, 40).
    EXPECT_EQ(onForm(form.lblPixels, form), QPoint(pixelsOf(6000) + 10, pixelsOf(300) + 20));

    // Kept from before the move, because the check for leftovers below needs the old place.
    QPoint box = onForm(form.picPage, form);
    EXPECT_EQ(onForm(form.txtIn, form), box + QPoint(pixelsOf(150), pixelsOf(150)));
    EXPECT_EQ(onForm(form.cmdGo, form), box + QPoint(pixelsOf(150), pixelsOf(600)));

    form.picPage.Move(2250, 1500);
    QPoint moved = onForm(form.picPage, form);
    EXPECT_EQ(moved, QPoint(pixelsOf(2250), pixelsOf(1500)));
    EXPECT_EQ(onForm(form.txtIn, form), moved + QPoint(pixelsOf(150), pixelsOf(150)));
    EXPECT_EQ(onForm(form.cmdGo, form), moved + QPoint(pixelsOf(150), pixelsOf(600)));
    EXPECT_EQ(form.txtIn.Left(), 150) << "the text box keeps its place in the box";

    // The grab shows the text box's white field and the button where the box now holds them.
    form.txtIn.Text("inside");
    QImage shown = form.clientWidget()->grab().toImage();
    keepContainerGrab(shown, "picture_container.png");
    // Six pixels inside the field's right edge and halfway down, away from the border and from the
    // short text at the left.
    QPoint field = moved + QPoint(pixelsOf(150) + pixelsOf(1500) - 6, pixelsOf(150) + pixelsOf(300) / 2);
    EXPECT_EQ(QColor(shown.pixel(field)), form.txtIn.widget()->palette().color(QPalette::Base));
    // A spot of bare page: the button ends at 1350 twips across and 975 down, so 3000, 2000 is
    // clear of both controls.
    QPoint page = moved + QPoint(pixelsOf(3000), pixelsOf(2000));
    EXPECT_EQ(FromQColor(QColor(shown.pixel(page))), kPageColor);
    // Just inside the text box's old place. At 15 twips to the pixel this is (54, 34), while the
    // moved box only starts at (150, 100), so the form's own background must show.
    QPoint before = box + QPoint(pixelsOf(150) + 4, pixelsOf(150) + 4);
    EXPECT_NE(QColor(shown.pixel(before)), form.txtIn.widget()->palette().color(QPalette::Base))
        << "nothing is left where the box was";

    QTest::mouseClick(form.cmdGo.widget(), Qt::LeftButton);
    // Sent to the box itself, at a point beside the button and below the text box. At 15 twips to
    // the pixel, (100, 50) is reported as 1500, 750.
    QTest::mousePress(form.picPage.widget(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(form.picPage.widget(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(events(), (std::vector<std::string>{"cmdGo_Click", "picPage_MouseDown:1:1500:750"}))
        << "the box reports the mouse in its own twips";
}

TEST_F(PictureContainer, HidingOrDisablingTheBoxTakesItsControlsAlong)
{
    PagesForm& form = *frmPages;
    form.Show();
    ASSERT_TRUE(form.txtIn.widget()->isVisible());
    // How one page of a tabbed dialog is put away and brought back.
    form.picPage.Visible(false);
    EXPECT_FALSE(form.txtIn.widget()->isVisible());
    // The widget's isVisible() depends on its parents too, while Visible() gives only the
    // control's own setting. That is why the control comes back by itself when the box does.
    EXPECT_TRUE(form.txtIn.Visible()) << "the control's own setting is kept";
    form.picPage.Visible(true);
    form.picPage.Enabled(false);
    EXPECT_TRUE(form.txtIn.widget()->isVisible());
    EXPECT_FALSE(form.cmdGo.widget()->isEnabled());
    QTest::mouseClick(form.cmdGo.widget(), Qt::LeftButton);
    EXPECT_TRUE(events().empty());
    form.picPage.Enabled(true);
    EXPECT_TRUE(form.cmdGo.widget()->isEnabled());
}

TEST_F(PictureContainer, AFixedSingleBorderMovesTheInnerCorner)
{
    PagesForm& form = *frmPages;
    form.Show();
    PictureBox& pic = form.picPixels;
    pic.BackColor(RGB(255, 255, 255));
    // Read before the border is set, to compare with afterwards. The box measures in pixels, so
    // the difference of 4 is in pixels too.
    const float innerWidth = pic.ScaleWidth();
    pic.BorderStyle(vbFixedSingle);
    EXPECT_EQ(pic.BorderStyle(), vbFixedSingle);
    EXPECT_EQ(pic.ScaleWidth(), innerWidth - 4) << "two pixels of border on each side";
    // The label's own position is unchanged; the corner it counts from has moved by 2, which puts
    // it at (12, 22) from the box's outer corner.
    EXPECT_EQ(onForm(form.lblPixels, form), onForm(pic, form) + QPoint(2 + 10, 2 + 20));

    // With AutoRedraw on, what is drawn is kept and appears in the grab, although it was drawn
    // outside a paint.
    pic.AutoRedraw(true);
    pic.Cls();
    pic.PSet(0, 0, RGB(255, 0, 0));
    QImage shown = pic.widget()->grab().toImage();
    keepContainerGrab(shown, "picture_border.png");
    // Point (0, 0) of the drawing area is pixel (2, 2) of the whole widget, behind two pixels of
    // border.
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(255, 0, 0)) << "drawing starts inside the border";
    // A sunken edge: shadow above and to the left, light below and to the right.
    for (QPoint edge : {QPoint(0, 0), QPoint(1, 1), QPoint(0, shown.height() / 2), QPoint(shown.width() / 2, 1)})
        EXPECT_LT(qGray(shown.pixel(edge)), 200) << "the border at " << edge.x() << "," << edge.y();
    EXPECT_EQ(RaisedErrorNumber([&] { pic.BorderStyle(2); }), vbErrInvalidProperty);

    pic.MouseDown = [](int, int, float X, float Y) {
        note("picPixels_MouseDown:" + std::to_string(std::lround(X)) + ":" + std::to_string(std::lround(Y)));
    };
    // The press is given from the outer corner but reported from the inner one: 7 - 2 = 5 and 9 -
    // 2 = 7.
    QTest::mousePress(pic.widget(), Qt::LeftButton, {}, QPoint(7, 9));
    QTest::mouseRelease(pic.widget(), Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(events(), (std::vector<std::string>{"picPixels_MouseDown:5:7"}));
}

// The colours of an image.
std::set<QRgb> coloursOf(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

TEST_F(PictureContainer, ABorderlessFrameShowsNeitherBorderNorCaption)
{
    PagesForm& form = *frmPages;
    form.Show();
    EXPECT_EQ(form.fraPlain.BorderStyle(), vbFixedSingle);
    EXPECT_EQ(form.fraBare.BorderStyle(), vbBSNone);
    EXPECT_EQ(form.fraBare.Caption(), "Hidden caption") << "the caption is kept, only not shown";
    QImage plain = form.fraPlain.widget()->grab().toImage();
    QImage bare = form.fraBare.widget()->grab().toImage();
    keepContainerGrab(form.clientWidget()->grab().toImage(), "frames.png");
    // Counting colours avoids depending on the style's exact look: a plain background has one
    // colour, a border and lettering add more.
    EXPECT_GT(coloursOf(plain).size(), 2u) << "border and caption";
    EXPECT_EQ(coloursOf(bare).size(), 1u) << "only the background";
    form.fraBare.BorderStyle(vbFixedSingle);
    EXPECT_GT(coloursOf(form.fraBare.widget()->grab().toImage()).size(), 2u);
}

TEST_F(PictureContainer, ClsKeepsTheBoxPicture)
{
    PagesForm& form = *frmPages;
    form.Show();
    PictureBox& pic = form.picPixels;
    pic.BackColor(RGB(255, 255, 255));
    // Smaller than the box on purpose: (5, 5) lies on the picture and (40, 5) beside it, and the
    // line drawn below crosses both.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    pic.AutoRedraw(true);
    pic.Picture(picture);
    pic.Line(0, 5, 60, 5, RGB(0, 0, 255));
    EXPECT_EQ(pic.Point(5, 5), RGB(0, 0, 255));
    pic.Cls();
    EXPECT_EQ(pic.Point(5, 5), RGB(255, 0, 0)) << "the picture is there again";
    EXPECT_EQ(pic.Point(40, 5), RGB(255, 255, 255)) << "the line is gone";
    // Cls also puts the drawing position back to the start; the line had moved it.
    EXPECT_EQ(pic.CurrentX(), 0);

    // Without AutoRedraw every paint starts from the picture too.
    pic.AutoRedraw(false);
    // Without AutoRedraw the drawing is done anew in each paint, and grabbing the widget causes
    // one. The old blue line must not come back, so (40, 5) is white.
    pic.Paint = [&] { pic.PSet(30, 2, RGB(0, 128, 0)); };
    QImage shown = pic.widget()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(30, 2)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shown.pixel(40, 5)), QColor(255, 255, 255));

    // An empty image takes the picture away. Cls then fills the kept drawing again, now with the
    // back colour alone.
    pic.Picture(QImage());
    pic.AutoRedraw(true);
    pic.Cls();
    EXPECT_EQ(pic.Point(5, 5), RGB(255, 255, 255)) << "no picture, only the back colour";
}

} // namespace
} // namespace forms_test
