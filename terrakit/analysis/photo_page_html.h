#pragma once
// The text of the Geosnap photo page: an image map of the photos over the topographic picture,
// a roll-over preview, the trip's texts and summary and a table of thumbnails.
//
// Everything that comes from the layer or from file names is escaped for where it lands: HTML
// text and attribute values, JavaScript string literals, and URLs (file names become relative
// addresses; the layer's link is written as a link only when it is http, https or relative).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

struct PhotoPageEntry {
    int32_t index = 0; // the waypoint's index in the layer
    std::string fileName;
    std::array<int32_t, 4> rect{}; // left, top, right, bottom on the map picture
};

struct PhotoPageContent {
    std::string title;
    std::string description, author, email, link, linkText, keywords;
    int64_t layerTime = 0;
    LayerStatistics stats;
    int32_t viewWidth = 0, viewHeight = 0;
    int32_t thumbWidth = 0, thumbHeight = 0;
    std::vector<PhotoPageEntry> photos;
};

// The page, with "\n" line ends (the caller writes it in text mode).
std::string geosnapPageHtml(const PhotoPageContent& page);

// Text and attribute values: & < > " ' as entities.
std::string htmlEscape(const std::string& text);
// A file name as a relative address: everything but unreserved characters percent-encoded.
std::string relativeFileAddress(const std::string& fileName);
// http, https and mailto addresses and addresses without a scheme.
bool isAllowedPageLink(const std::string& link);

} // namespace terrakit
