#pragma once
// PictureBox: a canvas the windows draw their charts and bars on, and a container of controls.
// The box measures in its ScaleMode, twips unless set to pixels: drawing, mouse events and the
// controls made with the box as parent, which sit inside it from its inner corner and move,
// hide and disable with it. With AutoRedraw on, drawings go to a picture that persists and is
// shown at each paint; with it off the box starts each paint from its back colour and its
// Picture, and its Paint handler draws again. Points, lines and boxes are rasterised here,
// pixel by pixel, in the draw mode (copy, XOR with the colour, or invert), so that the same
// drawing in XOR erases itself; only text is drawn by Qt, transparent, in the box's font. The
// box keeps the mouse while a button is held. A fixed single border takes two pixels on each
// side from the inner area.
#include <QImage>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/app_screen.h"
#include "platform/forms/control.h"

namespace forms {

enum DrawModeConstants : int { vbInvert = 6, vbXorPen = 7, vbCopyPen = 13 };
// The colour argument that stands for ForeColor.
constexpr int64_t kForeColor = -1;

class PictureBox : public Control, public ControlParent {
public:
    PictureBox(ControlParent* parent, std::string name, int index = -1);

    // vbBSNone (the default) or vbFixedSingle.
    int BorderStyle() const { return borderStyle_; }
    void BorderStyle(int style);

    bool AutoRedraw() const { return autoRedraw_; }
    void AutoRedraw(bool on);
    int DrawMode() const { return drawMode_; }
    // vbCopyPen, vbXorPen or vbInvert; anything else is error 380.
    void DrawMode(int mode);
    int DrawWidth() const { return drawWidth_; }
    void DrawWidth(int pixels);
    float CurrentX() const { return currentX_; }
    void CurrentX(float x) { currentX_ = x; }
    float CurrentY() const { return currentY_; }
    void CurrentY(float y) { currentY_ = y; }
    // The inner area in ScaleMode units.
    float ScaleWidth() const;
    float ScaleHeight() const;
    int ScaleMode() const { return scaleMode_; }
    // vbPixels or vbTwips; any other value measures in twips.
    void ScaleMode(int mode);

    // Fills the picture with BackColor, shows Picture on it again and moves CurrentX and
    // CurrentY to 0.
    void Cls();
    void PSet(float x, float y, int64_t color = kForeColor);
    // The line from (x1, y1) up to, not including, (x2, y2); CurrentX and CurrentY move to the
    // end. A box has its corners at both points, and a filled box fills them.
    void Line(
        float x1, float y1, float x2, float y2, int64_t color = kForeColor, bool box = false, bool filled = false);
    // Text at CurrentX, CurrentY with its top there; CurrentY moves to the next line.
    void Print(const std::string& text);
    float TextWidth(const std::string& text) const;
    float TextHeight(const std::string& text) const;
    // The colour of a pixel (0x00BBGGRR).
    uint32_t Point(float x, float y) const;

    // The persistent picture (with AutoRedraw) or the last painted one.
    const QImage& Image() const
    {
        fitSurface();
        return surface_;
    }
    // The picture the box shows at its top left under what is drawn; a null image for none.
    const QImage& Picture() const { return picture_; }
    void Picture(const QImage& picture);
    // Saves the picture; the extension chooses BMP or PNG. False when it cannot be written.
    bool SavePicture(const std::string& path) const;

    std::function<void()> Paint;
    std::function<void()> Resize;
    std::function<void()> Click;

    // ControlParent: the controls inside the box.
    Form& parentForm() override { return Parent(); }
    QWidget* containerWidget() override;
    double twipsPerUnit() const override;
    Control* containerControl() override { return this; }

protected:
    double mouseUnitsPerPixel() const override { return unitsPerPixel(); }
    void onMouse(QEvent::Type type, int button, int shift, double xPixels, double yPixels) override;
    void applyColors() override;

private:
    class Surface;
    friend class Surface;
    Surface* surface() const;
    double unitsPerPixel() const;
    int pixelOf(float units) const;
    int borderPixels() const;
    QSize innerSize() const;
    void startPicture();
    void onPaint();
    void onResized(int width, int height);
    void plot(int x, int y, uint32_t rgb);
    uint32_t penColor(int64_t color) const;
    void plotSet(std::vector<std::pair<int, int>>& pixels, uint32_t rgb);
    void showChanges();

    // The picture follows the box's size (also while the box is hidden and Qt holds back its
    // resize events); what was drawn stays at the top left.
    void fitSurface() const;
    mutable QImage surface_;
    QImage picture_;
    int borderStyle_ = 0;
    int scaleMode_ = vbTwips;
    bool autoRedraw_ = false;
    int drawMode_ = vbCopyPen;
    int drawWidth_ = 1;
    float currentX_ = 0;
    float currentY_ = 0;
    bool painting_ = false;
};

} // namespace forms
