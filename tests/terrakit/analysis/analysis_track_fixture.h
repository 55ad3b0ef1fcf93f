#pragma once
// Tracks for the analysis tests: straight lines east in zone 10 and the hilly run made by
// data/make_hilly_run.py, whose values are written with four decimals.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

#include "tests/support/source_tree.h"

namespace terrakit::testing {

// A point in zone 10 without heart rate, cadence or power.
inline TrackPoint zoneTenPoint(double easting, double northing, double ele, int64_t time)
{
    TrackPoint p{};
    p.easting = easting;
    p.northing = northing;
    p.zone = 10;
    p.ele = ele;
    p.time = time;
    p.cad = 255;
    p.power = -1;
    return p;
}

// Points `spacing` metres apart going east, `seconds` apart in time, with these elevations.
inline Track eastwardTrack(const std::vector<double>& eles, double spacing, int64_t seconds)
{
    Track t;
    initTrack(t);
    t.list.hasTime = t.list.hasEle = 1;
    for (size_t i = 0; i < eles.size(); ++i)
        t.list.points.push_back(zoneTenPoint(500000 + spacing * static_cast<double>(i), 4000000, eles[i],
            1700000000 + seconds * static_cast<int64_t>(i)));
    return t;
}

inline Track hillyRunTrack()
{
    Track t;
    initTrack(t);
    t.list.hasTime = t.list.hasEle = 1;
    std::ifstream in(testing_support::sourcePath("tests/terrakit/analysis/data/hilly-run-utm.csv"));
    TrackPoint p{};
    p.zone = 10;
    p.cad = 255;
    p.power = -1;
    char comma = 0;
    while (in >> p.easting >> comma >> p.northing >> comma >> p.ele >> comma >> p.time)
        t.list.points.push_back(p);
    return t;
}

// The values the script worked out for the hilly run, by name.
inline double hillyRunExpected(const std::string& name)
{
    std::ifstream in(testing_support::sourcePath("tests/terrakit/analysis/data/hilly-run-expected.csv"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ",", 0) == 0)
            return std::stod(line.substr(name.size() + 1));
    ADD_FAILURE() << "no expected value " << name;
    return 0;
}

inline Layer layerOf(std::vector<Track> tracks, const char* path = "/tracks/run.gpx")
{
    Layer layer;
    initLayer(layer);
    layer.path = path;
    layer.tracks = std::move(tracks);
    return layer;
}

} // namespace terrakit::testing
