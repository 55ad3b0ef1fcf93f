/*
 * Splits a path once into drive, folder, name and extension, and returns the part asked for by
 * number. The work runs inside an error trap, so a bad part number raised there leaves the result
 * empty.
 */
#include "app/text/path_helpers.h"

#include "platform/forms/errors.h"

namespace mapwright {

namespace {

constexpr char kSeparator = '/';

struct PathParts {
    std::string drive, folder, name, extension;
};

PathParts splitPath(const std::string& path)
{
    PathParts parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    bool extensionTaken = false;
    // Read from the end, so the last dot starts the extension and the first separator met ends the
    // search; dots in folder names are never reached. "C:/maps/v1.2/trip.gpx" gives "C:",
    // "/maps/v1.2/", "trip" and ".gpx".
    for (size_t i = rest.size(); i-- > 0;) {
        if (rest[i] == '.' && !extensionTaken) {
            extensionTaken = true;
            if (i + 1 < rest.size())
                parts.extension = rest.substr(i);
            rest.resize(i);
        } else if (rest[i] == kSeparator && i + 1 < rest.size()) {
            parts.name = rest.substr(i + 1);
            parts.folder = rest.substr(0, i + 1);
            return parts;
        }
    }
    parts.name = rest;
    return parts;
}

} // namespace

std::string GetFilename(const std::string& path, int part)
{
    forms::ErrorTrap trap("modMain", "GetFilename");
    std::string result;
    trap([&] {
        if (part < 0 || part > 3)
            forms::Raise(1, "modMain", "Application-defined or object-defined error");
        const PathParts parts = splitPath(path);
        const std::string* pick[] = {&parts.drive, &parts.folder, &parts.name, &parts.extension};
        result = *pick[part];
    });
    return result;
}

} // namespace mapwright
