/*
 * Describes the receiver as a file format row that holds only unitHolds, so the loss check for
 * saves also serves uploads.
 */
#include "terrakit/devices/upload_losses.h"

#include "terrakit/core/host_services.h"
#include "terrakit/model/save_losses.h"

namespace terrakit {

bool userAcceptsUploadLosses(const Layer& layer, unsigned unitHolds)
{
    const port::FileFormatRow unit{.extension = "", .capabilities = 0, .holds = unitHolds};
    SaveLosses losses = saveLossesOf(layer, unit);
    losses.waypoints = 0;
    if (!losses.any())
        return true;
    // Any answer other than Yes counts as a refusal.
    return hostMessageBox(uploadLossQuestion(lossQuestionName(layer), losses, unit), MB_YESNO | MB_ICONQUESTION) ==
        IDYES;
}

} // namespace terrakit
