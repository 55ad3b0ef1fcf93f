#include "app/shell/engine_calls.h"

#include "app/shell/control_call.h"

namespace mapwright {
namespace {

// The commands of `requestClimbingStats` that assign elevations and cancel it.
constexpr int32_t kClimbAssignElevations = 1;
constexpr int32_t kClimbCancelAssignment = 3;

} // namespace

double SendDebugCommand(DebugCommand command, const std::string& file, double first, double second)
{
    return CallControl(
        "cmdDebug", {I2Arg(static_cast<int16_t>(command)), TextArg(file), TextArg(""), R8Arg(first), R8Arg(second)});
}

double AssignElevations(const std::string& path, int interpolation, bool coarseTiles)
{
    return CallControl("requestClimbingStats",
        {TextArg(path), I4Arg(kClimbAssignElevations), I2Arg(0), R8Arg(0), R8Arg(0), R8Arg(0), R8Arg(0),
            I2Arg(interpolation), I2Arg(coarseTiles ? 1 : 0)});
}

void CancelElevationAssignment()
{
    CallControl("requestClimbingStats",
        {TextArg(""), I4Arg(kClimbCancelAssignment), I2Arg(0), R8Arg(0), R8Arg(0), R8Arg(0), R8Arg(0), I2Arg(0),
            I2Arg(0)});
}

std::string CustomMapsFolder() { return CallControlText("getCustomMapsDir"); }

} // namespace mapwright
