#pragma once
// The proxy password never lies in the settings file in clear and never reaches the log: it is
// kept in a file beside the settings that only the user can read.
#include <string>

namespace mapwright {

// The file beside the settings file that holds the password.
std::string proxyPasswordPath(const std::string& settingsPath);
std::string loadProxyPassword(const std::string& settingsPath);
// An empty password removes the file. False when it could not be written (the file then stays as
// it was), with the system's reason in error. The file is written through the safe save, its copy
// readable by the user alone from its creation: a save killed on its way leaves no trace of the
// password for others, and the next start removes the copy.
bool storeProxyPassword(const std::string& settingsPath, const std::string& password, std::string* error = nullptr);

} // namespace mapwright
