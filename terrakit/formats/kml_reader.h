#pragma once
// KML documents as layers: placemark points as waypoints, gx:Track, LineString and Polygon
// placemarks as tracks, and a network link to the web-map service followed to its document.
// Registered with the layer store for ".kml"; the store hands it the KML member of a ".kmz".
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// kOk; kFailed when the file cannot be opened or read, or a network link names no address;
// kLinkedDocumentUnavailable when the linked document cannot be fetched.
int readTrack_KML(const std::string& path, Layer& layer);
// The same for a document already in memory; path names the layer.
int readKmlDocument(std::string_view document, const std::string& path, Layer& layer);

} // namespace terrakit
