/*
 * Turns a constant table of rows into the lookup structures behind the control's automation calls,
 * once, on the first use of dispatchMap(). Each row's parameter text is parsed, its context name
 * completed and its body copied into a DispatchMethod that sits in a vector at its identifier
 * minus one; the names go into a separate index that yields identifiers. getIDsOfNames asks that
 * index, and invoke takes the row found by identifier to convert the arguments and run the body.
 * putFailureValue makes the answer for a body that did not complete. The remaining methods walk
 * the same rows to compare them with the member signatures, count them or print them.
 */
#include "terrakit/control/dispatch_map.h"

#include "terrakit/control/TerrakitCtl.h"

namespace terrakit {
namespace {

using com::Kind;
// Begins the contextName of every row but the reserved one. dump() cuts exactly this length off
// again, so both places must go on using the same constant.
constexpr std::string_view kContextPrefix = "CTerrakitCtrl::";
// Short forms for the table's result column. Parameter kinds are not taken from here: they are
// written as text in the params column and parsed.
constexpr Kind I2 = Kind::I2, I4 = Kind::I4, R4 = Kind::R4, R8 = Kind::R8, Bstr = Kind::Bstr, Empty = Kind::Empty;

// One table line, in the order of the braces below. The id must equal the row's position plus one,
// because find() goes by position while the name index hands out the id: if the two differed, a
// name would lead to another method's body. A new method therefore goes at the end, together with
// a higher kDispatchRows.
struct MethodRow {
    com::DISPID id;
    const char* name; // nullptr: the reserved row
    // Comma-separated pairs of name and kind, in the order of the member's own parameters, since
    // arguments reach the body by position; an empty text means no parameters. "filename BSTR,
    // tracknum I4" gives two. invoke refuses a row with more than 16, and the longest rows here,
    // findTrails and setAthleteStats, have 15.
    const char* params;
    // Also selects the form of the failure answer in putFailureValue. Empty marks a method that
    // returns nothing.
    Kind result;
    // Free text that need not match the name or the member: searchGPX reports as search_GPX and
    // exportViewParams as setViewParams. With nullptr, runBody calls the body directly, and a C++
    // exception is then caught only by invoke itself.
    const char* context; // the member name the guard reports under; nullptr: no guard
    // One double column serves all four numeric kinds because a double holds each I2 and I4 value
    // exactly. Rows with a Bstr or Empty result carry -1 too, but it is not used for them.
    // Unguarded rows need a sensible value as well, since invoke answers it after an exception.
    double failure;      // the answer after a fault or an exception (I2, I4, R4, R8)
    // May be empty; invoke then converts the arguments first and answers "member not found"
    // afterwards, so a wrong argument is reported before the missing body.
    com::Binding<CTerrakitCtrl> body;
};

// The member is a template argument, so a misspelt or removed member stops the build. Whether its
// signature agrees with the row's text is a separate question, which bindingMismatches() answers
// at run time.
#define BODY(member) com::bind<&CTerrakitCtrl::member>()

// clang-format off
const MethodRow kMethodRows[] = {
    {1, "SetZoom", "zoom R4", I2, "m_SetZoom", -1, BODY(m_SetZoom)},
    {2, "setMouseMode", "mode I2", I2, "m_setMouseMode", -1, BODY(m_setMouseMode)},
    {3, "sizeChanged", "", I2, "m_sizeChanged", -1, BODY(m_sizeChanged)},
    {4, "activate", "state I2", I2, nullptr, -1, BODY(m_activate)},
    {5, "insertPressed", "", I2, "m_insertPressed", -1, BODY(m_insertPressed)},
    {6, "deletePressed", "", I2, "deletePressed", -1, BODY(m_deletePressed)},
    {7, "setTileSet", "tileset I2, force I2", I2, "m_setTileSet", 0, BODY(m_setTileSet)},
    {8, "removeTrack", "filename BSTR", I2, "m_removeTrack", -1, BODY(m_removeTrack)},
    {9, "doUndo", "", I2, "m_doUndo", -1, BODY(m_doUndo)},
    {10, "setMapPos", "posX R8, posY R8, zone I2, filename BSTR", I2, "m_setMapPos", 0, BODY(m_setMapPos)},
    {11, "getUTMPos", "x R8&, y R8&, gZone I2&", I2, nullptr, -1, BODY(m_getUTMPos)},
    {12, "GetTrack", "filename BSTR, tracknum I4", I2, "m_GetTrack", -1, BODY(m_GetTrack)},
    {13, "toggleTrack", "filename BSTR", I2, "m_toggleTrack", -1, BODY(m_toggleTrack)},
    {14, "setShowTracks", "show_tiles BOOL", I2, "m_setShowTracks", -1, BODY(m_setShowTracks)},
    {15, "makeGraph", "pthresh I4, fthresh I4, cthresh I4, filename BSTR, showConstruction I2, showReduction I2", I2, "m_makeGraph", -1, BODY(m_makeGraph)},
    {16, "setColor", "filename BSTR, color I4", I2, "m_setColor", -1, BODY(m_setColor)},
    {17, "setDefaultColor", "index I2, color I4", I2, nullptr, -1, BODY(m_setDefaultColor)},
    {18, "getGraphProgress", "", I2, "m_getGraphProgress", -1, BODY(m_getGraphProgress)},
    {19, "setInitZoomAndTile", "zoom R8, tileset I2", I2, "setInitZoomAndTile", -1, BODY(m_setInitZoomAndTile)},
    {20, "checkDownloads", "", Empty, "checkDownloads", -1, BODY(m_checkDownloads)},
    {21, "getXferProgress", "", I2, "m_getXferProgress", -1, BODY(m_getXferProgress)},
    {22, "GetProfile", "filename BSTR, track I4, segment I4", I2, "m_GetProfile", -1, BODY(m_GetProfile)},
    {23, "setShadeTracks", "shadeTracks BOOL", I2, "m_setShadeTracks", -1, BODY(m_setShadeTracks)},
    {24, "requestWPDialog", "filename BSTR, number I4", I2, "m_requestWPDialog", -1, BODY(m_requestWPDialog)},
    {25, "showProfilePosition", "filename BSTR, track I4, dist R8", I2, "m_showProfilePosition", -1, BODY(m_showProfilePosition)},
    {26, "newLayer", "filename BSTR", I2, "m_newLayer", -1, BODY(m_newLayer)},
    {27, "setShowWayPoints", "showWayPoints BOOL", I2, "setShowWayPoints", -1, BODY(m_setShowWayPoints)},
    {28, "setDownloading", "downloading BOOL", Empty, "m_setDownloading", -1, BODY(m_setDownloading)},
    {29, "saveLayer", "filename BSTR, newname BSTR", I2, "m_saveLayer", -1, BODY(m_saveLayer)},
    {30, "mergeFunc", "typ I2, filename BSTR", I2, "m_mergeFunc", -1, BODY(m_mergeFunc)},
    {31, "setZoomLimit", "zoomLimit R8, zoomAmount R8", Empty, nullptr, -1, BODY(m_setZoomLimit)},
    {32, "doSnakes", "filename BSTR, delta I2, beta R8, zeta R8, omega R8", I2, "m_doSnakes", -1, BODY(m_doSnakes)},
    {33, "requestEditTrack", "filename BSTR, tracknum I4", Empty, "requestEditTrack", -1, BODY(m_requestEditTrack)},
    {34, "setTrackProps", "t1 BSTR, t2 BSTR, t3 BSTR, t4 BSTR, t5 BSTR, t6 BSTR, filename BSTR, tracknum I4, width R4, alpha I2, pattern I2, color I4", Empty, "m_setTrackProps", -1, BODY(m_setTrackProps)},
    {35, "startBoxDownload", "active1 I4, active2 I4, active3 I4, doElevation I2", I4, "m_startBoxDownload", -1, BODY(m_startBoxDownload)},
    {36, "setLayerProps", "t1 BSTR, t2 BSTR, t3 BSTR, t4 BSTR, t5 BSTR, t6 BSTR, t7 BSTR, t8 BSTR, filename BSTR", Empty, "m_setLayerProps", -1, BODY(m_setLayerProps)},
    {37, "getBatchProgress", "", I4, nullptr, -1, BODY(m_getBatchProgress)},
    {38, "gpsComm", "typ I2, port I2, GPSType I2, baud I2, filename BSTR, mergeActive BOOL, downloadSaved BOOL, mergeSaved BOOL", I2, "m_gpsComm", -1, BODY(m_gpsComm)},
    {39, "setSimAnimation", "doPaint I4, speed I4", Empty, nullptr, -1, BODY(m_setSimAnimation)},
    {40, "startSimulation", "cmd I2, totalTime I4", I2, "m_startSimulation", -1, BODY(m_startSimulation)},
    {41, "getSimStatus", "simTime R8&, numCount I4&, nTrips I4&, nFreeAgents I4&, tTripTime R8&", I2, nullptr, -1, BODY(m_getSimStatus)},
    {42, "doSpline", "filename BSTR, tracknum I4, cmd I2, numPoints I4, mult R8", I2, "m_doSpline", -1, BODY(m_doSpline)},
    {43, "setIcon", "iconNum I4", Empty, nullptr, -1, BODY(m_setIcon)},
    {44, "setAutoFollow", "AutoFollow I2", Empty, nullptr, -1, BODY(m_setAutoFollow)},
    {45, "Geosnap", "layer BSTR, destination BSTR, width I4, height I4", I4, "m_Geosnap", -1, BODY(m_Geosnap)},
    {46, "doMultiPlay", "cmd I2, secondsToAdvance R8", Bstr, "m_doMultiPlay", -1, BODY(m_doMultiPlay)},
    {47, "setMultiOffset", "multioffset I2", Empty, nullptr, -1, BODY(m_setMultiOffset)},
    {48, "setAlpha", "doalpha I2, alphaval R8", Empty, "m_setAlpha", -1, BODY(m_setAlpha)},
    {49, "setupFont", "index I4, fontname BSTR, pointsize I4, bold BOOL, italic BOOL, color I4", I2, "m_setupFont", -1, BODY(m_setupFont)},
    {50, "setWaypointFontProps", "background BOOL, shadow BOOL, shadowColor I4", I2, nullptr, -1, BODY(m_setWaypointFontProps)},
    {51, "setMapPosToPoint", "filename BSTR, tracknum I4, pointnum I4", Empty, "m_setMapPosToPoint", -1, BODY(m_setMapPosToPoint)},
    {52, "deletePoint", "filename BSTR, tracknum I4, pointnum I4", I2, "m_deletePoint", -1, BODY(m_deletePoint)},
    {53, "forcepaint", "painttiles BOOL", I2, "m_forcepaint", -1, BODY(m_forcepaint)},
    {54, "copyWaypoint", "filesource BSTR, filedest BSTR, wpnumber I4", I4, "m_copyWaypoint", -1, BODY(m_copyWaypoint)},
    {55, "convertTrackPointToWaypoint", "filename BSTR, tracknum I4, pointnum I4", I4, "m_convertTrackPointToWaypoint", -1, BODY(m_convertTrackPointToWaypoint)},
    {56, "getVersion", "", R4, nullptr, -1, BODY(m_getVersion)},
    {57, "setImageProps", "tileset1 I4, tileset2 I4, alphaval R8, brightVal R8, contrastVal R8, sharpVal R8, extraVal R8", Empty, "m_setImageProps", -1, BODY(m_setImageProps)},
    {58, "setNumZoomSteps", "numZSteps I4", Empty, nullptr, -1, BODY(m_setNumZoomSteps)},
    {59, "addWayPoint", "easting R8, northing R8, ele R8, zone I2, name BSTR, comment BSTR, desc BSTR, waytype BSTR, url BSTR, urlname BSTR, symbol BSTR, filename BSTR, number I4", I4, "m_addWayPoint", -1, BODY(m_addWayPoint)},
    {60, "computeArea", "filename BSTR, tracknum I4", R8, "m_computeArea", 0.0, BODY(m_computeArea)},
    {61, "setBreakTrackSegs", "doBreak I2", Empty, nullptr, -1, BODY(m_setBreakTrackSegs)},
    {62, "setInternetSettings", "bUseProxy BOOL, strProxy BSTR, lProxyPort I4, strProxyName BSTR, strProxyPass BSTR, lNumThreads I4, lTimeout I4, bPersistent BOOL", I2, "m_setInternetSettings", -1, BODY(m_setInternetSettings)},
    {63, "initialize", "memPercent I2, mapfilename BSTR, logpath BSTR, demdir BSTR, demcache I4", I2, "m_initialize", -1, BODY(m_initialize)},
    {64, "requestClimbingStats", "filename BSTR, command I4, datasource I2, mingain R8, extra1 R8, extra2 R8, extra3 R8, toggle1 I2, toggle2 I2", I4, "requestClimbingStats", -1, BODY(m_requestClimbingStats)},
    {65, "requestLivePos", "", I4, "requestLivePos", -1, BODY(m_requestLivePos)},
    {66, "requestDLTracks", "command I2, tracknum I4", I4, "requestDLTracks", -1, BODY(requestDLTracks)},
    {67, "initLogFile", "logpath BSTR", I2, nullptr, -1, BODY(m_initLogFile)},
    {68, "setActiveTileSets", "active I4, active2 I4", I4, "m_setActiveTileSets", -1, BODY(m_setActiveTileSets)},
    {69, "setAerialMode", "useUrban BOOL", I2, "m_setAerialMode", -1, BODY(m_setAerialMode)},
    {70, "setWaypointTextDisp", "field I4, iconsize R8", I2, nullptr, -1, BODY(m_setWaypointTextDisp)},
    {71, "requestLapAnalysis", "filename BSTR, command I4, export BOOL, expfilename BSTR, mindist R8, interval R8, p1 R8, p2 R8", I4, "m_requestLapAnalysis", -1, BODY(m_requestLapAnalysis)},
    {72, "showTrackInterval", "filename BSTR, track I4, startdist R8, enddist R8, extra R8", I4, "m_showTrackInterval", -1, BODY(m_showTrackInterval)},
    {73, "findTrails", "indir BSTR, outdir BSTR, indir2 BSTR, outdir2 BSTR, tileset I4, b1 I4, b2 I4, b3 I4, b4 I4, d1 R8, d2 R8, d3 R8, t1 I4, t2 I4, t3 I4", I4, nullptr, -1, BODY(m_findTrails)},
    {74, "startprint", "printer I4", I2, "m_startprint", -1, BODY(m_startprint)},
    {75, "set3dSettings", "numVertices I4, unitSize R4, invertMouse BOOL, interpolation I2, verticalExag R4, showTracks BOOL, showWayPoints BOOL, forceNasa I2, textureRatio R4, showBall I2, showTransition I2", I2, "m_set3dSettings", -1, BODY(m_set3dSettings)},
    {76, "sendCrashReport", "email BSTR, comments BSTR", I2, nullptr, -1, BODY(m_sendCrashReport)},
    {77, "setMultiPointClick", "setMultiPoint I2", I2, nullptr, -1, BODY(m_setMultiPointClick)},
    {78, "setAutoZoom", "AutoZoom I2", Empty, nullptr, -1, BODY(m_setAutoZoom)},
    {79, "setNudgeFactor", "xoffset I2, yoffset I2, active I2, tileset I4", I2, nullptr, -1, BODY(m_setNudgeFactor)},
    {80, "setDefaultTracksDir", "directory BSTR", Empty, nullptr, -1, BODY(m_setDefaultTracksDir)},
    {81, nullptr, "", Empty, nullptr, -1, com::Binding<CTerrakitCtrl>{}},  // reserved: "member not found"
    {82, "setMouseWheel", "reverseMouseWheel I2", I4, nullptr, -1, BODY(m_setMouseWheel)},
    {83, "exportView", "filename BSTR, width I4, height I4, includeWorldFile I4, includeProfile I4, tileset I2, includeLogo I4, drawOrder I4, exporttileset I4, scaleFont I4", I2, "m_exportView", -1, BODY(m_exportView)},
    {84, "setCoordType", "coordType I2, datumType I2, unitType I2, showScale BOOL, showGrid I2, showLLGrid I2", Empty, "m_setCoordType", -1, BODY(m_setCoordType)},
    {85, "setShadeType", "shadeBy I4, speedLimit R8, minSpeed R8", Empty, "setShadeType", -1, BODY(m_setShadeType)},
    {86, "setAthleteStats", "name BSTR, age R4, sex I2, height R4, weight R4, type I2, filename BSTR, dist R4, slope R4, time I4, restHR R4, maxHR R4, tmp R4, tmp2 R4, tmp3 BSTR", I2, "setAthleteStats", -1, BODY(m_setAthleteStats)},
    {87, "addTrack", "filename BSTR, doPaint I2, GIS I2", I2, "m_AddTrack", -1, BODY(m_addTrack)},
    {88, "downloadFromMW", "filename BSTR, pathtosave BSTR", I4, "downloadFromMW", -1, BODY(m_downloadFromMW)},
    {89, "computeGOVSS", "filename BSTR, param R8, results BSTR", R8, "computeGOVSS", -1.0, BODY(m_computeGOVSS)},
    {90, "getLayerProps", "filename BSTR, trackOnly I2", I2, "getLayerProps", -1, BODY(m_getLayerProps)},
    {91, "searchGPX", "filename BSTR, searchstring BSTR, option1 I4, option2 BSTR", I4, "search_GPX", -1, BODY(m_searchGPX)},
    {92, "gotoSearchResult", "number I4, option I4", I4, "gotoSearchResult", -1, BODY(m_gotoSearchResult)},
    {93, "setShowPhotos", "showPhotos I2", I2, "m_setShowPhotos", 0, BODY(m_setShowPhotos)},
    {94, "setPicProps", "filename BSTR, picDirectory BSTR, picHTMLDirectory BSTR, picOffset I4, placeWaypoints I2, removeOld I2, urlPrefix BSTR, writeExif I2", I4, "m_setPicProps", -1, BODY(m_setPicProps)},
    {95, "addUserMap", "filename BSTR, alpha I2, enabled I2, drawOrder I2, newMap I2", I2, nullptr, -1, BODY(m_addUserMap)},
    {96, "setCalibrationPoint", "filename BSTR, imagex I2, imagey I2, lat R8, lon R8, pointNumber I2", I2, nullptr, -1, BODY(m_setCalibrationPoint)},
    {97, "setGridProps", "wid R8, alpha I2", I2, nullptr, -1, BODY(m_setGridProps)},
    {98, "attachPower", "command I2, filename BSTR, pfilename BSTR, offset R8", R8, "attachPower", 0.0, BODY(m_attachPower)},
    {99, "cmdDebug", "command I2, filename BSTR, pfilename BSTR, v1 R8, v2 R8", R8, "cmdDebug", 0.0, BODY(m_cmdDebug)},
    {100, "setMultiHUD", "v1 I2, v2 I2, v3 I2, v4 I2, v5 I2, v6 I2, v7 I2, v8 I2, v9 I2, v10 I2, v11 I2, v12 I2", I2, nullptr, -1, BODY(m_setMultiHUD)},
    {101, "setArrowProps", "alpha I2, size R8, interval R8, color I4", I2, nullptr, -1, BODY(m_setArrowProps)},
    {102, "makeChoice", "choice I2", I2, "makeChoice", -1, BODY(m_makeChoice)},
    {103, "setCustomWMS", "num I2, name BSTR, server BSTR, request BSTR, active I2, download I2", I2, nullptr, -1, BODY(m_setCustomWMS)},
    {104, "orderMap", "choice I2", I2, "orderMap", -1, BODY(m_orderMap)},
    {105, "getLayerPicProps", "filename BSTR", I2, "getLayerPicProps", -1, BODY(m_getLayerPicProps)},
    {106, "resetKeys", "", I2, "resetKeys", 0, BODY(m_resetKeys)},
    {107, "setRelief", "shadeRelief I2, detail I2, angle R4, finalOnly I2, alpha I2, exag R4", I2, "setRelief", -1, BODY(m_setRelief)},
    {108, "exportViewParams", "filename BSTR, width I4, height I4", I2, "setViewParams", -1, BODY(m_exportViewParams)},
    {109, "getCustomMapsDir", "", Bstr, nullptr, -1, BODY(m_getCustomMapsDir)},
    {110, "mergeFiles", "filename BSTR, final I2", I2, "mergeFiles", 0, BODY(m_mergeFiles)},
    {111, "addDLTracks", "path BSTR, option I2", I2, "addDLTracks", 0, BODY(m_addDLTracks)},
    {112, "setElevTiles", "cmd I2, relief I2, contour I2, minEle R8&, maxEle R8&", I2, nullptr, -1, BODY(m_setElevTiles)},
    {113, "setMyTopo16", "use16 I2", I2, nullptr, -1, BODY(m_setMyTopo16)},
    {114, "spotReplay", "cmd I2, prefix BSTR", I2, "spotReplay", -1, BODY(spotReplay)},
    {115, "setKey", "key I2, keycode I2", I2, nullptr, -1, BODY(m_setKey)},
    {116, "nimbo", "cmd I2, polygon BSTR, gpxdir BSTR, originfile BSTR, networkfile BSTR, doNetwork I4, opt R8", I2, "m_nimbo", -1, BODY(m_nimbo)},
};
// clang-format on

#undef BODY

// Builds the run-time form of one row. The constructor calls it for each row in table order, the
// reserved one included.
DispatchMethod prepare(const MethodRow& row)
{
    DispatchMethod m;
    m.info.id = row.id;
    m.reserved = row.name == nullptr;
    // The reserved row keeps only its id and the flag; its parameters, context name and body stay
    // at their defaults. Leaving here is necessary because its name is null, and appending a null
    // pointer to a string below would be undefined.
    if (m.reserved)
        return m;
    m.info.name = row.name;
    m.info.params = com::parseParams(row.params);
    m.info.result = row.result;
    m.hasGuard = row.context != nullptr;
    // A row without a guard still gets a name, built from "m_" and the method name, because invoke
    // logs it when an exception arrives. Row 1 gives "CTerrakitCtrl::m_SetZoom" from its context,
    // row 6 "CTerrakitCtrl::deletePressed", and row 4, which has no context,
    // "CTerrakitCtrl::m_activate".
    m.contextName = std::string(kContextPrefix) + (row.context ? row.context : std::string("m_") + row.name);
    m.failure = row.failure;
    m.body = row.body;
    return m;
}

} // namespace

// Fills both containers from the table in one pass. Nothing changes them afterwards, so pointers
// given out by find() stay valid as long as the map lives.
DispatchMap::DispatchMap()
{
    // Ties the table to the bound that find() checks, so that a row added or removed without
    // changing kDispatchRows does not compile. It checks the number of rows, not that their ids
    // run in order.
    static_assert(std::size(kMethodRows) == kDispatchRows);
    for (const MethodRow& row : kMethodRows) {
        // The reserved row is pushed too; skipping it would move each later method one place down
        // and break the identifier-to-index rule.
        methods_.push_back(prepare(row));
        // The reserved row has no name to register, so no name lookup can lead to 81.
        if (row.name)
            names_.add(row.name, row.id);
    }
}

// Plain indexing instead of a search, possible because the identifiers run from 1 without gaps.
// invoke turns a null answer into "member not found", the same for an unknown identifier as for
// the reserved one.
const DispatchMethod* DispatchMap::find(com::DISPID id) const
{
    // The lower bound must be tested before the subtraction below: an identifier of 0 would become
    // -1 and, as size_t, a huge index.
    if (id < 1 || id > kDispatchRows)
        return nullptr;
    // Identifier 82 reads methods_[81], setMouseWheel; identifier 81 reads methods_[80], the
    // reserved row, and is turned into null below.
    const DispatchMethod& m = methods_[static_cast<size_t>(id - 1)];
    return m.reserved ? nullptr : &m;
}

// The index's answer is passed on unchanged; getIDsOfNames compares it with DISPID_UNKNOWN to tell
// an unknown name from a known one.
com::DISPID DispatchMap::idOfName(std::string_view name) const { return names_.find(name); }

// Compares the kinds written in the table with those the binding took from the member's C++
// signature. The two are kept by hand in different places, and a parameter changed in only one of
// them shows up here as the method's name.
std::vector<std::string> DispatchMap::bindingMismatches() const
{
    std::vector<std::string> mismatches;
    for (const DispatchMethod& m : methods_) {
        // Without a body there is no signature to compare. This also passes over the reserved row,
        // whose name was never set.
        if (!m.body)
            continue;
        // The counts are compared first because the loop below runs only while they agree;
        // otherwise the index could pass the end of info.params. SetZoom, for instance, needs one
        // parameter of kind R4 and a result of kind I2.
        bool same = m.body.count == m.info.params.size() && m.body.result == m.info.result;
        // Stops at the first difference, since a row is listed once however many of its parameters
        // disagree.
        for (unsigned i = 0; same && i < m.body.count; ++i)
            same = m.body.params[i] == m.info.params[i].kind;
        if (!same)
            mismatches.push_back(m.info.name);
    }
    return mismatches;
}

// Counts the rows that can really be called. The reserved row has an empty binding and so adds
// nothing.
int DispatchMap::boundCount() const
{
    int n = 0;
    for (const DispatchMethod& m : methods_)
        n += m.body ? 1 : 0;
    return n;
}

// Goes through the rows in table order, so the text comes out sorted by identifier and two dumps
// can be compared line by line.
std::string DispatchMap::dump() const
{
    std::string out;
    for (const DispatchMethod& m : methods_) {
        if (m.reserved) {
            // Written by hand because a reserved row's info holds nothing but the id for
            // describeMember to print.
            out += std::to_string(m.info.id) + " (reserved)\n";
            continue;
        }
        out += com::describeMember(m.info);
        // A view, so that cutting the prefix makes no copy and both branches of the conditional
        // below have one type. It points into the row's own string, which outlives this loop.
        std::string_view context = m.contextName;
        out += ' ';
        // Tests hasGuard and not the name, since unguarded rows have a contextName as well: row 1
        // prints "m_SetZoom", row 4 prints "none" although its name is
        // "CTerrakitCtrl::m_activate".
        out += m.hasGuard ? context.substr(kContextPrefix.size()) : std::string_view("none");
        out += '\n';
    }
    return out;
}

const DispatchMap& dispatchMap()
{
    // Built on the first call; the language makes other threads that arrive meanwhile wait until
    // the constructor is done. Later calls return the same map, so a DispatchMethod pointer may be
    // kept between calls.
    static const DispatchMap map;
    return map;
}

// Called by runBody when the guard reports failure and by the catch clauses of invoke. Both clear
// the variant first, because a body may already have stored a result in it. invoke still returns
// S_OK afterwards, so the host learns of the failure through this value.
void putFailureValue(const DispatchMethod& method, com::Variant* result)
{
    if (!result)
        return;
    // The casts rely on the table's failure values fitting the result kind; a double outside an
    // integer type's range has no defined conversion. The rows use only -1 and 0, which fit all
    // four kinds: row 7 (I2) answers 0, row 35 (I4) answers -1, row 60 (R8) answers 0.0.
    switch (method.info.result) {
    case Kind::I2: *result = com::Variant::fromI2(static_cast<int16_t>(method.failure)); break;
    case Kind::I4: *result = com::Variant::fromI4(static_cast<int32_t>(method.failure)); break;
    case Kind::R4: *result = com::Variant::fromR4(static_cast<float>(method.failure)); break;
    case Kind::R8: *result = com::Variant::fromR8(method.failure); break;
    // The number in the row is ignored here, as a text result has no numeric failure form.
    case Kind::Bstr: *result = com::Variant::fromBstr(nullptr); break;
    // Reached by rows whose result is Empty: the host gets an empty variant, just as a method
    // without result has nothing to return.
    default: *result = com::Variant(); break;
    }
}

} // namespace terrakit
