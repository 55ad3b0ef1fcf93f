/*
 * Keeps the events as compact text rows, turns them once into com::MemberInfo records and answers
 * from those. The first call of eventTable() runs buildEventTable(), where com::parseParams reads
 * the parameter text of each row; findEvent and eventTableDump then work on that same constant
 * vector. Lookup goes by position, so the rows have to stay in identifier order, from 1 and
 * without gaps. eventArgsMatch holds one such record against a list of arguments, using
 * eventArgKind from the header to get the kind each argument carries.
 */
#include "terrakit/control/event_table.h"

namespace terrakit {
namespace {

// A row as written by hand. The parameter text lists name and kind pairs separated by commas, such
// as "zoom R8", and is empty for an event without parameters. The pointers refer to string
// literals, so a row owns nothing.
struct EventRow {
    int id;
    const char* name;
    const char* params;
};

// The parameter names are the type library's, misspellings included ("messsage",
// "returnRemoveableDrivePath"): hosts bind to them.
constexpr EventRow kEventRows[] = {
    {1, "updateStatusBar", "text BSTR"},
    {2, "mouseMoved", "UTMPositionX R8, UTMPositionY R8, zone I2"},
    {3, "updateLayer",
        "filename BSTR, length R8, numPoints I4, color I4, time BSTR, climb R8, descend R8, avgspeed R8, date BSTR, "
        "enabled I2, highlighted I2, modified I2"},
    {4, "updateZoom", "zoom R8"},
    {5, "updateTileSet", "tileset I4"},
    {6, "requestPopup", "menu I2, layer BSTR, caption BSTR, track I4, segment I4"},
    {7, "floaterror", "position I4"},
    {8, "returnTrackProp",
        "t1 BSTR, t2 BSTR, t3 BSTR, t4 BSTR, t5 BSTR, t6 BSTR, width R4, alpha I2, pattern I2, color I4"},
    {9, "ReturnLive",
        "northing R8, easting R8, zone I2, elev R4, fix I2, epe R4, eph R4, epv R4, ve R4, vn R4, vu R4, time BSTR, "
        "numSats I2"},
    {10, "requestDLDialog", ""},
    {11, "returnLayerProp", "t1 BSTR, t2 BSTR, t3 BSTR, t4 BSTR, t5 BSTR, t6 BSTR, t7 BSTR, t8 BSTR"},
    {12, "ReturnProfile", "num I4, ele R8, dist R8, time I4, timestr BSTR, hr I2, cad I2, power R4, temp R4"},
    {13, "returnPicProps", "picDirectory BSTR, picHTMLDirectory BSTR, offset I4"},
    {14, "requestPicPopup", "layer BSTR, filename BSTR"},
    {15, "updateScale", "minEle R8, maxEle R8, pixelSize I4"},
    {16, "disableInternet", ""},
    {17, "returnTrackPoint",
        "tracknum I4, pointnum I4, x R8, y R8, ele R8, zone I2, time BSTR, hr I2, cad I2, power R8, temp R4"},
    {18, "geosnapProgress", "filename BSTR, progress I4"},
    {19, "updateImageProps", "comboType I2, alphaval R8, brightVal R8, contrastVal R8, sharpVal R8, extraVal R8"},
    {20, "returnWayPoint",
        "number I4, easting R8, northing R8, ele R8, zone I2, name BSTR, comment BSTR, desc BSTR, waytype BSTR, url "
        "BSTR, urlname BSTR, symbol BSTR, time BSTR"},
    {21, "requestWPDialog",
        "easting R8, northing R8, ele R8, zone I2, name BSTR, comment BSTR, desc BSTR, waytype BSTR, url BSTR, urlname "
        "BSTR, symbol BSTR, time BSTR, filename BSTR"},
    {22, "updateLayer2",
        "isGraph I2, movingtime BSTR, stoppedtime BSTR, uptime BSTR, downtime BSTR, flattime BSTR, maxspeed R8, updist "
        "R8, downdist R8, flatdist R8, upgrade R8, downgrade R8, avepower R8, kcal I2"},
    {23, "returnClimbingStats", "stats BSTR, validDEM I2, extra R8, extra2 R8"},
    {24, "updateLayerP2",
        "isGraph I2, movingtime BSTR, stoppedtime BSTR, uptime BSTR, downtime BSTR, flattime BSTR, pace BSTR, maxspeed "
        "R8, updist R8, downdist R8, flatdist R8, upgrade R8, downgrade R8, toughness R8, effort R8"},
    {25, "returnDLTrack", "number I2, startstr BSTR, endstr BSTR, length R8, numPoints I4, source BSTR, datestr BSTR"},
    {26, "setViewMode", "mode3d BOOL"},
    {27, "exportProfile", "filename BSTR, width I4, height I4, options I4"},
    {28, "returnLap",
        "dist R8, duration I4, climb R8, loss R8, transition I4, stopped I4, extra I4, avgHR I4, maxHR I4, avgCAD I4, "
        "maxCAD I4, avgPOW I4, maxPOW I4"},
    {29, "returnFindTrailsStatus", "typ I2, str BSTR, str2 BSTR, d1 R8"},
    {30, "reportCrash", "message BSTR"},
    {31, "multiPointClicked", ""},
    {32, "exportProgress", "progress I2"},
    {33, "GISDownloadProgress", "progress I2"},
    {34, "returnGOVSS", "stats BSTR, govss R8, abool I2"},
    {35, "returnSearchResult", "name BSTR, x R8, y R8, zone I2"},
    {36, "returnCalibrationPoint", "filename BSTR, pointNumber I2, imagex I2, imagey I2, lat R8, lon R8"},
    {37, "returnMinMax",
        "minEle R8, maxEle R8, minSpeed R8, maxspeed R8, minGrade R8, maxGrade R8, minHr I2, maxHR I2, minCad I2, "
        "maxCAD I2, minPower R8, maxPower R8, minTemp R4, maxTemp R4"},
    {38, "returnMakeNetworkMessage", "messsage BSTR, tmp R8"},
    {39, "returnClickChoice", "choice BSTR, tmp I2"},
    {40, "returnBatchStatus", "status BSTR, tmp I2"},
    {41, "setMainWindowSize", "width I4, height I4"},
    {42, "returnExportStatus", "status BSTR"},
    {43, "returnRemoveableDrivePath", "path BSTR"},
    {44, "returnSPOTEventString", "eventstr BSTR"},
    {45, "returnSPOTRacerString", "eventstr BSTR"},
    {46, "returnMakeNimboMessage", "messsage BSTR, tmp R8"},
    {47, "openDLDisableDialog", ""},
    {48, "requestLayerPropAtPoint", "filename BSTR, ptrack I4, pnum I4"},
    {49, "returnTracks",
        "filename BSTR, length R8, numPoints I4, color I4, time BSTR, climb R8, descend R8, avgspeed R8, ddate BSTR, "
        "tracknum I2, highlighted I2, modified I2"},
};

// Keeps the rows in their written order, which is what lets findEvent use a position as its key.
// Nothing here compares an identifier with its position, so a new event goes at the end under the
// next number, 50 after 49.
std::vector<com::MemberInfo> buildEventTable()
{
    std::vector<com::MemberInfo> table;
    for (const EventRow& row : kEventRows)
        table.push_back(com::MemberInfo{row.id, row.name, com::parseParams(row.params), com::Kind::Empty});
    return table;
}

} // namespace

const std::vector<com::MemberInfo>& eventTable()
{
    // A local static is built on the first call, and C++ makes other threads wait while that runs.
    // The vector is constant afterwards, so references to it and the pointers findEvent hands out
    // stay valid until the process destroys its statics.
    static const std::vector<com::MemberInfo> table = buildEventTable();
    return table;
}

const com::MemberInfo* findEvent(EventId id)
{
    // Identifier 49 gives index 48, the last row; 50 gives 49, which fails the bound check and
    // returns null. Identifier 0 wraps round to the largest size_t and fails the same check, so no
    // separate test for it is needed.
    auto index = static_cast<size_t>(id) - 1;
    const auto& table = eventTable();
    return index < table.size() ? &table[index] : nullptr;
}

std::string eventTableDump()
{
    std::string out;
    // The lines follow table order, and each ends with a newline, the last one included.
    for (const com::MemberInfo& event : eventTable())
        out += std::to_string(event.id) + " " + event.name + "(" + com::formatParams(event.params) + ")\n";
    return out;
}

bool eventArgsMatch(const com::MemberInfo& event, std::span<const EventArg> args)
{
    // The counts are compared first because the loop indexes event.params by the argument's
    // position. An event without parameters matches only an empty list.
    if (args.size() != event.params.size())
        return false;
    // Kinds have to be equal, with no widening: updateTileSet declares an I4, so an argument
    // holding an I2 is refused although its value would fit. Parameter names play no part.
    for (size_t i = 0; i < args.size(); ++i)
        if (eventArgKind(args[i]) != event.params[i].kind)
            return false;
    return true;
}

} // namespace terrakit
