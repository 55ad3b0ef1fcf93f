// Qt's QPainter drawing the 2-D map frame of frame_inputs.h into QImages: the 60 tiles scaled
// with smooth transformation and added (Plus) onto a tile buffer, the buffer copied onto the
// frame, the 10,000-segment track drawn segment by segment (antialiased, 4 pixels wide, flat
// ends) and the 100 boxed labels with six shadow copies each. Prints the median milliseconds of a
// frame:
//   peer_qpainter_2d [frames, default 10] [picture.png]
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/peers/frame_inputs.h"

namespace {

QColor colourOf(uint32_t argb) { return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24); }

} // namespace

int main(int argc, char** argv)
{
    using namespace peers;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<QImage> tiles;
    for (int i = 0; i < kTiles; ++i) {
        QImage tile(kTileSide, kTileSide, QImage::Format_RGB32);
        const std::vector<uint32_t> pixels = tilePixels(kTileSide, kTileSide, i);
        for (int y = 0; y < kTileSide; ++y)
            std::memcpy(tile.scanLine(y), pixels.data() + static_cast<size_t>(y) * kTileSide, 4u * kTileSide);
        tiles.push_back(tile);
    }
    const std::vector<TrackPoint> track = trackPoints();
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    QImage buffer(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Sized by its cell, as the engine's label font is: the em that makes ascent + descent 16
    // pixels, given in points at the picture's resolution (a pixel size would be whole pixels).
    font.setPixelSize(100);
    const double cellPerEm = (QFontMetricsF(font).ascent() + QFontMetricsF(font).descent()) / 100;
    font.setPointSizeF(kLabelCellPixels / cellPerEm * 72 / frame.logicalDpiY());

    auto draw = [&] {
        {
            QPainter p(&buffer);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(buffer.rect(), Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(kTileScaleX, kTileScaleY);
            for (int i = 0; i < kTiles; ++i)
                p.drawImage(QPointF(i % kTileColumns * kTileSide, i / kTileColumns * kTileSide), tiles[i]);
        }
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, buffer);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colourOf(kTrackColour), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
        for (size_t i = 0; i + 1 < track.size(); ++i)
            p.drawLine(QPointF(track[i].x, track[i].y), QPointF(track[i + 1].x, track[i + 1].y));

        p.setFont(font);
        const QFontMetrics metrics(font, &frame);
        for (int i = 0; i < kLabels; ++i) {
            const QString text = QString::fromStdString(labelText(i));
            const double left = labelLeft(i), top = labelTop(i), right = left + metrics.horizontalAdvance(text);
            const double height = metrics.height(), middle = top + height / 2;
            p.setPen(QPen(Qt::black, height + 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(left - 4, middle), QPointF(right + 4, middle));
            p.setPen(QPen(Qt::white, height + 1, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(left - 3, middle), QPointF(right + 3, middle));
            p.setPen(colourOf(kShadowColour));
            for (const auto& offset : kShadowOffsets)
                p.drawText(QPointF(left + offset[0], top + offset[1] + metrics.ascent()), text);
            p.setPen(colourOf(kLabelColour));
            p.drawText(QPointF(left, top + metrics.ascent()), text);
        }
    };

    const double median = medianMilliseconds(frames, draw);
    if (argc > 2)
        frame.save(QString::fromLocal8Bit(argv[2]));
    std::printf("%.3f\n", median);
    return 0;
}
