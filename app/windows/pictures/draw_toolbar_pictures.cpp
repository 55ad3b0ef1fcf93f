// Draws the main window's toolbar pictures at build time, one 20x20 PNG per button key, which the
// program takes in as resources (":/toolbar/<key>.png"): the view toggles, and the mouse tools
// with a second picture each for the button under the pointer (":/toolbar/<key>_hot.png"); and
// the log book's activity pictures (":/toolbar/Log<activity>.png").
//     draw_toolbar_pictures <folder>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The pictures' side in pixels. The drawing functions use coordinates in this square directly,
// with x to the right and y downward, so another side would need new coordinates.
constexpr int kSide = 20;
const QColor kInk(40, 40, 40);
const QColor kTrackRed(200, 30, 30);

// Round caps and joins keep thick strokes from ending in spikes at sharp bends, and let a single
// point be drawn as a round dot.
QPen pen(const QColor& colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void drawTrack(QPainter& p)
{
    p.setPen(pen(kTrackRed, 2.2));
    p.drawPolyline(QPolygonF({{2, 16}, {6, 9}, {10, 13}, {14, 4}, {18, 8}}));
}

// The flag starts at x 5.8, the right edge of the pole: its centre at 5 plus half its width of
// 1.6.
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

// Neighbouring panels share the edges at x 7 and x 13, and their top edges slope in turn up, down
// and up, which gives the look of a folded sheet.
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
    // The route is drawn after the panels, whose fills would cover it.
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

// Each of the four segments takes the colour of its starting point, so the line runs from blue
// through green to yellow as it goes right.
void drawShading(QPainter& p)
{
    const QColor stops[] = {
        QColor(30, 60, 220), QColor(30, 190, 200), QColor(40, 190, 40), QColor(240, 200, 20), QColor(220, 30, 30)};
    const QPointF points[] = {{2, 16}, {6, 10}, {10, 13}, {14, 5}, {18, 8}};
    for (int i = 0; i < 4; ++i) {
        p.setPen(pen(stops[i], 3));
        p.drawLine(points[i], points[i + 1]);
    }
    // The fifth colour has no segment of its own. It shows as a dot on the last point, three units
    // wide because of the round cap.
    p.setPen(pen(stops[4], 3));
    p.drawPoint(points[4]);
}

// Built in three layers: the whole outline in a gradient that is bright at the upper left, the
// right-hand faces over it in dark grey, then the outline again as a line.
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
    // Without clearing the brush, the last polygon would paint over both shaded layers.
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({{1, 18}, {8, 4}, {11, 9}, {13, 6}, {19, 18}}));
}

void drawDownloading(QPainter& p)
{
    p.setPen(pen(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    // An open polyline, so the tray has no line across its top where the arrow comes in.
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
        // A point at share t of the line from (2, 17) to (18, 3): 0.35 gives (7.6, 12.1) and 0.85
        // gives (15.6, 5.1).
        const QPointF at(2 + 16 * t, 17 - 14 * t);
        p.drawPolygon(QPolygonF({at + QPointF(2.6, -2.3), at + QPointF(-3, -1.2), at + QPointF(0.4, 3.6)}));
    }
}

// The three faces meet at (13, 7). The top is the lightest and the right side the darkest, as if
// lit from above.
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

// ---- The mouse tools ----

void drawPan(QPainter& p)
{
    // An open hand: four fingers and a thumb over a palm.
    p.setPen(pen(kInk, 1.1));
    p.setBrush(QColor(250, 220, 185));
    // The fingers stand 2.9 apart and are 2.6 wide. The first and the last start 1.5 lower, which
    // makes them look shorter.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(5 + i * 2.9, 2.5 + (i == 0 || i == 3 ? 1.5 : 0), 2.6, 9), 1.3, 1.3);
    // Drawn after the fingers, so the palm hides their lower ends.
    p.drawRoundedRect(QRectF(4.5, 8.5, 12, 9.5), 3, 3);
    // The thumb is drawn lying to the left of the origin, then moved to the palm's edge and
    // turned. Negative angles turn counter-clockwise in Qt, so its tip lands low on the left, near
    // (0.3, 15.5). The restore undoes both steps.
    p.save();
    p.translate(4.5, 12);
    p.rotate(-40);
    p.drawRoundedRect(QRectF(-5.5, -1.3, 6, 2.6), 1.3, 1.3);
    p.restore();
}

void drawZoom(QPainter& p)
{
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 11, 9));
    // The lens comes after the dashed frame and covers its lower right corner. The handle begins
    // near the rim: 10 + 4.5 * 0.707 is about 13.2.
    p.setPen(pen(kInk, 1.6));
    p.setBrush(QColor(200, 230, 250));
    p.drawEllipse(QPointF(10, 10), 4.5, 4.5);
    p.setPen(pen(QColor(120, 80, 30), 2.6));
    p.drawLine(QPointF(13.3, 13.3), QPointF(18, 18));
}

void drawSelectPoints(QPainter& p)
{
    p.setPen(QPen(QColor(30, 60, 200), 1.2, Qt::DashLine));
    // An alpha of 40 out of 255 only tints the selected area.
    p.setBrush(QColor(30, 60, 200, 40));
    p.drawRect(QRectF(1.5, 3.5, 17, 13));
    p.setPen(pen(kTrackRed, 1.6));
    // The track runs from x 0 to x 20, edge to edge, so it seems to continue outside the
    // selection.
    p.drawPolyline(QPolygonF({{0, 12}, {6, 8}, {12, 12}, {20, 6}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The squares sit on the track's two inner points, each reaching 1.8 to either side.
    for (QPointF at : {QPointF(6, 8), QPointF(12, 12)})
        p.drawRect(QRectF(at.x() - 1.8, at.y() - 1.8, 3.6, 3.6));
}

void drawSelectPoint(QPainter& p)
{
    p.setPen(pen(kTrackRed, 1.6));
    p.drawPolyline(QPolygonF({{1, 10}, {6, 5}, {12, 9}, {19, 3}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Centred on the track's second point, (6, 5): 4.2 + 1.8 and 3.2 + 1.8.
    p.drawRect(QRectF(4.2, 3.2, 3.6, 3.6));
    // The pointer's arrow, its tip on the point.
    p.setPen(pen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{6, 5}, {6, 17}, {8.6, 14.5}, {10.6, 18.8}, {12.4, 18}, {10.4, 13.8}, {14, 13.8}}));
}

void drawProfile(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.drawPolyline(QPolygonF({{2, 1.5}, {2, 18}, {18.5, 18}}));
    // The path goes down to the base line at both ends and is closed along it, so the area under
    // the ground line can be filled.
    QPainterPath ground;
    ground.moveTo(2.5, 17.5);
    ground.lineTo(2.5, 13);
    ground.lineTo(6, 9);
    ground.lineTo(9, 12);
    ground.lineTo(13, 4);
    ground.lineTo(18, 10);
    ground.lineTo(18, 17.5);
    ground.closeSubpath();
    p.setPen(pen(QColor(40, 120, 40), 1.3));
    p.setBrush(QColor(140, 200, 120));
    p.drawPath(ground);
}

void drawMarkWaypoint(QPainter& p)
{
    // drawWaypoints leaves the pen switched off, so the plus needs a pen of its own before its
    // lines are drawn.
    drawWaypoints(p);
    p.setPen(pen(QColor(30, 100, 200), 2));
    p.drawLine(QPointF(14.5, 11), QPointF(14.5, 19));
    p.drawLine(QPointF(10.5, 15), QPointF(18.5, 15));
}

void drawPencil(QPainter& p)
{
    p.setPen(pen(kTrackRed, 1.6));
    p.drawPolyline(QPolygonF({{1, 18}, {4, 15}, {7, 17}}));
    // The pencil is laid out along the x axis with its tip at the origin, then moved to (7, 15)
    // and turned by -45 degrees, so it points down to the left. Its far end, 16.5 units away,
    // comes out near (18.7, 3.3). Change its shape in the untilted coordinates.
    p.save();
    p.translate(7, 15);
    p.rotate(-45);
    p.setPen(pen(kInk, 1));
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRectF(3, -2.2, 11, 4.4));
    p.setBrush(QColor(235, 140, 150));
    p.drawRect(QRectF(14, -2.2, 2.5, 4.4));
    p.setBrush(QColor(245, 215, 170));
    p.drawPolygon(QPolygonF({{3, -2.2}, {0, 0}, {3, 2.2}}));
    p.restore();
}

void drawScissors(QPainter& p)
{
    p.setPen(pen(QColor(120, 120, 130), 1.8));
    p.drawLine(QPointF(6.5, 12), QPointF(17, 2));
    p.drawLine(QPointF(13.5, 12), QPointF(3, 2));
    p.setPen(pen(kTrackRed, 1.6));
    // The brush is cleared so that the handles are open rings, also on the lit square that hot
    // paints first.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(5, 15.5), 3, 3);
    p.drawEllipse(QPointF(15, 15.5), 3, 3);
}

void drawLoadMaps(QPainter& p)
{
    // Four map tiles under a download arrow.
    p.setPen(pen(kInk, 1));
    const QColor fills[] = {QColor(170, 215, 150), QColor(150, 200, 235), QColor(150, 200, 235), QColor(170, 215, 150)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(fills[i]);
        // The remainder gives the column and the quotient the row: tile 3 starts at (10, 10.5).
        // With the order of fills, equal colours lie on the diagonals.
        p.drawRect(QRectF(1.5 + (i % 2) * 8.5, 2.5 + (i / 2) * 8, 8.5, 8));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 100, 200));
    p.drawPolygon(QPolygonF({{11, 5}, {15, 5}, {15, 11}, {18.5, 11}, {13, 18.5}, {7.5, 11}, {11, 11}}));
}

// The red track ends at (9, 11) and the blue one begins at (11, 9). The dots go on last, over the
// ends they mark.
void drawJoin(QPainter& p)
{
    p.setPen(pen(kTrackRed, 2));
    p.drawPolyline(QPolygonF({{1, 15}, {5, 10}, {9, 11}}));
    p.setPen(pen(QColor(30, 100, 200), 2));
    p.drawPolyline(QPolygonF({{11, 9}, {15, 10}, {19, 4}}));
    p.setPen(QPen(kInk, 1.2, Qt::DotLine));
    p.drawLine(QPointF(9, 11), QPointF(11, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(9, 11), 1.7, 1.7);
    p.drawEllipse(QPointF(11, 9), 1.7, 1.7);
}

void drawInfo(QPainter& p)
{
    p.setPen(pen(QColor(20, 70, 160), 1.2));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
    // Both parts of the letter are centred on x 10: the bar starts at 8.6 and is 2.8 wide.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 5.5), 1.6, 1.6);
    p.drawRoundedRect(QRectF(8.6, 8.2, 2.8, 7.8), 1, 1);
}

// The log book's activity pictures: a figure in one ink on white, which the calendar's day
// buttons show as transparent.
const QColor kActivityInk(20, 60, 150);

// Leaves the painter without pen or brush, so a caller must set a pen before it draws the limbs.
void drawFigureHead(QPainter& p, QPointF at)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kActivityInk);
    p.drawEllipse(at, 1.9, 1.9);
    p.setBrush(Qt::NoBrush);
}

// No brush is set here: the wheels come out hollow because main gives each picture a fresh
// painter, which starts without one.
void drawBike(QPainter& p)
{
    p.setPen(pen(kActivityInk, 1.4));
    p.drawEllipse(QPointF(5, 14), 3.6, 3.6);
    p.drawEllipse(QPointF(15, 14), 3.6, 3.6);
    p.drawPolyline(QPolygonF({{5, 14}, {8.5, 8}, {14, 8}, {15, 14}}));
    p.drawPolyline(QPolygonF({{8.5, 8}, {10, 14}, {14, 8}}));
    p.drawLine(QPointF(7.5, 6.5), QPointF(10, 6.5));
    p.drawLine(QPointF(14, 8), QPointF(13.2, 5.5));
}

void drawHiker(QPainter& p)
{
    drawFigureHead(p, QPointF(9, 3));
    p.setPen(pen(kActivityInk, 1.8));
    p.drawLine(QPointF(9, 5.5), QPointF(8.5, 11.5));
    // Both legs start at (8.5, 11.5), where the body's line ends, so moving the hip means changing
    // all three shapes.
    p.drawPolyline(QPolygonF({{8.5, 11.5}, {6, 15}, {5.5, 18.5}}));
    p.drawPolyline(QPolygonF({{8.5, 11.5}, {10.5, 15}, {11, 18.5}}));
    p.drawPolyline(QPolygonF({{9, 7}, {12, 9.5}, {13.5, 9}}));
    p.setPen(pen(kActivityInk, 1.2));
    p.drawLine(QPointF(14, 5.5), QPointF(15, 18.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kActivityInk);
    p.drawRoundedRect(QRectF(5.2, 6, 3, 5), 1, 1);
}

// Trunk and legs meet at (9, 11), and both arms start at (10.8, 7) on the trunk. The limbs bend to
// opposite sides to suggest the stride.
void drawRunner(QPainter& p)
{
    drawFigureHead(p, QPointF(12, 3));
    p.setPen(pen(kActivityInk, 1.8));
    p.drawLine(QPointF(11.2, 5.8), QPointF(9, 11));
    p.drawPolyline(QPolygonF({{9, 11}, {12.5, 13.5}, {11.5, 18}}));
    p.drawPolyline(QPolygonF({{9, 11}, {6.5, 14.5}, {3, 14.5}}));
    p.drawPolyline(QPolygonF({{10.8, 7}, {14.5, 8.5}, {16.5, 6.5}}));
    p.drawPolyline(QPolygonF({{10.8, 7}, {7.5, 8}, {5.5, 10.5}}));
}

void drawHorse(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kActivityInk);
    p.drawEllipse(QRectF(4, 8, 10, 5));
    p.drawPolygon(QPolygonF({{12, 9}, {14.5, 3.5}, {17.8, 5.2}, {17, 6.8}, {15, 6.5}, {14, 10}}));
    p.setPen(pen(kActivityInk, 1.5));
    // The legs start at y 12, inside the body that reaches down to 13, so no gap shows between
    // them.
    p.drawLine(QPointF(5.5, 12), QPointF(4.5, 18));
    p.drawLine(QPointF(7.5, 12), QPointF(7.5, 18));
    p.drawLine(QPointF(11, 12), QPointF(11.5, 18));
    p.drawLine(QPointF(13, 12), QPointF(14, 18));
    p.drawPolyline(QPolygonF({{4.5, 9.5}, {2.5, 11}, {2.2, 14}}));
}

void drawBoat(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kActivityInk);
    p.drawPolygon(QPolygonF({{2, 13}, {18, 13}, {15, 17}, {5, 17}}));
    // The sails leave a gap from x 9.5 to 10.5, which reads as the mast.
    p.drawPolygon(QPolygonF({{10.5, 2}, {10.5, 11.5}, {16, 11.5}}));
    p.drawPolygon(QPolygonF({{9.5, 4}, {9.5, 11.5}, {4.5, 11.5}}));
    p.setPen(pen(QColor(60, 140, 210), 1.2));
    p.drawLine(QPointF(1, 18.8), QPointF(19, 18.8));
}

// A day with several entries: sheets stacked with a plus.
void drawSeveralEntries(QPainter& p)
{
    p.setPen(pen(kActivityInk, 1.2));
    p.setBrush(QColor(235, 240, 250));
    // The rear sheet goes first, so that the front one, three units to the left and lower, covers
    // part of it. The plus is centred on the front sheet at (8.5, 11.5).
    p.drawRect(QRectF(6.5, 2.5, 10, 12));
    p.drawRect(QRectF(3.5, 5.5, 10, 12));
    p.setPen(pen(kActivityInk, 2));
    p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14.5));
    p.drawLine(QPointF(5.5, 11.5), QPointF(11.5, 11.5));
}

// Under the pointer a tool's picture sits on a lit square, so the button answers before a click.
std::function<void(QPainter&)> hot(std::function<void(QPainter&)> draw)
{
    // The drawing function is captured by value, because the returned function is called after
    // hot's parameter is gone.
    return [draw](QPainter& p) {
        p.setPen(QPen(QColor(70, 130, 210), 1));
        p.setBrush(QColor(210, 230, 255));
        // The inset of half a unit puts the one-unit border exactly on the outermost pixels. This
        // pen and brush are still set when draw runs, so a tool with hollow shapes has to clear
        // the brush itself, as drawZoom does.
        p.drawRoundedRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1), 3, 3);
        draw(p);
    };
}

// The key is the file's name without its extension, so two pictures with the same key would
// overwrite each other.
struct Picture {
    std::string key;
    std::function<void(QPainter&)> draw;
};

// Gives 38 pictures: 10 toggles, 11 tools with two each, and 6 activities. A new tool belongs in
// tools, where its second picture is added by itself.
std::vector<Picture> allPictures()
{
    std::vector<Picture> pictures = {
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
    const Picture tools[] = {
        {"pan", drawPan},
        {"zoom", drawZoom},
        {"rect", drawSelectPoints},
        {"point", drawSelectPoint},
        {"graph", drawProfile},
        {"markwp", drawMarkWaypoint},
        {"draw", drawPencil},
        {"cuttrack", drawScissors},
        {"reload", drawLoadMaps},
        {"merge", drawJoin},
        {"info", drawInfo},
    };
    for (const Picture& tool : tools) {
        pictures.push_back(tool);
        pictures.push_back({tool.key + "_hot", hot(tool.draw)});
    }
    const Picture activities[] = {
        {"LogBike", drawBike},
        {"LogHike", drawHiker},
        {"LogRun", drawRunner},
        {"LogHorse", drawHorse},
        {"LogBoat", drawBoat},
        {"LogMore", drawSeveralEntries},
    };
    pictures.insert(pictures.end(), std::begin(activities), std::end(activities));
    return pictures;
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when a picture cannot be written and 0 when all
// are. The folder must already exist, since saving does not create it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_toolbar_pictures <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const Picture& picture : allPictures()) {
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so without this the areas left undrawn would hold
        // leftover data.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter);
        // Painting is ended before the image is saved, so the file gets the finished drawing.
        painter.end();
        const QString path = folder + "/" + QString::fromStdString(picture.key) + ".png";
        // The first failure stops the run; the pictures written before it stay in the folder.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
