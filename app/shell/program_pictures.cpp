/*
 * Paints both pictures at run time through one routine; the two public functions differ only in
 * the title's size and rectangle.
 */
#include "app/shell/program_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace mapwright {
namespace {

// A sky-to-land gradient crossed by a few contour-like curves and the program's name.
QPixmap drawProgramPicture(int width, int height, int titlePoints, const QRect& titleArea)
{
    // A pixmap with a zero side is null and cannot be painted on, so each side is at least 1.
    QPixmap picture(std::max(width, 1), std::max(height, 1));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(24, 54, 96));
    sky.setColorAt(0.55, QColor(46, 110, 140));
    sky.setColorAt(1.0, QColor(92, 136, 74));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    for (int line = 0; line < 6; ++line) {
        QPainterPath contour;
        // At height 300 the base lines run from 135 to 255 in steps of 24, while the swing shrinks
        // from 18 pixels to 9. The shift of 37 per line keeps the waves out of step.
        const double base = height * (0.45 + 0.08 * line);
        contour.moveTo(0, base);
        for (int x = 0; x <= width; x += 8)
            contour.lineTo(x, base - 18 * std::sin((x + 37.0 * line) / 41.0) * (1.0 - 0.1 * line));
        painter.drawPath(contour);
    }
    QFont title(QStringLiteral("Arial"), titlePoints, QFont::Bold);
    painter.setFont(title);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(titleArea, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Mapwright"));
    return picture;
}

} // namespace

// The titles keep clear of the version labels the windows place over the pictures.
QPixmap SplashPicture(int width, int height)
{
    // At 400 by 300 the title area starts at row 120 and is 75 high. The splash's version label
    // ends near row 105 at 15 twips a pixel.
    return drawProgramPicture(width, height, 30, QRect(0, height * 2 / 5, width, height / 4));
}

QPixmap AboutPicture(int width, int height)
{
    return drawProgramPicture(width, height, 20, QRect(0, height / 12, width / 2, height / 4));
}

} // namespace mapwright
