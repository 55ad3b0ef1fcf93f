#pragma once
// Changes the points of one track: simplify to a number of points, interpolate points along a
// spline, or split into pieces of a fixed size. The control does the work (doSpline); simplify
// and interpolate show a preview that OK makes the track's points and every other way of closing
// throws away. One preview runs at a time: a request while one runs is done once it returns.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

#include "app/trackwin/track_calls.h"

namespace mapwright {

// The interpolation strength for a position of the strength slider (-100 to 100).
double SplineStrength(int position);
// Tracks with this many points or more are previewed only on request (Enter or OK).
inline constexpr int kAutoPreviewLimit = 15000;

class frmSplineForm : public forms::Form {
public:
    frmSplineForm();

    forms::OptionButton optSimp{this, "optSimp"};
    forms::Frame Frame2{this, "Frame2"};
    forms::Label Label4{&Frame2, "Label4"};
    forms::TextBox simpbox{&Frame2, "simpbox"};
    forms::Label numPointsLbl{&Frame2, "numPointsLbl"};
    forms::Slider numsimplify{&Frame2, "numsimplify"};
    forms::OptionButton optsplit{this, "optsplit"};
    forms::Frame Frame3{this, "Frame3"};
    forms::Label Label1{&Frame3, "Label1"};
    forms::TextBox splitbox{&Frame3, "splitbox"};
    forms::Label Label5{&Frame3, "Label5"};
    forms::OptionButton optSpline{this, "optSpline"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label2{&Frame1, "Label2"};
    forms::Slider mult{&Frame1, "mult"};
    forms::Label multlabel{&Frame1, "multlabel"};
    forms::Label Label3{&Frame1, "Label3"};
    forms::Slider numPoints{&Frame1, "numPoints"};
    forms::CheckBox Paramcheck{&Frame1, "Paramcheck"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancle{this, "cmdCancle"};

    std::string StaticRightClick_Layer;
    int32_t StaticRightClick_track = 0;

    void cmdOK_Click();
    // Takes the box's number of points to the slider (within its range, saying so when it is not)
    // and previews it; true when the number was taken as typed.
    bool applySimplifyBox();

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    enum class Preview { None, Simplify, Spline };
    void layOut();
    void updateMode();
    bool autoPreviewAllowed();
    void requestPreview(Preview kind);
    bool runPreview(Preview kind);
    bool previewSimplify();
    bool previewSpline();
    bool previewFailed(double result);
    const char* splitSizeRefusal();
    double send(SplineCommand command, int32_t count, double strength);
    static void numberKeysOnly(int& KeyAscii);
    static bool refusedFraction(forms::TextBox& box, const char* notWhole);

    bool previewRunning_ = false;
    Preview pendingPreview_ = Preview::None;
    // The slider positions of the last interpolation preview.
    struct SplinePositions {
        int strength = 0;
        int points = 0;
    };
    SplinePositions previewedSpline_;
};

inline forms::DefaultInstance<frmSplineForm> frmSpline;

// Opens the dialog on a track of `points` points (as the track's popup menu does).
void OpenSplineDialog(const std::string& path, int32_t track, int32_t points);

} // namespace mapwright
