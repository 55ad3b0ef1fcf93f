#pragma once
// A GPX file as an XML reader sees it: per track, its points and how many of them carry an
// elevation and a time, and its name; and its waypoints, by name and whole.
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace apptest {

struct SavedTrack {
    int points = 0, withElevation = 0, withTime = 0;
    bool operator==(const SavedTrack&) const = default;
};

// A waypoint with its comment and position.
struct SavedMark {
    std::string name, comment;
    double lat = 0, lon = 0;
};

struct SavedGpx {
    std::vector<SavedTrack> tracks;
    std::vector<std::string> trackNames; // the tracks' own names (an empty one for a track without)
    std::vector<std::string> waypoints;
    std::vector<SavedMark> marks; // the same waypoints, whole
};

inline SavedGpx readSavedGpx(const std::string& path)
{
    SavedGpx gpx;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    bool inPoint = false, inWaypoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"trkpt")
            inPoint = false;
        if (xml.isEndElement() && xml.name() == u"wpt")
            inWaypoint = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"trk")
            gpx.tracks.emplace_back(), gpx.trackNames.emplace_back();
        else if (!inPoint && !inWaypoint && !gpx.tracks.empty() && xml.name() == u"name")
            gpx.trackNames.back() = xml.readElementText().toStdString();
        else if (xml.name() == u"trkpt" && !gpx.tracks.empty())
            inPoint = true, ++gpx.tracks.back().points;
        else if (inPoint && xml.name() == u"ele")
            ++gpx.tracks.back().withElevation;
        else if (inPoint && xml.name() == u"time")
            ++gpx.tracks.back().withTime;
        else if (xml.name() == u"wpt") {
            inWaypoint = true;
            gpx.waypoints.emplace_back();
            const QXmlStreamAttributes at = xml.attributes();
            gpx.marks.push_back({{}, {}, at.value("lat").toDouble(), at.value("lon").toDouble()});
        } else if (inWaypoint && xml.name() == u"name")
            gpx.waypoints.back() = gpx.marks.back().name = xml.readElementText().toStdString();
        else if (inWaypoint && xml.name() == u"cmt")
            gpx.marks.back().comment = xml.readElementText().toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return gpx;
}

} // namespace apptest
