#pragma once
// Layers for virtual-globe viewers (KML 2.2), for a web map page (a script of markers) and as a
// picture (SVG polylines). ".kml" is a saved format; ".js" and ".svg" are exports.
#include <string>
#include <string_view>

#include "terrakit/model/records.h"

namespace terrakit {

// kOk, or kFailed when the file cannot be created or written.
int writeTrack_KML(const std::string& path, const Layer& layer);
int writeTrack_JS(const std::string& path, const Layer& layer);
int writeTrack_SVG(const std::string& path, const Layer& layer);

// The text escaped for a single-quoted JavaScript string inside an HTML page.
std::string javaScriptStringText(std::string_view text);

// The file name of a path: what follows its last separator.
std::string documentNameOf(const std::string& path);

} // namespace terrakit
