#pragma once
// Geosnap, the photo geotagging tool: reads the Exif data of a layer's photos and places each
// by its capture time on the layer's time-stamped tracks, or by the position the camera
// recorded; placed photos become "Photo" waypoints and, where asked, get the position written
// into their Exif header by ExifTool.
//
// UI thread only. The run holds no engine lock while it asks the user, reports progress or waits
// for ExifTool: it reads the layer under sceneLock, works on its copy, and changes the layer's
// waypoints under sceneLock, repainting only after the lock is given back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// Every JPEG ("*.jpg", "*.jpeg", letter case ignored) of the folder that holds a readable Exif
// block, first the .jpg then the .jpeg files, each by name; ExifTool's "_original" copies are
// skipped. None (after telling the user) when there is no JPEG or none was readable.
std::optional<std::vector<PhotoRecord>> scanPhotoFolder(const std::string& folder);

// The layer's photo list becomes what scanPhotoFolder finds in its picture folder. 0, or -1
// when no photo was read (or the layer has no picture folder or is not loaded).
int loadLayerPhotos(const std::string& layerPath);

// Places the layer's photo list (see above). placeWaypoints: make photo waypoints; writeExif:
// write the positions of photos placed by time. 0, or -1 when nothing could be placed.
int placePhotos(const std::string& layerPath, const std::string& urlPrefix, bool placeWaypoints, bool writeExif);

// Removes the layer's photo waypoints and its photo list. 0.
int unplacePhotos(const std::string& layerPath);

// The waypoint texts of a placed photo.
std::string photoWaypointComment(float bearing);
std::string photoWaypointLink(const std::string& urlPrefix, const PhotoRecord& photo);

} // namespace terrakit
