#pragma once
// Searching places by name with the outside place-name search service (answering in XML): the
// places of the last answer become the search-result layer, which the overlays draw, and each is
// reported to the host; the map later moves to the one the user picks (view/search_result_view).
//
// UI thread only; the request blocks it until the service answers or the client gives up.
// searchResultsLayer is read by Paint, so it is changed under sceneLock.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "terrakit/model/records.h"
#include "terrakit/tiles/map_settings.h"

namespace terrakit {

inline constexpr int kMaxSearchResults = 100;
inline constexpr int kSearchAnswerBytes = 500000;

struct PlaceSearchSettings {
    // Scheme, host and port of the service.
    ServiceEndpoint service{true, "open.mapquestapi.com", 443};
    // The engine's own key, sent when the host has given none (mapSettings.placeSearchKey) or
    // only the one its settings start with. Like every key it is never logged.
    std::string engineKey = "Wk3PzTq8RvLy5NbHd2XcMj7GsFo4Ae9U";
    // The key the host's settings start with: a user who never entered a key of their own
    // searches with the engine's.
    std::string hostDefaultKey = "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f";
};

// The key a search sends.
const std::string& placeSearchKeyToSend();

struct PlaceSearchState {
    std::array<TrackPoint, kMaxSearchResults> searchResultPositions{};
    int32_t searchResultCount = 0;
};

extern PlaceSearchSettings placeSearchSettings;
extern PlaceSearchState placeSearchState;

// Results of searchPlaces besides the count.
inline constexpr int32_t kSearchUnreachable = -3;
inline constexpr int32_t kSearchBadRequest = -4;
inline constexpr int32_t kSearchNoText = -5;
// The option that clears the previous results from the map before asking; with no text it clears
// them and asks nothing.
inline constexpr int32_t kSearchClearFirst = -1;

// The number of places kept (0 to 100), or kSearchNoText, kSearchUnreachable or
// kSearchBadRequest. Fires returnSearchResult once per place kept.
int32_t searchPlaces(const std::string& placeText, int32_t option);

// The place text as a query value: blanks and ampersands as "+", every other byte that may not
// stand in a query value percent-encoded.
std::string searchQueryValue(const std::string& placeText);
// The request's address for a place text.
std::string placeSearchUrl(const std::string& placeText);

// Test seam: the pause before the one retry (200 ms).
void setPlaceSearchSleep(std::function<void(uint32_t)> sleeper);

} // namespace terrakit
