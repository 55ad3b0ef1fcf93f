#pragma once
// Elevation queries answered from the DEM files, as once a host has sent its 3-D settings with
// downloaded elevations off (the engine starts with them on); the settings as they were come back
// when the scope ends.
#include "terrakit/terrain/settings3d.h"

namespace terrakit::testing {

class DemFilesAnswer {
public:
    DemFilesAnswer() : saved_(settings3d) { apply(saved_, 0); }
    ~DemFilesAnswer() { apply(saved_, saved_.forceNasa); }
    DemFilesAnswer(const DemFilesAnswer&) = delete;
    DemFilesAnswer& operator=(const DemFilesAnswer&) = delete;

private:
    static void apply(const Settings3d& s, int16_t forceNasa)
    {
        apply3dSettings(forceNasa, s.numVertices, s.unitSize, s.invertMouse, s.interpolation, s.verticalExag,
            s.showTracks, s.showWayPoints, s.textureRatio, s.showBall, s.showTransition);
    }

    Settings3d saved_;
};

} // namespace terrakit::testing
