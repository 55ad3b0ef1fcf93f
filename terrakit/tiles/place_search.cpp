// The place search: one GET on the foreground slot, one retry, the answer read into the
// search-result layer.
#include "terrakit/tiles/place_search.h"

#include <chrono>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/formats/search_results.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {

PlaceSearchSettings placeSearchSettings;
PlaceSearchState placeSearchState;

namespace {

// Stands in for the real wait when set; an empty function brings the real sleep back.
std::function<void(uint32_t)> placeSearchSleeper;

void placeSearchPause(uint32_t milliseconds)
{
    if (placeSearchSleeper)
        placeSearchSleeper(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The body of a whole response (the head is not XML the reader should see).
std::string_view placeSearchAnswerBody(const std::string& response)
{
    // The first blank line ends the head, and the 4 skips its two line ends. Without one, the
    // whole response is taken as the body. The view points into response, which must outlive it.
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string_view(response) : std::string_view(response).substr(end + 4);
}

} // namespace

void setPlaceSearchSleep(std::function<void(uint32_t)> sleeper) { placeSearchSleeper = std::move(sleeper); }

std::string searchQueryValue(const std::string& placeText)
{
    std::string value;
    for (char c : placeText) {
        // Both characters become a plus sign, one for each, so "Bed & Bath" gives "Bed+++Bath".
        // Everything else is encoded one byte at a time.
        if (c == ' ' || c == '&')
            value += '+';
        else
            value += encodeQueryValue(std::string(1, c));
    }
    return value;
}

const std::string& placeSearchKeyToSend()
{
    const std::string& hostKey = mapSettings.placeSearchKey;
    // A host key that is unset or still the host's default counts as no key of its own, and the
    // engine's key is sent instead. The result refers to a global setting, not to a copy.
    if (hostKey.empty() || hostKey == placeSearchSettings.hostDefaultKey)
        return placeSearchSettings.engineKey;
    return hostKey;
}

std::string placeSearchUrl(const std::string& placeText)
{
    const ServiceEndpoint& service = placeSearchSettings.service;
    const std::string& key = placeSearchKeyToSend();
    return std::string(service.tls ? "https://" : "http://") + hostTextOf(service.host, service.port, service.tls) +
        "/nominatim/v1/search.php?key=" + encodeQueryValue(key) + "&format=xml&q=" + searchQueryValue(placeText) +
        "&addressdetails=1&limit=3";
}

int32_t searchPlaces(const std::string& placeText, int32_t option)
{
    // Clearing needs no text: a host takes the places off the map with none, as its search ends.
    if (option == kSearchClearFirst) {
        {
            // The lock covers the count and the layer together, so that they change as one, and is
            // released before the repaint request.
            EngineGuard lock(sceneLock);
            placeSearchState.searchResultCount = 0;
            searchResultsLayer.waypoints.clear();
        }
        requestRepaint(0);
    }
    if (placeText.empty())
        return kSearchNoText;
    const std::string url = placeSearchUrl(placeText);
    std::string response;
    int result = GetURL(url, foregroundSlot(), response, kSearchAnswerBytes);
    // No answer at all counts as a failed fetch too.
    if (result <= 0) {
        placeSearchPause(200);
        result = GetURL(url, foregroundSlot(), response, kSearchAnswerBytes);
    }
    // Places from an earlier search stay on the map on this return and the next, unless the option
    // cleared them above.
    if (result <= 0) {
        logPrintf("searchPlaces: the search service cannot be reached (%d)\n", result);
        return kSearchUnreachable;
    }
    // The whole response is searched, head included, so a status line such as "HTTP/1.1 400 Bad
    // Request" is enough to match.
    if (response.find("Bad Request") != std::string::npos) {
        logText("searchPlaces: the search service refused the request\n");
        return kSearchBadRequest;
    }
    Layer places;
    // A list that was cut short is only logged; the places read before the cut are still shown and
    // reported.
    if (ReadSearchResults(placeSearchAnswerBody(response), places) != 0)
        logText("searchPlaces: the answer's place list was cut short\n");
    std::vector<Waypoint> reported;
    {
        EngineGuard lock(sceneLock);
        placeSearchState.searchResultCount = 0;
        // The new places replace the old ones even when clearing was not asked for. The answer was
        // parsed into a local layer first, so the lock is not held during the download or the
        // parsing.
        searchResultsLayer = std::move(places);
        for (const Waypoint& place : searchResultsLayer.waypoints) {
            // The cap protects the fixed positions array; places beyond it stay in the layer but
            // are neither counted nor reported.
            if (placeSearchState.searchResultCount >= kMaxSearchResults)
                break;
            placeSearchState.searchResultPositions[static_cast<size_t>(placeSearchState.searchResultCount++)] =
                place.position;
            // Copies are kept because the layer may change once the lock is released.
            reported.push_back(place);
        }
    }
    // Fired without the lock: the host's handlers may call back into the engine.
    for (const Waypoint& place : reported)
        raise(EventId::returnSearchResult, place.name.str(), place.position.lon, place.position.lat,
            static_cast<int16_t>(place.position.zone));
    requestRepaint(0);
    return placeSearchState.searchResultCount;
}

} // namespace terrakit
