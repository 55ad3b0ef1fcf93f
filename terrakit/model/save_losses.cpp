/*
 * Works out which parts of a layer a file format or receiving unit would drop, and words the
 * question put to the user. saveLossesOf() compares the layer with the format's row and fills a
 * SaveLosses; the two question functions turn that result and the same row into text. They expect
 * at least one loss, since an empty SaveLosses leaves a gap after "has".
 */
#include "terrakit/model/save_losses.h"

#include <vector>

#include "platform/port/paths.h"

namespace terrakit {
namespace {

// Names its formats itself, so changing which rows keep power does not change this text.
constexpr const char* kPowerQuestion =
    "Warning, this file has Power values, which are only saved in .TCX and .CRS formats.  Save anyway?";

// Deleted points stay in the list with a mark, so a track whose points are all deleted counts as
// having none.
bool hasKeptPoint(const Track& track)
{
    for (const TrackPoint& p : track.list.points)
        if (!p.isDeleted())
            return true;
    return false;
}

// Whether any kept point of a track the list flags as having the sensor holds a value of it.
template <typename Has>
bool anyPointHas(const Layer& layer, uint8_t PointList::*flag, Has has)
{
    // The member pointer picks which sensor flag to test; a track with that flag off is skipped
    // without scanning its points.
    for (const Track& track : layer.tracks) {
        if (!(track.list.*flag))
            continue;
        for (const TrackPoint& p : track.list.points)
            if (!p.isDeleted() && has(p))
                return true;
    }
    return false;
}

int tracksWithPoints(const Layer& layer)
{
    int count = 0;
    for (const Track& track : layer.tracks)
        count += hasKeptPoint(track) ? 1 : 0;
    return count;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // With three items, i = 1 adds ", " and i = 2, the last, adds " and ".
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string counted(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Four bools in a row compile in any order, so callers must keep to heart rate, cadence, power,
// temperature.
std::vector<std::string> sensorNames(bool heartRate, bool cadence, bool power, bool temperature)
{
    std::vector<std::string> names;
    if (heartRate)
        names.emplace_back("heart rate");
    if (cadence)
        names.emplace_back("cadence");
    if (power)
        names.emplace_back("power");
    if (temperature)
        names.emplace_back("temperature");
    return names;
}

std::string whatGoes(const SaveLosses& losses)
{
    std::vector<std::string> parts;
    if (losses.tracks > 0)
        parts.push_back(counted(losses.tracks, "track", "tracks"));
    if (losses.waypoints > 0)
        parts.push_back(counted(losses.waypoints, "waypoint", "waypoints"));
    const std::vector<std::string> sensors =
        sensorNames(losses.heartRate, losses.cadence, losses.power, losses.temperature);
    if (!sensors.empty())
        parts.push_back(listed(sensors) + " values");
    std::string text;
    // Parts get commas only, as the sensor part may carry its own "and": "3 waypoints, cadence and
    // power values".
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? ", " : "") + parts[i];
    return text;
}

// "keeps tracks and waypoints only", or for a format of one kind at a time what it keeps then.
std::string whatIsKept(const port::FileFormatRow& format)
{
    // Tested first, because listing tracks and waypoints below would say that one file keeps both.
    if (format.keeps(port::kHoldsWaypointsOrTracks))
        return "keeps waypoints or tracks, not both";
    std::vector<std::string> kept;
    if (format.keeps(port::kHoldsTracks))
        kept.emplace_back("tracks");
    if (format.keeps(port::kHoldsWaypoints))
        kept.emplace_back("waypoints");
    const std::vector<std::string> sensors = sensorNames(format.keeps(port::kHoldsHeartRate),
        format.keeps(port::kHoldsCadence), format.keeps(port::kHoldsPower), format.keeps(port::kHoldsTemperature));
    kept.insert(kept.end(), sensors.begin(), sensors.end());
    return "keeps " + listed(kept) + " only";
}

} // namespace

SaveLosses saveLossesOf(const Layer& layer, const port::FileFormatRow& format)
{
    SaveLosses losses;
    if (format.holds == 0)
        return losses;
    const int tracks = tracksWithPoints(layer), waypoints = layer.numWaypoints();
    const bool oneKind = format.keeps(port::kHoldsWaypointsOrTracks);
    // In a format of one kind at a time, waypoints win: 5 waypoints and 2 tracks lose the 2
    // tracks, while with no waypoints the tracks are kept.
    const bool tracksKept = format.keeps(port::kHoldsTracks) && !(oneKind && waypoints > 0);
    if (!tracksKept) {
        // Sensor losses stay false here, since the values go with their tracks and would otherwise
        // be named twice.
        losses.tracks = tracks;
    } else {
        losses.heartRate = !format.keeps(port::kHoldsHeartRate) && anyPointHas(layer, &PointList::hasHr, hasHeartRate);
        losses.cadence = !format.keeps(port::kHoldsCadence) && anyPointHas(layer, &PointList::hasCad, hasCadence);
        // Either sign is enough: a positive maximum in the layer's stats counts as power without
        // scanning any point.
        losses.power = !format.keeps(port::kHoldsPower) &&
            (layer.stats.maxPower > 0 || anyPointHas(layer, &PointList::hasPower, hasPower));
        losses.temperature =
            !format.keeps(port::kHoldsTemperature) && anyPointHas(layer, &PointList::hasTemp, hasTemperature);
    }
    if (!format.keeps(port::kHoldsWaypoints))
        losses.waypoints = waypoints;
    return losses;
}

std::string saveLossQuestion(const std::string& name, const SaveLosses& losses, const port::FileFormatRow& format)
{
    if (losses.powerAlone())
        return kPowerQuestion;
    return name + " has " + whatGoes(losses) + "; a " + format.extension + " file " + whatIsKept(format) +
        ". Save anyway?";
}

// Has no special case for power alone, whose fixed wording speaks of saving to file formats; here
// it reads "ride has power values; the unit keeps ...".
std::string uploadLossQuestion(const std::string& name, const SaveLosses& losses, const port::FileFormatRow& unit)
{
    return name + " has " + whatGoes(losses) + "; the unit " + whatIsKept(unit) + ". Upload anyway?";
}

std::string lossQuestionName(const Layer& layer)
{
    const std::string_view fileName = port::fileNameOf(layer.path);
    // Cuts the extension by length: "ride.gpx" less the 4 characters of ".gpx" leaves "ride".
    // Without an extension nothing is cut. The result is a copy, so it does not depend on
    // layer.path afterwards.
    return std::string(fileName.substr(0, fileName.size() - port::extensionOf(layer.path).size()));
}

} // namespace terrakit
