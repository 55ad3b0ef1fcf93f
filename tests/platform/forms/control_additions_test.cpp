// What the windows' controls show beyond the basics: a masked password box, toolbar buttons of
// a set size, the graphical button's picture above its caption, italic, underlined and struck
// fonts on controls and on the canvas, text measured in the form's font, the list's top item
// and the hand and custom pointers.
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

// The strip must be a whole multiple of the button count: 230 / 10 gives 23 pixels per button, so
// ten buttons fill it with nothing left over.
constexpr int kStripPixels = 230;
constexpr int kToggleCount = 10;

// The controls are member initialisers, so they exist before the constructor body lays them out.
class AdditionsForm : public Form {
public:
    AdditionsForm() : Form("frmAdditions")
    {
        // Set before the controls are moved, so that their coordinates are pixels; the toolbar
        // test counts on tbrShow being kStripPixels wide in real pixels.
        ScaleMode(vbPixels);
        Move(0, 0, 9000, 7500);
        txtProxyPass.Move(10, 10, 120, 22);
        txtShown.Move(10, 40, 120, 22);
        tbrShow.Move(10, 70, kStripPixels, 22);
        cmdDay.Move(10, 100, 87, 67);
        cmdDay.Style(vbButtonGraphical);
        cmdDay.Caption("12");
        lblName.Move(150, 10, 200, 20);
        lblName.Caption("Morning ride");
        picText.Move(150, 40, 200, 60);
        picText.BackColor(RGB(255, 255, 255));
        picText.ForeColor(RGB(0, 0, 0));
        // The canvas tests read back what Print drew through Image(). Black on white keeps ink and
        // paper well apart for the threshold in rowsWithRuns.
        picText.AutoRedraw(true);
        // Keeps TextWidth in pixels, so its result can be compared with run lengths counted in the
        // image.
        picText.ScaleMode(vbPixels);
        lstDays.Move(150, 110, 120, 80);
    }
    TextBox txtProxyPass{this, "txtProxyPass"};
    TextBox txtShown{this, "txtShown"};
    Toolbar tbrShow{this, "tbrShow"};
    CommandButton cmdDay{this, "cmdDay"};
    Label lblName{this, "lblName"};
    PictureBox picText{this, "picText"};
    ListBox lstDays{this, "lstDays"};
};
inline DefaultInstance<AdditionsForm> frmAdditions;

using ControlAdditions = FormsTest;

void keepAdditionGrab(const QImage& image, const std::string& name)
{
    // Without the variable nothing is written, and a failed save is ignored, so the pictures never
    // affect a test's result. The directory must already exist, as QImage::save does not create
    // it.
    if (const char* dir = std::getenv("MW_SCREENSHOT_DIR"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name));
}

QPixmap solid(QColor colour, int size = 16)
{
    QPixmap picture(size, size);
    picture.fill(colour);
    return picture;
}

// The bounding box of the pixels of one colour (within a small tolerance).
QRect boundsOf(const QImage& image, QColor colour)
{
    // Starts as a null rectangle, which takes the shape of the first match when united with it.
    // With no match it stays empty, and callers test for that.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Each channel is compared on its own and may differ by at most 7, so a channel of 230
            // matches 223 to 237.
            QColor c(image.pixel(x, y));
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

// The bounding box of dark grey pixels (text in the button's black) inside an area.
QRect inkIn(const QImage& image, const QRect& area)
{
    QRect bounds;
    // QRect's bottom and right are the last rows and columns inside it, hence the inclusive loops.
    // Darkness alone would not do: pure blue has a qGray of 39, below 100, and only the saturation
    // limit keeps the blue picture from counting as caption.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor c(image.pixel(x, y)); qGray(c.rgb()) < 100 && c.saturation() < 60)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(ControlAdditions, APasswordBoxShowsMasksWhileCodeReadsTheText)
{
    AdditionsForm& form = *frmAdditions;
    form.Show();
    form.txtProxyPass.PasswordChar("*");
    form.txtProxyPass.Text("secret");
    EXPECT_EQ(form.txtProxyPass.Text(), "secret");
    EXPECT_EQ(form.txtProxyPass.PasswordChar(), "*");

    // The masked box looks exactly like a plain box holding six asterisks.
    form.txtShown.Text("******");
    // Whole images can be compared because both boxes are 120 by 22; the position on the form
    // plays no part in a grab.
    QImage masked = form.txtProxyPass.widget()->grab().toImage();
    QImage asterisks = form.txtShown.widget()->grab().toImage();
    keepAdditionGrab(masked, "password_box.png");
    EXPECT_EQ(masked, asterisks);
    form.txtShown.Text("secret");
    // Guards the comparison above: if grabs came out alike whatever the text, this would fail.
    EXPECT_NE(masked, form.txtShown.widget()->grab().toImage());

    form.txtProxyPass.PasswordChar("");
    EXPECT_EQ(form.txtProxyPass.widget()->grab().toImage(), form.txtShown.widget()->grab().toImage())
        << "an empty mask shows the text again";
}

TEST_F(ControlAdditions, TenToolbarButtonsOfASetSizeFitTheirStrip)
{
    AdditionsForm& form = *frmAdditions;
    Toolbar& bar = form.tbrShow;
    // The ten hues lie 36 degrees apart, from 0 to 324, so each picture can be found in the grab
    // by its colour alone.
    ImageList pictures;
    for (int i = 0; i < kToggleCount; ++i)
        pictures.Add(solid(QColor::fromHsv(i * 36, 255, 230)));
    bar.ImageList(&pictures);
    // Sizing reaches the buttons there are and those added after it.
    for (int i = 1; i < kToggleCount; ++i)
        bar.AddButton(0, "Toggle" + std::to_string(i), "", tbrCheck, i);
    // Nine buttons exist here and the tenth comes after the sizing, so both cases are covered. The
    // division is done in integers before the cast.
    bar.ButtonWidth(static_cast<float>(kStripPixels / kToggleCount));
    bar.ButtonHeight(22);
    bar.AddButton(0, "Toggle" + std::to_string(kToggleCount), "", tbrCheck, kToggleCount);
    form.Show();
    EXPECT_EQ(bar.ButtonWidth(), 23);

    QImage shown = bar.widget()->grab().toImage();
    keepAdditionGrab(shown, "toolbar_ten_toggles.png");
    for (int i = 1; i <= kToggleCount; ++i) {
        QWidget* button = bar.bar()->widgetForAction(bar.Buttons(i).action());
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << "button " << i;
        // Buttons must touch with no spacing: button 3 starts at 46, and button 10 covers 207 to
        // 229, the strip's last pixel.
        EXPECT_EQ(button->geometry(), QRect((i - 1) * 23, 0, 23, 22)) << "button " << i;
        // Buttons count from 1 and hues from 0, hence i - 1. A picture that was cropped or scaled
        // would not measure 16 by 16.
        QRect picture = boundsOf(shown, QColor::fromHsv((i - 1) * 36, 255, 230));
        EXPECT_EQ(picture.size(), QSize(16, 16)) << "the picture of button " << i << " is shown whole";
    }
    // This is the object name Qt gives a toolbar's overflow button. It may exist while hidden, so
    // either absence or invisibility passes.
    auto* chevron = bar.bar()->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(chevron == nullptr || !chevron->isVisible()) << "nothing hides behind a chevron";
}

TEST_F(ControlAdditions, AGraphicalButtonShowsItsPictureAboveItsCaption)
{
    AdditionsForm& form = *frmAdditions;
    form.Show();
    CommandButton& day = form.cmdDay;
    day.Picture(solid(QColor(0, 0, 255)));
    QImage shown = day.widget()->grab().toImage();
    keepAdditionGrab(shown, "graphical_button.png");
    QRect picture = boundsOf(shown, QColor(0, 0, 255));
    ASSERT_EQ(picture.size(), QSize(16, 16));
    // Left plus right is twice the centre, which avoids half pixels. In a button 87 wide the
    // target is 86, while a 16-pixel picture gives an odd sum, so a difference of 1 is the best
    // possible.
    EXPECT_LE(std::abs((picture.left() + picture.right()) - (shown.width() - 1)), 1) << "centred across";
    // The inset of 4 pixels on each side keeps the button's dark border out of the search.
    QRect caption = inkIn(shown, QRect(4, 4, shown.width() - 8, shown.height() - 8));
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_GT(caption.top(), picture.bottom()) << "the caption is below the picture";
    EXPECT_LE(std::abs((caption.left() + caption.right()) - (picture.left() + picture.right())), 3);

    // White is the pictures' transparent colour: the button's face shows through it.
    QPixmap framed = solid(QColor(0, 0, 255));
    QPainter paint(&framed);
    // White covers pixels 4 to 11 each way. The picture's centre falls on pixel 7, inside the
    // white, while its top left corner stays blue, so one grab checks both.
    paint.fillRect(4, 4, 8, 8, Qt::white);
    // Painting must be finished before the pixmap is handed on for use.
    paint.end();
    day.BackColor(RGB(0, 160, 0));
    day.Picture(framed);
    QColor centre(day.widget()->grab().toImage().pixel(picture.center()));
    EXPECT_EQ(centre, QColor(Qt::white)) << "no mask colour yet";
    day.MaskColor(RGB(255, 255, 255));
    QImage masked = day.widget()->grab().toImage();
    keepAdditionGrab(masked, "graphical_button_masked.png");
    centre = QColor(masked.pixel(picture.center()));
    EXPECT_NE(centre, QColor(Qt::white));
    // The margin of 40 asks for a clearly green face without demanding the exact BackColor.
    EXPECT_GT(centre.green(), centre.red() + 40) << "the green face";
    EXPECT_EQ(QColor(masked.pixel(picture.topLeft())), QColor(0, 0, 255)) << "the rest of the picture stays";

    day.Style(vbButtonStandard);
    EXPECT_TRUE(boundsOf(day.widget()->grab().toImage(), QColor(0, 0, 255)).isEmpty());
}

// Rows of the picture with a horizontal run of ink at least `length` long.
std::vector<int> rowsWithRuns(const QImage& image, int length)
{
    // Rows are gathered from top to bottom, so front() is the highest and back() the lowest.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            // A light pixel resets the run, so separate letter stems never add up to a line.
            run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= length)
            rows.push_back(y);
    }
    return rows;
}

TEST_F(ControlAdditions, ItalicUnderlinedAndStruckFontsOnControlsAndCanvas)
{
    AdditionsForm& form = *frmAdditions;
    form.Show();
    QImage upright = form.lblName.widget()->grab().toImage();
    form.lblName.FontUnderline(true);
    form.lblName.FontItalic(true);
    EXPECT_TRUE(form.lblName.FontUnderline());
    EXPECT_TRUE(form.lblName.FontItalic());
    EXPECT_TRUE(form.lblName.widget()->font().underline());
    EXPECT_NE(form.lblName.widget()->grab().toImage(), upright);
    form.lblName.FontUnderline(false);
    form.lblName.FontItalic(false);
    EXPECT_EQ(form.lblName.widget()->grab().toImage(), upright) << "and back";

    PictureBox& pic = form.picText;
    const std::string text = "Mmmmmmmmmm";
    const int width = static_cast<int>(pic.TextWidth(text));
    pic.Cls();
    pic.Print(text);
    // Nine tenths of the text's width is a length only a drawn line reaches, since the gaps
    // between the stems break up plain letters.
    EXPECT_TRUE(rowsWithRuns(pic.Image(), width * 9 / 10).empty()) << "plain text has no long line";

    QFontMetrics metrics(pic.widget()->font());
    struct Case {
        const char* what;
        std::function<void(bool)> set;
        int lowest, highest; // where the line may lie, in rows from the text's top
    };
    // With an ascent of 12 and a height of 15, an underline must lie in rows 12 to 15 and a strike
    // in rows 3 to 12.
    const Case cases[] = {
        {"underline", [&](bool on) { pic.FontUnderline(on); }, metrics.ascent(), metrics.height()},
        {"strikethru", [&](bool on) { pic.FontStrikethru(on); }, metrics.ascent() / 4, metrics.ascent()},
    };
    for (const Case& c : cases) {
        c.set(true);
        pic.Cls();
        pic.Print(text);
        std::vector<int> rows = rowsWithRuns(pic.Image(), width * 9 / 10);
        keepAdditionGrab(pic.Image(), std::string("canvas_") + c.what + ".png");
        ASSERT_FALSE(rows.empty()) << c.what;
        EXPECT_GE(rows.front(), c.lowest) << c.what;
        EXPECT_LE(rows.back(), c.highest) << c.what;
        // Turned off again so that the underline does not show up in the strikethrough's rows.
        c.set(false);
    }
    pic.FontItalic(true);
    pic.Cls();
    pic.Print(text);
    QImage italic = pic.Image();
    pic.FontItalic(false);
    pic.Cls();
    pic.Print(text);
    EXPECT_NE(italic, pic.Image());
}

TEST_F(ControlAdditions, TextIsMeasuredInTheFormsFontAsQtMeasuresIt)
{
    AdditionsForm& form = *frmAdditions;
    form.FontSize(14);
    form.FontBold(true);
    // The expected sizes come from a copy of the widget's font with size and weight set directly,
    // independent of the form's own measuring.
    QFont font = form.clientWidget()->font();
    font.setPointSizeF(14);
    font.setBold(true);
    QFontMetrics metrics(font);
    const std::string caption = "Tuesday 12.4 mi";
    const double twipsPerPixel = Screen.TwipsPerPixelX();
    struct Case {
        int scaleMode;
        double perPixel;
    };
    // The same text is measured in both units: at 15 twips per pixel, 100 pixels must read as
    // 1500.
    for (Case c : {Case{vbPixels, 1.0}, Case{vbTwips, twipsPerPixel}}) {
        form.ScaleMode(c.scaleMode);
        EXPECT_FLOAT_EQ(
            form.TextWidth(caption), metrics.horizontalAdvance(QString::fromStdString(caption)) * c.perPixel);
        EXPECT_FLOAT_EQ(form.TextHeight(caption), metrics.height() * c.perPixel);
        EXPECT_FLOAT_EQ(form.TextHeight("one\ntwo"), 2 * metrics.height() * c.perPixel);
    }
    EXPECT_EQ(form.lblName.widget()->font().pointSizeF(), form.clientWidget()->font().pointSizeF())
        << "the form's font is its own: the controls keep theirs";
    form.FontBold(false);
    // The loop left the form in twips, hence the factor. The metrics are still bold, so the
    // regular text must come out narrower.
    EXPECT_LT(form.TextWidth(caption), metrics.horizontalAdvance(QString::fromStdString(caption)) * twipsPerPixel);
}

TEST_F(ControlAdditions, TopIndexScrollsTheList)
{
    AdditionsForm& form = *frmAdditions;
    ListBox& list = form.lstDays;
    // A hundred items are far more than an 80-pixel list can show, so item 40 can really reach the
    // top.
    for (int i = 0; i < 100; ++i)
        list.AddItem("Day " + std::to_string(i));
    form.Show();
    EXPECT_EQ(list.TopIndex(), 0);
    list.TopIndex(40);
    EXPECT_EQ(list.TopIndex(), 40);
    EXPECT_EQ(list.ListIndex(), -1) << "scrolling selects nothing";
    list.TopIndex(99);
    EXPECT_LT(list.TopIndex(), 99) << "the last items stay at the bottom";
    auto* widget = static_cast<QListWidget*>(list.widget());
    // Checks that the request did scroll to the end, as a TopIndex below 99 would also hold for a
    // list that had not moved that far.
    EXPECT_TRUE(widget->viewport()->rect().intersects(widget->visualItemRect(widget->item(99))));
    // These are the nearest values outside the valid range of 0 to 99.
    for (int outside : {-1, 100})
        EXPECT_EQ(RaisedErrorNumber([&] { list.TopIndex(outside); }), vbErrInvalidProperty) << outside;
}

TEST_F(ControlAdditions, TheHandAndACustomPointer)
{
    AdditionsForm& form = *frmAdditions;
    form.lblName.MousePointer(vbHand);
    EXPECT_EQ(form.lblName.widget()->cursor().shape(), Qt::PointingHandCursor);

    PictureBox& pic = form.picText;
    pic.MousePointer(vbCustom);
    EXPECT_EQ(pic.widget()->cursor().shape(), Qt::ArrowCursor) << "no icon yet";
    QPixmap icon = solid(Qt::magenta, 32);
    // The pointer is already custom here, so setting the icon must change the cursor at once. The
    // expected hot spot (16, 16) is the middle of the 32-pixel icon.
    pic.MouseIcon(icon);
    EXPECT_EQ(pic.widget()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(pic.widget()->cursor().pixmap().toImage(), icon.toImage());
    EXPECT_EQ(pic.widget()->cursor().hotSpot(), QPoint(16, 16));
    pic.MousePointer(vbDefault);
    EXPECT_EQ(pic.widget()->cursor().shape(), Qt::ArrowCursor);
    // An arrow set explicitly would pass the shape check too; the cleared attribute shows that the
    // widget has no cursor of its own and takes its parent's again.
    EXPECT_FALSE(pic.widget()->testAttribute(Qt::WA_SetCursor));
}

} // namespace
} // namespace forms_test
