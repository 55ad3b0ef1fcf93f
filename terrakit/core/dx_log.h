#pragma once
// The log line of a failed graphics call: "DirectX Error [source:line]: NAME".
#include "platform/gfx/result.h"

namespace terrakit {

// Logs result when it is a failure; answers it unchanged.
gfx::HResult logDxResult(const char* source, int line, gfx::HResult result);

} // namespace terrakit
