#pragma once
// The proxy password never lies in the settings file in clear and never reaches the log: it is
// kept in a file beside the settings that only the user can read.
#include <string>

namespace mapwright {

// The file beside the settings file that holds the password.
std::string proxyPasswordPath(const std::string& settingsPath);
std::string loadProxyPassword(const std::string& settingsPath);
// An empty password removes the file. False when it could not be written.
bool storeProxyPassword(const std::string& settingsPath, const std::string& password);

} // namespace mapwright
