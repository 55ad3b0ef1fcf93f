// The control's events that the main window itself handles, and the files pane's. The windows of
// the other rooms connect theirs when the window loads (main_rooms.h); an event no room handles
// yet is noted in the log once (ControlEvents).
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

// The shading range the small handler writes.
double ScaleMin = 0, ScaleMax = 0;

void frmMainForm::connectControlEvents()
{
    using E = ControlEvent;
    events_.on(E::updateStatusBar, [this](const EventArgs& a) { GPS_updateStatusBar(a.text(0)); });
    events_.on(E::mouseMoved, [this](const EventArgs& a) { GPS_mouseMoved(a.number(0), a.number(1), a.i2(2)); });
    events_.on(E::updateZoom, [this](const EventArgs& a) { GPS_updateZoom(a.number(0)); });
    events_.on(E::updateTileSet, [this](const EventArgs& a) { GPS_updateTileSet(a.i4(0)); });
    // Never raised by the control; its handler does nothing.
    events_.on(E::floaterror, [](const EventArgs&) {});
    events_.on(E::updateScale, [this](const EventArgs& a) {
        forms::IgnoreErrors([&] {
            ScaleMin = a.number(0);
            ScaleMax = a.number(1);
        });
        RunViewHooks(handOffs_.shadingRangeChanged);
    });
    events_.on(E::updateImageProps, [this](const EventArgs& a) {
        AlphaBlendType = a.i2(0);
        AlphaBlendValue = a.number(1);
        BrightnessPro = a.number(2);
        ContrastPro = a.number(3);
        Sharpness = a.number(4);
        RunViewHooks(handOffs_.blendChanged);
    });
    events_.on(E::setViewMode, [this](const EventArgs& a) { GPS_setViewMode(a.flag(0)); });
    events_.on(E::setMainWindowSize, [this](const EventArgs& a) { GPS_setMainWindowSize(a.i4(0), a.i4(1)); });
    connectFileEvents(events_);
    connectViewAndPopupEvents();
}

} // namespace mapwright
