#pragma once
// Controls without a value: Frame (a captioned container; controls made with the frame as
// parent sit inside it, measure in twips from its corner, and report it as their Container;
// without a border it shows neither border nor caption),
// Image (a picture, stretched or at its own size) and Line (a straight line between two points
// of its container).
#include <QPixmap>

#include "platform/forms/control.h"

class QGroupBox;

namespace forms {

class Frame : public Control, public ControlParent {
public:
    Frame(ControlParent* parent, std::string name, int index = -1);
    std::string Caption() const;
    void Caption(const std::string& caption);
    // vbFixedSingle (the default) or vbBSNone.
    int BorderStyle() const;
    void BorderStyle(int style);

    Form& parentForm() override { return Parent(); }
    QWidget* containerWidget() override { return widget(); }
    double twipsPerUnit() const override { return 1.0; }
    Control* containerControl() override { return this; }

private:
    class Box;
    Box* box() const;
};

class Image : public Control {
public:
    Image(ControlParent* parent, std::string name, int index = -1);
    void Picture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }
    // Stretched pictures fill the control; otherwise the control takes the picture's size.
    void Stretch(bool stretch);

    std::function<void()> Click;

private:
    void show();
    QPixmap picture_;
    bool stretch_ = false;
};

// Loads a picture file; error 53 ("File not found") when it cannot be read.
QPixmap LoadPicture(const std::string& path);

class Line : public Control {
public:
    Line(ControlParent* parent, std::string name, int index = -1);
    // End points in the container's units.
    void Points(float x1, float y1, float x2, float y2);
    float X1() const { return x1_; }
    float Y1() const { return y1_; }
    float X2() const { return x2_; }
    float Y2() const { return y2_; }
    void BorderColor(uint32_t color);
    void BorderWidth(int pixels);

private:
    class Canvas;
    void place();
    Canvas* canvas() const;
    float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

} // namespace forms
