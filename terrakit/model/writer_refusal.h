#pragma once
// A writer that will not write a layer (it holds nothing the format keeps) says why as a failed
// save does: the reason goes to the log with the writer's name and the target, and to the host as
// the save's reason (port::lastSaveFailure), which the user is told with the target's name.
#include <string>

namespace terrakit {

// Logs and keeps the reason; answers code, the writer's result.
int refuseToWrite(const char* writer, const std::string& path, const std::string& reason, int code);

} // namespace terrakit
