#pragma once
// App and Screen, and the twips every window measures in: 1440 twips an inch, so 15 twips a
// pixel at 96 dpi; at any other DPI the screen's own ratio. Twips are held in 32-bit values.
#include <QCursor>
#include <cstdint>
#include <string>

namespace forms {

using Twips = int32_t;

enum ScaleModeConstants : int { vbTwips = 1, vbPixels = 3 };

// Twips per pixel at a logical DPI (15 at 96, 12 at 120).
double TwipsPerPixelAt(double dpi);
// Rounded conversions at a ratio of twips per pixel.
int TwipsToPixels(double twips, double twipsPerPixel);
Twips PixelsToTwips(double pixels, double twipsPerPixel);

class AppObject {
public:
    // "Mapwright" unless set.
    std::string Title() const;
    void Title(std::string title);
    // The program's folder, without a trailing separator.
    std::string Path() const;
    int Major() const;
    int Minor() const;
    int Revision() const;
};

enum MousePointerConstants : int {
    vbDefault = 0,
    vbArrow = 1,
    vbCrosshair = 2,
    vbIbeam = 3,
    vbSizePointer = 5,
    vbSizeNESW = 6,
    vbSizeNS = 7,
    vbSizeNWSE = 8,
    vbSizeWE = 9,
    vbUpArrow = 10,
    vbHourglass = 11,
    vbNoDrop = 12,
    vbArrowHourglass = 13,
    vbArrowQuestion = 14,
    vbSizeAll = 15,
    // The pointing hand over links.
    vbHand = 16,
    // The control's MouseIcon.
    vbCustom = 99,
};
// The Qt cursor of a pointer constant (the arrow for one without its own shape, and for
// vbCustom, whose picture the control holds).
QCursor CursorOf(int pointer);

class ScreenObject {
public:
    // From the primary screen's logical DPI, read at each call.
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;
    Twips Width() const;
    Twips Height() const;
    // vbDefault, vbArrow or vbHourglass for the whole program.
    int MousePointer() const;
    void MousePointer(int pointer);
};

extern AppObject App;
extern ScreenObject Screen;

} // namespace forms
