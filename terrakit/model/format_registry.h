#pragma once
// Ties each file format to the layer store by extension, so the store never includes a format.
// A format file registers its functions with a static FormatRegistration:
//
//   static const FormatRegistration gpx{".gpx", {.read = readTrack_GPX, .write = writeTrack_GPX}};
//
// What the store does with an extension (opens it, saves a layer as that file, exports to it) is
// the format's row of platform/port/file_formats.h, which the program reads too.
#include <string>
#include <string_view>
#include <vector>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Fills a freshly constructed layer from a file (it gives the layer its defaults itself).
// kOk, else kFailed or a negative code of the format's own (file_results.h).
using TrackReader = int (*)(const std::string& path, Layer& layer);
// Fills a layer from a document already in memory (a KML member of a KMZ archive).
using TrackBufferReader = int (*)(std::string_view document, const std::string& path, Layer& layer);
// Writes a layer to the target path; kOk or a negative code.
using TrackWriter = int (*)(const std::string& path, const Layer& layer);
// A file that is not a layer (the view-parameter file): acted on, its result returned as is.
using FileAction = int (*)(const std::string& path);

struct FormatFunctions {
    TrackReader read = nullptr;
    TrackBufferReader readBuffer = nullptr;
    TrackWriter write = nullptr;
    FileAction act = nullptr;
};

// Registers (or completes) the functions of an extension such as ".gpx"; letter case is ignored.
void registerFormat(std::string_view extension, const FormatFunctions& functions);
// The functions registered for an extension; all null when none.
FormatFunctions formatFor(std::string_view extension);

// The extensions with a function registered, lower case.
std::vector<std::string> registeredExtensions();

// Replaces every function of an extension and returns what was there (tests put their own
// formats in and restore the real ones afterwards).
FormatFunctions replaceFormat(std::string_view extension, const FormatFunctions& functions);

struct FormatRegistration {
    FormatRegistration(std::string_view extension, const FormatFunctions& functions)
    {
        registerFormat(extension, functions);
    }
};

} // namespace terrakit
