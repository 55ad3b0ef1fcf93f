// The place-search answer reader, on the shared XML scanner.
#include "terrakit/formats/search_results.h"

#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {

int countSearchPlaces(std::string_view answer)
{
    XmlScanner scanner;
    scanner.setDocument(answer);
    int count = 0;
    // The scanner gives a closing tag as its name with the slash in front, so a place with a body
    // counts once, at its end.
    while (scanner.nextTag())
        if (scanner.is("/place"))
            ++count;
    return count;
}

namespace {

// The scanner must stand on a place tag whose attributes parseAttributes has accepted.
void readSearchPlace(const XmlScanner& scanner, Waypoint& waypoint)
{
    initWaypoint(waypoint);
    TrackPoint& at = waypoint.position;
    at.lat = scanner.getAttributeNumber("lat");
    at.lon = scanner.getAttributeNumber("lon");
    // The conversion gives the zone as an int while the point keeps a uint8_t, so the results pass
    // through locals.
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, at.lat, at.lon, northing, easting, zone);
    at.northing = northing;
    at.easting = easting;
    at.zone = static_cast<uint8_t>(zone);
    waypoint.name = scanner.getAttributeText("display_name");
}

} // namespace

int ReadSearchResults(std::string_view answer, Layer& layer)
{
    initLayer(layer);
    layer.path = kSearchResultsPath;
    // A first pass over the whole answer gives the count, which sizes the list and bounds the loop
    // below.
    const int count = countSearchPlaces(answer);
    layer.waypoints.clear();
    layer.waypoints.reserve(static_cast<size_t>(count));
    XmlScanner scanner;
    scanner.setDocument(answer);
    while (static_cast<int>(layer.waypoints.size()) < count && scanner.nextTag()) {
        // "place/" is a self-closing place written without a blank; it has no closing tag and so
        // was not counted.
        if (!scanner.is("place"))
            continue;
        // Checked before the waypoint is added, so a rejected place leaves no half-filled entry.
        if (scanner.parseAttributes() != 0)
            return -1;
        readSearchPlace(scanner, layer.waypoints.emplace_back());
        // Without this, the skip below would run on to the closing tag of the next place and lose
        // that place.
        if (scanner.isSelfClosing())
            continue;
        // Passes over the tags nested in the place; an answer cut off before the closing tag ends
        // the loop too.
        while (scanner.nextTag() && !scanner.is("/place")) { }
    }
    dropOffEarthPositions("ReadSearchResults", kSearchResultsPath, layer);
    return 0;
}

} // namespace terrakit
