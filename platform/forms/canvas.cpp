#include "platform/forms/canvas.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/forms/colors.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"

namespace forms {

class PictureBox::Surface : public QWidget {
public:
    explicit Surface(PictureBox* box) : box_(box) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void detach() { box_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (box_)
            box_->onPaint();
        QPainter p(this);
        if (box_)
            p.drawImage(0, 0, box_->Image());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        if (box_)
            box_->onResized(event->size().width(), event->size().height());
    }

private:
    PictureBox* box_;
};

namespace {

int canvasPixel(float v) { return static_cast<int>(std::lround(v)); }

// The pixels of a line from (x0, y0) up to, not including, (x1, y1).
void rasteriseCanvasLine(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>>& out)
{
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
    surface_ = QImage(std::max(1, widget()->width()), std::max(1, widget()->height()), QImage::Format_RGB32);
    surface_.fill(ToQColor(BackColor()));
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

float PictureBox::ScaleWidth() const { return static_cast<float>(widget()->width()); }
float PictureBox::ScaleHeight() const { return static_cast<float>(widget()->height()); }

void PictureBox::applyColors()
{
    Control::applyColors();
    if (!autoRedraw_)
        widget()->update();
}

void PictureBox::fitSurface() const
{
    QSize size = widget()->size();
    if (size.isEmpty() || size == surface_.size())
        return;
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(ToQColor(BackColor()));
    QPainter p(&grown);
    p.drawImage(0, 0, surface_);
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
    if (autoRedraw_ || painting_)
        return;
    painting_ = true;
    fitSurface();
    surface_.fill(ToQColor(BackColor()));
    fire("Paint", Paint);
    painting_ = false;
}

// Drawing inside the Paint handler is shown by the paint itself.
void PictureBox::showChanges()
{
    if (!painting_)
        widget()->update();
}

void PictureBox::Cls()
{
    fitSurface();
    surface_.fill(ToQColor(BackColor()));
    currentX_ = 0;
    currentY_ = 0;
    showChanges();
}

uint32_t PictureBox::penColor(int64_t color) const
{
    uint32_t value = color < 0 ? ForeColor() : static_cast<uint32_t>(color);
    return ToQColor(value).rgb() & 0xFFFFFFu;
}

void PictureBox::plot(int x, int y, uint32_t rgb)
{
    fitSurface();
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height())
        return;
    auto* row = reinterpret_cast<uint32_t*>(surface_.scanLine(y));
    uint32_t old = row[x] & 0xFFFFFFu;
    uint32_t now = rgb;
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
        int before = (drawWidth_ - 1) / 2;
        for (auto [x, y] : pixels)
            for (int dy = 0; dy < drawWidth_; ++dy)
                for (int dx = 0; dx < drawWidth_; ++dx)
                    wide.emplace_back(x - before + dx, y - before + dy);
        pixels.swap(wide);
    }
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (auto [x, y] : pixels)
        plot(x, y, rgb);
    showChanges();
}

void PictureBox::PSet(float x, float y, int64_t color)
{
    std::vector<std::pair<int, int>> pixels{{canvasPixel(x), canvasPixel(y)}};
    plotSet(pixels, penColor(color));
    currentX_ = x;
    currentY_ = y;
}

void PictureBox::Line(float x1, float y1, float x2, float y2, int64_t color, bool box, bool filled)
{
    int ax = canvasPixel(x1), ay = canvasPixel(y1), bx = canvasPixel(x2), by = canvasPixel(y2);
    std::vector<std::pair<int, int>> pixels;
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
    p.drawText(QPointF(currentX_, currentY_ + metrics.ascent()), line);
    p.end();
    currentY_ += static_cast<float>(metrics.height());
    currentX_ = 0;
    showChanges();
}

float PictureBox::TextWidth(const std::string& text) const
{
    return static_cast<float>(QFontMetrics(widget()->font()).horizontalAdvance(QString::fromStdString(text)));
}

float PictureBox::TextHeight(const std::string& text) const
{
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return static_cast<float>(QFontMetrics(widget()->font()).height() * lines);
}

uint32_t PictureBox::Point(float x, float y) const
{
    fitSurface();
    int px = canvasPixel(x), py = canvasPixel(y);
    if (px < 0 || py < 0 || px >= surface_.width() || py >= surface_.height())
        return 0xFFFFFFFFu;
    return FromQColor(QColor(surface_.pixel(px, py)));
}

void PictureBox::Picture(const QImage& picture)
{
    fitSurface();
    surface_.fill(ToQColor(BackColor()));
    QPainter p(&surface_);
    p.drawImage(0, 0, picture);
    p.end();
    showChanges();
}

bool PictureBox::SavePicture(const std::string& path) const
{
    QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    const char* format = suffix == "png" ? "PNG" : "BMP";
    fitSurface();
    return surface_.save(QString::fromStdString(path), format);
}

void PictureBox::onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels)
{
    Control::onMouse(type, button, shift, xPixels, yPixels);
    if (type == QEvent::MouseButtonRelease && button == vbLeftButton &&
        widget()->rect().contains(QPoint(static_cast<int>(xPixels), static_cast<int>(yPixels))))
        fire("Click", Click);
}

} // namespace forms
