#pragma once
// The Geosnap photo page: a folder that goes on a web site as it is, with a topographic and an
// aerial picture of the map view, the layer's elevation profile, a thumbnail and a copy of every
// photo in view, and index.html tying them together.
//
// UI thread only. The map pictures, the profile and the thumbnails come from the map view,
// which lives above this room: the caller hands them in as PhotoPageMap.
//
// The page's files replace an earlier page's together: each is staged first (the profile picture
// too, which the host saves where the exportProfile event names), and they are moved in as one
// set whose renames are recorded before the first (platform/port/staged_file_set.h), so that a
// kill at any moment leaves the earlier page whole or, once the renames are recorded, the new one
// whole after the next sweep of the folder; never new map pictures under the earlier index.html.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

struct PhotoPageMap {
    int32_t viewWidth = 0, viewHeight = 0;
    bool photosShown = false, waypointsShown = false;
    // Draw the view on the topographic and on the aerial tile set: the picture as a JPEG file's
    // bytes; false when it could not be made.
    std::function<bool(std::vector<uint8_t>& jpeg)> pictureTopographic;
    std::function<bool(std::vector<uint8_t>& jpeg)> pictureAerial;
    // Sends the track's profile to the host.
    std::function<void(const Track& track)> sendProfile;
    // The waypoint's rectangle on the map (left, top, right, bottom); called under sceneLock.
    std::function<std::array<int32_t, 4>(const Waypoint& waypoint)> photoRect;
    // A thumbnail of the photo at source as a JPEG file's bytes; false when it could not be made.
    std::function<bool(const std::string& source, int width, int height, std::vector<uint8_t>& jpeg)> makeThumbnail;
};

inline constexpr int kPhotoPageWritten = 1;
inline constexpr int kPhotoPageFailed = -1;

// Builds the page of the loaded layer at layerPath into destination. 1 when it was written,
// -1 when a map picture or the page could not be saved (after telling the user; every earlier
// file of the folder then stays as it was).
int exportGeosnapPage(const std::string& destination, const std::string& layerPath, int thumbWidth, int thumbHeight,
    const PhotoPageMap& map);

// A photo link's file name: what follows its last '/' or '\'; empty when that names no file.
std::string photoFileNameOf(const std::string& link);

// Whether the photo page may copy the file at link: a regular JPEG file inside pictureFolder.
bool mayCopyPagePhoto(const std::string& link, const std::string& pictureFolder);

} // namespace terrakit
