// Draws the view-toggle toolbar's button pictures at build time, one 20x20 PNG per button key,
// which the program takes in as resources (":/toolbar/<key>.png").
//     draw_toolbar_pictures <folder>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSide = 20;
const QColor kInk(40, 40, 40);
const QColor kTrackRed(200, 30, 30);

QPen pen(const QColor& colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void drawTrack(QPainter& p)
{
    p.setPen(pen(kTrackRed, 2.2));
    p.drawPolyline(QPolygonF({{2, 16}, {6, 9}, {10, 13}, {14, 4}, {18, 8}}));
}

void drawWaypoints(QPainter& p)
{
    p.setPen(pen(kInk, 1.6));
    p.drawLine(QPointF(5, 18), QPointF(5, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 140, 40));
    p.drawPolygon(QPolygonF({{5.8, 2.5}, {17, 6}, {5.8, 10}}));
}

void drawTrackNames(QPainter& p)
{
    p.setPen(pen(kTrackRed, 2));
    p.drawPolyline(QPolygonF({{2, 18}, {7, 13}, {12, 16}, {18, 11}}));
    // A label: a tag with two lines of "text".
    p.setPen(pen(kInk, 1));
    p.setBrush(QColor(255, 250, 205));
    p.drawRoundedRect(QRectF(2.5, 1.5, 15, 8), 1.5, 1.5);
    p.setPen(pen(kInk, 1.2));
    p.drawLine(QPointF(5, 4.5), QPointF(15, 4.5));
    p.drawLine(QPointF(5, 7), QPointF(11, 7));
}

void drawMap(QPainter& p)
{
    const QPolygonF panels[] = {
        QPolygonF({{1.5, 4}, {7, 2}, {7, 16}, {1.5, 18}}),
        QPolygonF({{7, 2}, {13, 4}, {13, 18}, {7, 16}}),
        QPolygonF({{13, 4}, {18.5, 2}, {18.5, 16}, {13, 18}}),
    };
    const QColor fills[] = {QColor(170, 215, 150), QColor(210, 235, 190), QColor(150, 200, 235)};
    p.setPen(pen(kInk, 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(fills[i]);
        p.drawPolygon(panels[i]);
    }
    p.setPen(pen(QColor(180, 120, 40), 1.2));
    p.drawPolyline(QPolygonF({{3, 12}, {9, 8}, {15, 11}, {17, 7}}));
}

void drawPhotos(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(1.5, 5.5, 17, 12), 2, 2);
    p.drawRect(QRectF(6.5, 3, 6, 2.5));
    p.setBrush(QColor(120, 180, 230));
    p.setPen(pen(QColor(230, 230, 230), 1.4));
    p.drawEllipse(QPointF(10, 11.5), 4, 4);
}

void drawShading(QPainter& p)
{
    const QColor stops[] = {
        QColor(30, 60, 220), QColor(30, 190, 200), QColor(40, 190, 40), QColor(240, 200, 20), QColor(220, 30, 30)};
    const QPointF points[] = {{2, 16}, {6, 10}, {10, 13}, {14, 5}, {18, 8}};
    for (int i = 0; i < 4; ++i) {
        p.setPen(pen(stops[i], 3));
        p.drawLine(points[i], points[i + 1]);
    }
    p.setPen(pen(stops[4], 3));
    p.drawPoint(points[4]);
}

void drawRelief(QPainter& p)
{
    p.setPen(Qt::NoPen);
    QLinearGradient light(QPointF(4, 4), QPointF(16, 18));
    light.setColorAt(0, QColor(245, 245, 245));
    light.setColorAt(1, QColor(110, 110, 110));
    p.setBrush(light);
    p.drawPolygon(QPolygonF({{1, 18}, {8, 4}, {11, 9}, {13, 6}, {19, 18}}));
    p.setBrush(QColor(70, 70, 70));
    p.drawPolygon(QPolygonF({{8, 4}, {10, 18}, {19, 18}, {13, 6}, {11, 9}}));
    p.setPen(pen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({{1, 18}, {8, 4}, {11, 9}, {13, 6}, {19, 18}}));
}

void drawDownloading(QPainter& p)
{
    p.setPen(pen(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{2, 12}, {2, 18}, {18, 18}, {18, 12}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 100, 200));
    p.drawPolygon(QPolygonF({{7.5, 1.5}, {12.5, 1.5}, {12.5, 8}, {16, 8}, {10, 15}, {4, 8}, {7.5, 8}}));
}

void drawArrows(QPainter& p)
{
    p.setPen(pen(kTrackRed, 2));
    p.drawLine(QPointF(2, 17), QPointF(18, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Two heads along the line, pointing up and to the right.
    for (double t : {0.35, 0.85}) {
        const QPointF at(2 + 16 * t, 17 - 14 * t);
        p.drawPolygon(QPolygonF({at + QPointF(2.6, -2.3), at + QPointF(-3, -1.2), at + QPointF(0.4, 3.6)}));
    }
}

void draw3d(QPainter& p)
{
    p.setPen(pen(kInk, 1.1));
    p.setBrush(QColor(120, 170, 230));
    p.drawPolygon(QPolygonF({{3, 7}, {13, 7}, {13, 18}, {3, 18}}));
    p.setBrush(QColor(175, 205, 240));
    p.drawPolygon(QPolygonF({{3, 7}, {8, 2}, {18, 2}, {13, 7}}));
    p.setBrush(QColor(70, 120, 190));
    p.drawPolygon(QPolygonF({{13, 7}, {18, 2}, {18, 13}, {13, 18}}));
}

struct Picture {
    const char* key;
    std::function<void(QPainter&)> draw;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_toolbar_pictures <folder>\n");
        return 2;
    }
    const Picture pictures[] = {
        {"ToggleTrack", drawTrack},
        {"ToggleWaypoints", drawWaypoints},
        {"ToggleTrackNames", drawTrackNames},
        {"ToggleMap", drawMap},
        {"TogglePhotos", drawPhotos},
        {"ToggleShading", drawShading},
        {"ToggleRelief", drawRelief},
        {"ToggleDownloading", drawDownloading},
        {"ToggleArrows", drawArrows},
        {"Toggle3d", draw3d},
    };
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const Picture& picture : pictures) {
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter);
        painter.end();
        const QString path = folder + "/" + picture.key + ".png";
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
