/*
 * Drawing calls turn unit coordinates into pixels and write them into surface_, an image that the
 * widget copies to the screen when it paints. PSet and Line collect a pixel list that plotSet
 * widens, strips of duplicates and hands to plot; Print goes through QPainter instead. fitSurface
 * first brings the image to the size of the inner area. Without AutoRedraw a paint resets the
 * image and fires Paint, whose handler draws through the same methods, while painting_ keeps those
 * from asking for another paint.
 */
#include "platform/forms/canvas.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <qdrawutil.h>

#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"

namespace forms {

class PictureBox::Surface : public QWidget {
public:
    // Qt skips erasing the background before a paint, as the image and the border panel cover the
    // widget between them.
    explicit Surface(PictureBox* box) : box_(box), inner_(new QWidget(this)) { setAttribute(Qt::WA_OpaquePaintEvent); }
    // After this the widget may outlive its box: paint and resize events find a null pointer and
    // leave it alone.
    void detach() { box_ = nullptr; }
    // Holds the controls inside the box; it paints nothing, so the picture shows around them.
    QWidget* inner() const { return inner_; }
    void placeInner(int border) { inner_->setGeometry(rect().adjusted(border, border, -border, -border)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (box_)
            box_->onPaint();
        QPainter p(this);
        // Tested again because the Paint handler has run since the first test and may have led to
        // detach.
        if (!box_)
            return;
        int border = box_->borderPixels();
        p.drawImage(border, border, box_->Image());
        if (border > 0)
            qDrawWinPanel(&p, rect(), palette(), true);
    }
    // The box's own mouse events stay with it; its form does not hear them as well.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void resizeEvent(QResizeEvent*) override
    {
        if (!box_)
            return;
        placeInner(box_->borderPixels());
        QSize inner = box_->innerSize();
        box_->onResized(inner.width(), inner.height());
    }

private:
    PictureBox* box_;
    QWidget* inner_;
};

namespace {

// A fixed single border: the sunken edge of two pixels.
constexpr int kFixedSingleBorderPixels = 2;

// The pixels of a line from (x0, y0) up to, not including, (x1, y1).
void rasteriseCanvasLine(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>>& out)
{
    // Bresenham's method: err holds the balance between the two axes, and one pass may step in x,
    // in y or in both. From (0, 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0)
    // and (2, 1). Equal end points give no pixel.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        out.emplace_back(x0, y0);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace

PictureBox::PictureBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new Surface(this))
{
    surface()->placeInner(0);
    // MouseMove comes with no button held too, as a chart's cursor needs it.
    surface()->setMouseTracking(true);
    // Tracking is set per widget, and the inner one lies over the surface and meets the pointer
    // first.
    surface()->inner()->setMouseTracking(true);
    QSize inner = innerSize();
    // At least one pixel each way, since an image of size zero would be null and have no rows to
    // draw on.
    surface_ = QImage(std::max(1, inner.width()), std::max(1, inner.height()), QImage::Format_RGB32);
    surface_.fill(ToQColor(BackColor()));
}

PictureBox::Surface* PictureBox::surface() const { return static_cast<Surface*>(widget()); }
QWidget* PictureBox::containerWidget() { return surface()->inner(); }

// The horizontal ratio serves both axes. unitsPerPixel times twipsPerUnit gives the twips of one
// pixel in either mode.
double PictureBox::unitsPerPixel() const { return scaleMode_ == vbTwips ? Screen.TwipsPerPixelX() : 1.0; }
double PictureBox::twipsPerUnit() const { return scaleMode_ == vbTwips ? 1.0 : Screen.TwipsPerPixelX(); }
// Rounds to the nearest pixel: at 15 twips per pixel, 22 twips give pixel 1 and 23 give pixel 2.
int PictureBox::pixelOf(float units) const { return static_cast<int>(std::lround(units / unitsPerPixel())); }

// CurrentX and CurrentY keep their numbers, so they mean another place afterwards: 30 is pixel 2
// at 15 twips per pixel, but pixel 30 in pixels.
void PictureBox::ScaleMode(int mode) { scaleMode_ = mode == vbPixels ? vbPixels : vbTwips; }

int PictureBox::borderPixels() const { return borderStyle_ == vbFixedSingle ? kFixedSingleBorderPixels : 0; }

// Can be negative when the widget is narrower than its borders: 3 pixels less 4 give -1.
// fitSurface and onResized both turn such sizes away.
QSize PictureBox::innerSize() const
{
    int border = borderPixels();
    return widget()->size() - QSize(2 * border, 2 * border);
}

void PictureBox::BorderStyle(int style)
{
    if (style != vbBSNone && style != vbFixedSingle)
        Raise(vbErrInvalidProperty, Name());
    // Set before the calls below, which read the border's width from it.
    borderStyle_ = style;
    surface()->placeInner(borderPixels());
    fitSurface();
    widget()->update();
}

void PictureBox::AutoRedraw(bool on) { autoRedraw_ = on; }

void PictureBox::DrawMode(int mode)
{
    if (mode != vbCopyPen && mode != vbXorPen && mode != vbInvert)
        Raise(vbErrInvalidProperty, Name());
    drawMode_ = mode;
}

void PictureBox::DrawWidth(int pixels)
{
    if (pixels < 1)
        Raise(vbErrInvalidProperty, Name());
    drawWidth_ = pixels;
}

float PictureBox::ScaleWidth() const { return static_cast<float>(innerSize().width() * unitsPerPixel()); }
float PictureBox::ScaleHeight() const { return static_cast<float>(innerSize().height() * unitsPerPixel()); }

void PictureBox::applyColors()
{
    Control::applyColors();
    // With AutoRedraw the pixels already drawn stay as they are, and a new back colour shows at
    // the next Cls.
    if (!autoRedraw_)
        widget()->update();
}

// Const, with surface_ mutable, because Image, Point and SavePicture also need the image at its
// present size.
void PictureBox::fitSurface() const
{
    QSize size = innerSize();
    // An empty area keeps the old image, so what was drawn is still there when the box gets a size
    // again.
    if (size.isEmpty() || size == surface_.size())
        return;
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(ToQColor(BackColor()));
    QPainter p(&grown);
    p.drawImage(0, 0, picture_);
    // The old pixels go on top, so Picture shows only in the area gained: growing from 100 to 120
    // columns, in the last 20. Shrinking loses what is cut off.
    p.drawImage(0, 0, surface_);
    // The painter must let go of the image before it is moved.
    p.end();
    surface_ = std::move(grown);
}

void PictureBox::onResized(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    fitSurface();
    fire("Resize", Resize);
}

void PictureBox::onPaint()
{
    // painting_ stops a paint forced from within the handler from wiping the image and firing
    // Paint again.
    if (autoRedraw_ || painting_)
        return;
    painting_ = true;
    startPicture();
    fire("Paint", Paint);
    painting_ = false;
}

// Drawing inside the Paint handler is shown by the paint itself.
void PictureBox::showChanges()
{
    if (!painting_)
        widget()->update();
}

// The back colour with the Picture on it: where Cls and each paint start.
void PictureBox::startPicture()
{
    fitSurface();
    surface_.fill(ToQColor(BackColor()));
    if (picture_.isNull())
        return;
    QPainter p(&surface_);
    p.drawImage(0, 0, picture_);
}

void PictureBox::Cls()
{
    startPicture();
    currentX_ = 0;
    currentY_ = 0;
    showChanges();
}

// Gives 0xRRGGBB, the order of the image's rows: red, 0x0000FF as a colour argument, becomes
// 0xFF0000. The argument has 64 bits so that a colour with its top bit set stays positive and is
// not taken for ForeColor.
uint32_t PictureBox::penColor(int64_t color) const
{
    uint32_t value = color < 0 ? ForeColor() : static_cast<uint32_t>(color);
    return ToQColor(value).rgb() & 0xFFFFFFu;
}

void PictureBox::plot(int x, int y, uint32_t rgb)
{
    fitSurface();
    // Callers do not clip, so pixels outside the image are dropped here.
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height())
        return;
    auto* row = reinterpret_cast<uint32_t*>(surface_.scanLine(y));
    uint32_t old = row[x] & 0xFFFFFFu;
    uint32_t now = rgb;
    // White 0xFFFFFF under red 0xFF0000 becomes 0x00FFFF, and the same drawing again brings white
    // back.
    if (drawMode_ == vbXorPen)
        now = old ^ rgb;
    else if (drawMode_ == vbInvert)
        now = ~old & 0xFFFFFFu;
    row[x] = 0xFF000000u | now;
}

// Each pixel once, however the pen's squares overlap: an XOR drawing repeated erases itself.
void PictureBox::plotSet(std::vector<std::pair<int, int>>& pixels, uint32_t rgb)
{
    if (drawWidth_ > 1) {
        std::vector<std::pair<int, int>> wide;
        // The pen's square is centred for odd widths and leans right and down for even ones: width
        // 3 covers x - 1 to x + 1, width 2 covers x and x + 1.
        int before = (drawWidth_ - 1) / 2;
        for (auto [x, y] : pixels)
            for (int dy = 0; dy < drawWidth_; ++dy)
                for (int dx = 0; dx < drawWidth_; ++dx)
                    wide.emplace_back(x - before + dx, y - before + dy);
        pixels.swap(wide);
    }
    // Sorted first because unique drops only neighbouring duplicates.
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (auto [x, y] : pixels)
        plot(x, y, rgb);
    showChanges();
}

void PictureBox::PSet(float x, float y, int64_t color)
{
    std::vector<std::pair<int, int>> pixels{{pixelOf(x), pixelOf(y)}};
    plotSet(pixels, penColor(color));
    currentX_ = x;
    currentY_ = y;
}

void PictureBox::Line(float x1, float y1, float x2, float y2, int64_t color, bool box, bool filled)
{
    int ax = pixelOf(x1), ay = pixelOf(y1), bx = pixelOf(x2), by = pixelOf(y2);
    std::vector<std::pair<int, int>> pixels;
    // Corners may come in either order. filled counts only together with box, and a box with equal
    // corners still draws one pixel.
    if (box) {
        int left = std::min(ax, bx), right = std::max(ax, bx);
        int top = std::min(ay, by), bottom = std::max(ay, by);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (filled || y == top || y == bottom || x == left || x == right)
                    pixels.emplace_back(x, y);
    } else {
        rasteriseCanvasLine(ax, ay, bx, by, pixels);
    }
    plotSet(pixels, penColor(color));
    currentX_ = x2;
    currentY_ = y2;
}

void PictureBox::Print(const std::string& text)
{
    fitSurface();
    QPainter p(&surface_);
    p.setFont(widget()->font());
    p.setPen(ToQColor(ForeColor()));
    QFontMetrics metrics(widget()->font());
    QString line = QString::fromStdString(text);
    // drawText takes the baseline, so the ascent is added to put the top of the text at CurrentY.
    p.drawText(QPointF(currentX_ / unitsPerPixel(), currentY_ / unitsPerPixel() + metrics.ascent()), line);
    p.end();
    currentY_ += static_cast<float>(metrics.height() * unitsPerPixel());
    currentX_ = 0;
    showChanges();
}

float PictureBox::TextWidth(const std::string& text) const
{
    int pixels = QFontMetrics(widget()->font()).horizontalAdvance(QString::fromStdString(text));
    return static_cast<float>(pixels * unitsPerPixel());
}

float PictureBox::TextHeight(const std::string& text) const
{
    // An empty text counts as one line, "a\nb" as two.
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return static_cast<float>(QFontMetrics(widget()->font()).height() * lines * unitsPerPixel());
}

uint32_t PictureBox::Point(float x, float y) const
{
    fitSurface();
    int px = pixelOf(x), py = pixelOf(y);
    // Outside the image the answer is 0xFFFFFFFF, which lies beyond the 0x00BBGGRR range.
    if (px < 0 || py < 0 || px >= surface_.width() || py >= surface_.height())
        return 0xFFFFFFFFu;
    return FromQColor(QColor(surface_.pixel(px, py)));
}

void PictureBox::Picture(const QImage& picture)
{
    picture_ = picture;
    // This discards all that was drawn, but unlike Cls it leaves CurrentX and CurrentY alone.
    startPicture();
    showChanges();
}

bool PictureBox::SavePicture(const std::string& path) const
{
    QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    // Any suffix but png, in either case, and no suffix at all give BMP data.
    const char* format = suffix == "png" ? "PNG" : "BMP";
    fitSurface();
    return surface_.save(QString::fromStdString(path), format);
}

// Mouse positions count from the inner corner, inside the border.
void PictureBox::onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels)
{
    int border = borderPixels();
    Control::onMouse(type, button, shift, xPixels - border, yPixels - border);
    // The test takes the position before the border is subtracted, as rect() includes the border.
    // A button released outside the box gives no Click.
    if (type == QEvent::MouseButtonRelease && button == vbLeftButton &&
        widget()->rect().contains(QPoint(static_cast<int>(xPixels), static_cast<int>(yPixels))))
        fire("Click", Click);
}

} // namespace forms
