#pragma once
// The shading-scale legend: the colour bar the map's tracks are shaded with, labelled with the
// values at its ends, and a map scale bar with the ground distance it covers. It keeps nothing
// of its own; every paint reads the current range and map scale.
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmScaleForm : public forms::Form {
public:
    frmScaleForm();

    forms::PictureBox escale{this, "escale"};
    forms::Label maxLabel{this, "maxLabel"};
    forms::Label minLabel{this, "minLabel"};
    forms::Line Line1{this, "Line1"};
    forms::Line Line2{this, "Line2"};
    forms::Line Line3{this, "Line3"};
    forms::Label scalelabel{this, "scalelabel"};

    void escale_Paint();
    // The map scale bar's label: the ground its width covers at the map's scale and latitude.
    std::string barText();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Paint() override;

private:
    void writeEndLabels();
};

inline forms::DefaultInstance<frmScaleForm> frmScale;

// Window > Shading Scale: the legend beside the main window's top-left corner.
void mnuScale_Click();
// Repaints the legend when it is loaded (a new shading range or map scale).
void RepaintShadingScale();
// The map moved: the legend's bar is written again when the ground it spans changed (it depends
// on the latitude the map shows).
void FollowMapInShadingScale();

} // namespace mapwright
