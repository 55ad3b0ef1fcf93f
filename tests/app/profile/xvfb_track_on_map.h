#pragma once
// Where a driver finds the shaded track on a picture of the main window, to click it as a user
// does.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <vector>

namespace xvfbtest {

// How far a track pixel lies from the black and white boxes: farther than the strokes of the
// notices' large yellow letters reach into their box.
inline constexpr int kClearOfBoxes = 10;

// A pixel of the shaded track: strongly coloured, in the map, away from the black and white
// boxes of the map's notices and the file's name. The middle one from left to right, so that
// a stray notice letter is not taken.
inline QPoint trackPixel(const QImage& window)
{
    auto strong = [&](int x, int y) {
        const QColor c = window.pixelColor(x, y);
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 150;
    };
    auto plain = [&](int x, int y) {
        const QColor c = window.pixelColor(x, y);
        const int low = std::min({c.red(), c.green(), c.blue()}), high = std::max({c.red(), c.green(), c.blue()});
        return high < 40 || low > 250;
    };
    std::vector<QPoint> found;
    for (int y = 60; y < window.height() * 3 / 5; ++y)
        for (int x = 160; x < window.width() - 160; ++x) {
            if (!strong(x, y))
                continue;
            bool nearBox = false;
            for (int dy = -kClearOfBoxes; dy <= kClearOfBoxes && !nearBox; ++dy)
                for (int dx = -kClearOfBoxes; dx <= kClearOfBoxes && !nearBox; ++dx)
                    nearBox =
                        plain(std::clamp(x + dx, 0, window.width() - 1), std::clamp(y + dy, 0, window.height() - 1));
            if (!nearBox)
                found.push_back(QPoint(x, y));
        }
    if (found.empty())
        return QPoint(-1, -1);
    std::sort(found.begin(), found.end(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
    return found[found.size() / 2];
}

} // namespace xvfbtest
