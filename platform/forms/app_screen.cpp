/*
 * Serves program-wide facts through two global objects, App and Screen, which hold no data
 * themselves. The title and the mouse pointer live in function-local statics reached through
 * titleStore and pointerStore. Screen sizes come from Qt's primary screen at each call and are
 * converted to twips by the free functions, with a separate ratio for each axis.
 */
#include "platform/forms/app_screen.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace forms {

AppObject App;
ScreenObject Screen;

namespace {

// The string is built on the first call, so it is ready even for a static initialiser in another
// file, whatever order those run in.
std::string& titleStore()
{
    static std::string title = "Mapwright";
    return title;
}

int& pointerStore()
{
    static int pointer = vbDefault;
    return pointer;
}

// Null when Qt has no screen; the callers then use 96 dpi for the ratio and 0 for the sizes.
QScreen* primary() { return QGuiApplication::primaryScreen(); }

} // namespace

// 144 dpi gives 10. Zero or a negative DPI gives 15, which also avoids dividing by zero.
double TwipsPerPixelAt(double dpi) { return dpi > 0 ? 1440.0 / dpi : 15.0; }

// lround takes halves away from zero: at 15 twips a pixel, 22 twips make 1 pixel and 23 make 2.
// The ratio must not be 0.
int TwipsToPixels(double twips, double twipsPerPixel) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }

Twips PixelsToTwips(double pixels, double twipsPerPixel)
{
    return static_cast<Twips>(std::lround(pixels * twipsPerPixel));
}

std::string AppObject::Title() const { return titleStore(); }
void AppObject::Title(std::string title) { titleStore() = std::move(title); }

std::string AppObject::Path() const { return QCoreApplication::applicationDirPath().toStdString(); }

int AppObject::Major() const { return MW_VERSION_MAJOR; }
int AppObject::Minor() const { return MW_VERSION_MINOR; }
int AppObject::Revision() const { return MW_VERSION_REVISION; }

double ScreenObject::TwipsPerPixelX() const
{
    return TwipsPerPixelAt(primary() ? primary()->logicalDotsPerInchX() : 96.0);
}

double ScreenObject::TwipsPerPixelY() const
{
    return TwipsPerPixelAt(primary() ? primary()->logicalDotsPerInchY() : 96.0);
}

// A screen 1920 pixels wide at 96 dpi gives 28800.
Twips ScreenObject::Width() const
{
    return primary() ? PixelsToTwips(primary()->geometry().width(), TwipsPerPixelX()) : 0;
}

Twips ScreenObject::Height() const
{
    return primary() ? PixelsToTwips(primary()->geometry().height(), TwipsPerPixelY()) : 0;
}

QCursor CursorOf(int pointer)
{
    // vbDefault, vbArrow and unlisted numbers share the default branch with vbCustom.
    switch (pointer) {
    case vbCrosshair: return Qt::CrossCursor;
    case vbIbeam: return Qt::IBeamCursor;
    case vbSizePointer:
    case vbSizeAll: return Qt::SizeAllCursor;
    case vbSizeNESW: return Qt::SizeBDiagCursor;
    case vbSizeNS: return Qt::SizeVerCursor;
    case vbSizeNWSE: return Qt::SizeFDiagCursor;
    case vbSizeWE: return Qt::SizeHorCursor;
    case vbUpArrow: return Qt::UpArrowCursor;
    case vbHourglass: return Qt::WaitCursor;
    case vbNoDrop: return Qt::ForbiddenCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    case vbArrowQuestion: return Qt::WhatsThisCursor;
    case vbHand: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

int ScreenObject::MousePointer() const { return pointerStore(); }

void ScreenObject::MousePointer(int pointer)
{
    // One override at most, so any number of hourglass calls is undone by one vbDefault.
    if (pointerStore() != vbDefault)
        QApplication::restoreOverrideCursor();
    // Stored only after the test above, which needs the previous value. vbDefault sets no new
    // override, so each widget's own cursor shows again.
    pointerStore() = pointer;
    if (pointer == vbHourglass)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (pointer == vbArrow)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

} // namespace forms
