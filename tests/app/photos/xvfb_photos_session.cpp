// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox), in a
// mount namespace of its own (unshare --mount) where /usr/bin/exiftool is hidden under /dev/null,
// as on a machine without the package. On a loaded GPX file it opens geotagging as a user would
// (Alt+A, G), picks the photo folder, ticks the writing of Exif headers and begins: the ExifTool
// notice must come up. The notice is photographed frame and all (kept as PNG), each of its
// captions looked at in the picture, then closed with its OK button; the geotagging window and
// the program are closed last.
//     xvfb_photos_session <program> <folder for the PNGs> <GPX file>
// Prints "exiftool: hidden|absent", "step <name>: <width>x<height> drawn|black on-screen|off-screen",
// "caption <name>: whole|cut at the right|cut at the bottom|empty", "notice closed by OK" and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <QRect>
#include <sys/mount.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_shots.h"

namespace xvfb_photos_session {
using namespace xvfbtest;

namespace {

// Where the program looks for ExifTool, and what hides it.
constexpr const char* kExifToolPath = "/usr/bin/exiftool";
constexpr const char* kNothing = "/dev/null";
// The least size of a window the keys open (the tooltips and menus are smaller or are not ours).
constexpr int kLeastWindowWidth = 200, kLeastWindowHeight = 100;
// A pixel this much darker than the window's face, in the sum of its channels, is text.
constexpr int kInkContrast = 150;

// A check box takes a click on its box, at its left.
constexpr int kCheckBoxInset = 8;

// The notice's captions: what the test calls them and the notice's control that shows them.
struct CaptionPlace {
    const char* name;
    const char* control;
};
constexpr CaptionPlace kNoticeCaptions[] = {
    {"heading", "Label1"}, {"program", "Label3"}, {"package", "Label2"}, {"ok", "OKButton"}};

struct PhotoSession : FramedSession {
    // The program's framed window besides the ones named, at least a small dialog's size.
    xcb_window_t windowBesides(const std::vector<xcb_window_t>& besides)
    {
        for (const TopWindow& w : framedClientsOf(display, pid))
            if (std::find(besides.begin(), besides.end(), w.id) == besides.end() && w.width >= kLeastWindowWidth &&
                w.height >= kLeastWindowHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
    bool showing(xcb_window_t window)
    {
        for (const TopWindow& w : framedClientsOf(display, pid))
            if (w.id == window)
                return true;
        return false;
    }
};

// Hides ExifTool in this mount namespace; answers what was done, or empty when it could not be.
std::string hideExifTool()
{
    struct stat found { };
    if (stat(kExifToolPath, &found) != 0)
        return "absent";
    if (mount(kNothing, kExifToolPath, nullptr, MS_BIND, nullptr) != 0)
        return {};
    struct stat now { };
    return stat(kExifToolPath, &now) == 0 && !S_ISREG(now.st_mode) ? "hidden" : std::string();
}

bool isInk(QRgb pixel, QRgb face)
{
    const int lightness = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
    return qRed(face) + qGreen(face) + qBlue(face) - lightness >= kInkContrast;
}

// A caption cut by its control leaves its text's ink on the control's last column or row.
std::string captionState(const QImage& client, const QRect& place)
{
    const QRect area = place.intersected(client.rect());
    const QRgb face = client.pixel(area.right() - 1, area.top());
    bool any = false, right = false, bottom = false;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(client.pixel(x, y), face)) {
                any = true;
                right |= x == area.right();
                bottom |= y == area.bottom();
            }
    if (!any)
        return "empty";
    return right ? "cut at the right" : bottom ? "cut at the bottom" : "whole";
}

// The push button's face is ink-free at its edge only inside its border: its text is looked at
// within the border.
QRect captionArea(PhotoSession& s, xcb_window_t notice, const CaptionPlace& caption)
{
    constexpr int kButtonBorder = 3;
    const QRect pixels = s.placeOf(notice, caption.control).translated(-s.origin(notice));
    return std::string(caption.name) == "ok"
        ? pixels.adjusted(kButtonBorder, kButtonBorder, -kButtonBorder, -kButtonBorder)
        : pixels;
}

// The photo folder as a user picks it: the "..." button's folder chooser, which opens on the
// folder last used, taken as it stands.
bool choosePhotoFolder(PhotoSession& s, xcb_window_t geotagging)
{
    s.focus(geotagging);
    if (!clickControl(s, geotagging, "cmdSetPicDir"))
        return false;
    xcb_window_t chooser = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (chooser = s.windowBesides({s.main, geotagging})) != XCB_WINDOW_NONE; }))
        return false;
    bool painted = false;
    settledFrame(s, chooser, painted);
    std::printf("folder chooser open\n");
    s.focus(chooser);
    return answerFileDialog(s, chooser, {}, kFramedKeyDelayMs);
}

// Geotagging as a user without ExifTool begins it: Exif writing ticked, then Begin Geosnap.
bool beginWritingExif(PhotoSession& s, xcb_window_t geotagging)
{
    s.focus(geotagging);
    const QRect box = s.placeOf(geotagging, "writeEXIFCheck");
    return !box.isEmpty() && clickAt(QPoint(box.left() + kCheckBoxInset, box.center().y())) &&
        clickControl(s, geotagging, "cmdPlacePics");
}

bool closeAndWait(PhotoSession& s, xcb_window_t window)
{
    askToClose(s.display, window);
    return s.waitUntil([&] { return !s.showing(window); });
}

} // namespace

int main(int argc, char** argv)
{
    PhotoSession s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_photos_session <program> <png folder> <gpx file>", 3))
        return status;
    const std::string hidden = hideExifTool();
    if (hidden.empty())
        return failFramed(s, std::string("could not hide ") + kExifToolPath);
    std::printf("exiftool: %s\n", hidden.c_str());
    if (const std::string why = startFramed(s, {argv[1], argv[3]}); !why.empty())
        return failFramed(s, why);
    // The file is loaded once the main window's picture stops changing.
    bool painted = false;
    settledFrame(s, s.main, painted);

    s.focus(s.main);
    if (!pressKeys({"alt+a", "g"}, kFramedKeyDelayMs))
        return failFramed(s, "xdotool");
    xcb_window_t geotagging = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (geotagging = s.windowBesides({s.main})) != XCB_WINDOW_NONE; }))
        return failFramed(s, "Analysis > Geosnap opened no window");
    settledFrame(s, geotagging, painted);
    std::printf("geotagging open\n");
    if (!choosePhotoFolder(s, geotagging))
        return failFramed(s, "the photo folder chooser");
    const QImage chosen = settledFrame(s, geotagging, painted);
    s.save(chosen, "geotagging-folder-chosen");
    if (!beginWritingExif(s, geotagging))
        return failFramed(s, "xdotool");
    xcb_window_t notice = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (notice = s.windowBesides({s.main, geotagging})) != XCB_WINDOW_NONE; })) {
        s.save(s.shot(frameAround(s.display, geotagging)), "geotagging-without-notice");
        return failFramed(s, "Begin Geosnap brought no notice");
    }

    const QImage framed = settledFrame(s, notice, painted);
    s.save(framed, "exiftool-notice");
    std::printf("step notice: %dx%d %s %s\n", framed.width(), framed.height(), painted ? "drawn" : "black",
        wholeOnScreen(s.display, frameAround(s.display, notice)) ? "on-screen" : "off-screen");
    const QImage client = s.shot(notice);
    for (const CaptionPlace& caption : kNoticeCaptions)
        std::printf("caption %s: %s\n", caption.name, captionState(client, captionArea(s, notice, caption)).c_str());

    if (!clickControl(s, notice, "OKButton"))
        return failFramed(s, "xdotool");
    if (!s.waitUntil([&] { return !s.showing(notice); }))
        return failFramed(s, "the notice stayed after OK");
    std::printf("notice closed by OK\n");
    if (!closeAndWait(s, geotagging))
        return failFramed(s, "the geotagging window did not close");

    return finishFramed(s);
}

} // namespace xvfb_photos_session
