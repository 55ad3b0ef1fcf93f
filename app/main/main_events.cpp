// Routing the control's events to the main window's GPS_ handlers. The table is fixed: one
// handler per event identifier. Events whose window is not part of the program yet are taken
// and left without effect until that window exists.
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

struct EventArgs {
    com::Variant* args;
    unsigned count;
    std::string text(unsigned i) const { return i < count ? std::string(com::variantText(args[i])) : std::string(); }
    double number(unsigned i) const { return i < count ? com::numericValue(args[i]) : 0; }
    int16_t i2(unsigned i) const { return static_cast<int16_t>(number(i)); }
    int32_t i4(unsigned i) const { return static_cast<int32_t>(number(i)); }
};

// Events the control never raises (7 has an empty handler; 22 and 29 none) and events whose
// window arrives with its own room: the profile chart, the per-file windows, the waypoint
// dialog, the context menus, the live position, the tool and dialog windows.
constexpr com::DISPID kWaitingForTheirWindows[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 20, 21, 23, 25, 27, 28,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 44, 45, 46, 47, 48, 49};

} // namespace

// Shared variables the small handlers write.
std::string RemovableDrivePath;
double ScaleMin = 0, ScaleMax = 0;

void frmMainForm::connectControlEvents()
{
    auto on = [this](com::DISPID id, std::function<void(const EventArgs&)> handler) {
        GPS.OnEvent(id, [handler](com::Variant* args, unsigned count) { handler(EventArgs{args, count}); });
    };
    on(1, [this](const EventArgs& a) { GPS_updateStatusBar(a.text(0)); });
    on(2, [this](const EventArgs& a) { GPS_mouseMoved(a.number(0), a.number(1), a.i2(2)); });
    on(3, [this](const EventArgs& a) {
        GPS_updateLayer(a.text(0), a.number(1), a.i4(2), a.i4(3), a.text(4), a.number(5), a.number(6), a.number(7),
            a.text(8), a.i2(9), a.i2(10), a.i2(11));
    });
    on(4, [this](const EventArgs& a) { GPS_updateZoom(a.number(0)); });
    on(5, [this](const EventArgs& a) { GPS_updateTileSet(a.i4(0)); });
    on(15, [](const EventArgs& a) {
        forms::IgnoreErrors([&] {
            ScaleMin = a.number(0);
            ScaleMax = a.number(1);
        });
    });
    on(19, [](const EventArgs& a) {
        AlphaBlendType = a.i2(0);
        AlphaBlendValue = a.number(1);
        BrightnessPro = a.number(2);
        ContrastPro = a.number(3);
        Sharpness = a.number(4);
    });
    on(24, [this](const EventArgs& a) {
        GPS_updateLayerP2(a.i2(0), a.text(1), a.text(2), a.text(3), a.text(4), a.text(5), a.text(6), a.number(7),
            a.number(8), a.number(9), a.number(10), a.number(11), a.number(12), a.number(13), a.number(14));
    });
    on(26, [this](const EventArgs& a) { GPS_setViewMode(a.number(0) != 0); });
    on(41, [this](const EventArgs& a) { GPS_setMainWindowSize(a.i4(0), a.i4(1)); });
    on(43, [](const EventArgs& a) { RemovableDrivePath = a.text(0); });
    for (com::DISPID id : kWaitingForTheirWindows)
        GPS.OnEvent(id, [](com::Variant*, unsigned) {});
}

} // namespace mapwright
