#pragma once
// The place-name search service's XML answer: one waypoint per place, named by its display name.
#include <string_view>

#include "terrakit/model/records.h"

namespace terrakit {

// The path the search-result layer carries.
inline constexpr const char* kSearchResultsPath = "nom convert xml";

// The number of places in an answer: its closing place tags.
int countSearchPlaces(std::string_view answer);
// Fills the layer (given its defaults here) with the answer's places: latitude and longitude
// from the attributes lat and lon (-1 when absent), the name from display_name (cut to the
// waypoint's text size). 0, or -1 when a place's attribute list is rejected; the places read
// before it stay.
int ReadSearchResults(std::string_view answer, Layer& layer);

} // namespace terrakit
