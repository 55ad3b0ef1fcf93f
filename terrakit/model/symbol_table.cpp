/*
 * Holds the symbol rows and finds a row index by name with a linear scan from the top. A row's
 * position is the value handed back and the first match wins, so the order carries meaning: moving
 * a row changes what an index stands for and which of several equal names is found. The table is
 * constant, so lookups share no changing state.
 */
#include "terrakit/model/symbol_table.h"

#include <algorithm>
#include <cctype>

namespace terrakit {

// Keep the rows and kSymbolTableRows in step: a row too many does not compile, while one too few
// leaves a last entry with a null name, which symbolRow cannot read.
const std::array<SymbolRow, kSymbolTableRows> GarminSymbolTable = {{
    {"Waypoint", 178},
    {"House", 10},
    {"Campground", 151},
    {"Dot", 18},
    {"Hunting Area", 171},
    {"Fishing Area", 7},
    {"Swimming Area", 163},
    {"Trailhead", 175},
    {"Telephone", 155},
    {"Rest Area", 152},
    {"Skiing Area", 162},
    {"Park", 159},
    {"Information", 157},
    {"Scenic Area", 161},
    {"Picnic", 160},
    {"Bank/Dollar", 6},
    {"Hotel", 173},
    {"Restaurant", 11},
    {"Geocache", 8255},
    {"Geocache Found", 8256},
    {"Anchor", 0},
    {"Danger Area", 166},
    {"City (Large)", 8200},
    {"City (Medium)", 8199},
    {"City (Small)", 8198},
    {"Crossing", 8238},
    {"Drinking Water", 154},
    {"Forest", 8245},
    {"Mine", 174},
    {"Parking Area", 158},
    {"RV Park", 8215},
    {"Restroom", 152},
    {"Short Tower", 16392},
    {"Shower", 153},
    {"Summit", 8246},
    {"Tall Tower", 16391},
    {"Tunnel", 8243},
    {"Text Label (No Dot)", 178},
    {"Photo", 178},
    {"Airport", 178},
    {"Amusement Park", 178},
    {"Ball Park", 178},
    {"Bank", 178},
    {"Bar", 178},
    {"Boat Ramp", 178},
    {"Bowling", 178},
    {"Bridge", 178},
    {"Building", 178},
    {"Car", 178},
    {"Car Rental", 178},
    {"Car Repair", 178},
    {"Cemetery", 178},
    {"Church", 178},
    {"Convenience Store", 178},
    {"Dam", 178},
    {"Dangerous Area", 178},
    {"Department Store", 178},
    {"Fast Food", 178},
    {"Fitness Centre", 178},
    {"Fuel", 178},
    {"Glider Area", 178},
    {"Golf Course", 178},
    {"Hotel", 178},
    {"Live Theatre", 178},
    {"Man Overboard", 178},
    {"Medical Facility", 178},
    {"Movie Theatre", 178},
    {"Museum", 178},
    {"Oil Field", 178},
    {"Parachute Area", 178},
    {"Pharmacy", 178},
    {"Picnic Area", 178},
    {"Pizza", 178},
    {"Post Office", 178},
    {"RV Park", 178},
    {"Residence", 178},
    {"Restroom", 178},
    {"Scales", 178},
    {"School", 178},
    {"Seaplane Base", 178},
    {"Shipwreck", 178},
    {"Shopping Center", 178},
    {"Stadium", 178},
    {"Toll Booth", 178},
    {"Truck Stop", 178},
    {"Ultralight Area", 178},
    {"Zoo", 178},
    {"Trail Head", 178},
    {"Lodging", 178},
    {"Motel", 178},
    {"Library", 178},
    {"Bike Trail", 178},
    {"Bus", 178},
    {"Radio Tower", 0},
    {"Police", 0},
    {"PLS (Point Last Seen)", 0},
}};

int symbolRow(std::string_view name)
{
    // tolower is defined only for unsigned char values and EOF, and a plain char beyond ASCII may
    // be negative, hence the casts.
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (int row = 0; row < kSymbolTableRows; ++row) {
        const std::string_view candidate = GarminSymbolTable[static_cast<size_t>(row)].name;
        // Sizes come first because equal reads as many characters of name as candidate has.
        // "hotel" gives row 16 (number 173); the later Hotel row with 178 is never reached.
        if (candidate.size() == name.size() && std::equal(candidate.begin(), candidate.end(), name.begin(), same))
            return row;
    }
    return -1;
}

} // namespace terrakit
