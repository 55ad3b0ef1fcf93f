// Elevations written by every writer that keeps them: the shortest text that reads back to the
// value held, without the digits of the float the value was kept in, and read back the same.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/kml_writer.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// Elevations as the readers hold them (at float precision): awkward to write with "%f".
const std::vector<double> kHeights = {
    1411.8f, 0.1f, -0.1f, -430.5f, 8848.86f, 123456.79f, 33.333332f, 0.0f, 1e-7f, 4.2f, 999.99f, 16777216.0f};

struct Format {
    const char* name;
    const char* file;
    std::function<int(const std::string&, const Layer&)> write;
    std::function<int(const std::string&, Layer&)> read;
};

const Format kFormats[] = {
    {"GPX", "out.gpx", writeTrack_GPX, readTrack_GPX},
    {"KML", "out.kml", writeTrack_KML, readTrack_KML},
    {"TCX", "out.tcx", [](const std::string& path, const Layer& layer) { return writeTrack_TCX(path, false, layer); },
        readTrack_CRS},
};

class ElevationText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        setHostServices(&host_);
    }
    void TearDown() override
    {
        setHostServices(nullptr);
        closeLogFile();
    }

    static Layer layerOfHeights()
    {
        Layer layer;
        initLayer(layer);
        Track track;
        initTrack(track);
        track.list.hasEle = track.list.hasTime = 1;
        for (size_t i = 0; i < kHeights.size(); ++i) {
            TrackPoint p = noSamplePoint();
            setPointPosition(p, 47 + 0.001 * static_cast<double>(i), 8);
            p.ele = kHeights[i];
            p.time = 1600000000 + 5 * static_cast<int64_t>(i);
            track.list.points.push_back(p);
        }
        layer.tracks.push_back(track);
        return layer;
    }

    TempDir dir_;
    ScriptedHost host_;
};

TEST_F(ElevationText, WrittenShortestAndReadBackTheSame)
{
    const Layer layer = layerOfHeights();
    for (const Format& format : kFormats) {
        const std::string path = dir_.file(format.file);
        ASSERT_EQ(format.write(path, layer), kOk) << format.name;
        const std::string text = readFile(path);
        for (const char* shortest : {">1411.8<", ">-430.5<", ">8848.86<", ">0.0000001<", ">123456.79<"})
            if (format.name != std::string("KML")) {
                EXPECT_NE(text.find(shortest), std::string::npos) << format.name << " " << shortest;
            }
        for (const char* artefact : {"1411.800049", "8848.860352", "0.100000", "123456.789062"})
            EXPECT_EQ(text.find(artefact), std::string::npos) << format.name << " " << artefact;

        Layer back;
        ASSERT_EQ(format.read(path, back), kOk) << format.name;
        ASSERT_EQ(back.tracks.size(), 1u) << format.name;
        const auto& points = back.tracks[0].list.points;
        ASSERT_EQ(points.size(), kHeights.size()) << format.name;
        for (size_t i = 0; i < kHeights.size(); ++i) {
            // KML keeps the double it reads: the float it stands for is the same.
            EXPECT_EQ(static_cast<float>(points[i].ele), static_cast<float>(kHeights[i]))
                << format.name << " " << kHeights[i];
        }
    }
}

TEST_F(ElevationText, KmlCoordinatesEndInTheShortestHeight)
{
    Layer layer = layerOfHeights();
    layer.tracks[0].list.hasTime = 0;
    for (TrackPoint& p : layer.tracks[0].list.points)
        p.time = kNoTime;
    const std::string path = dir_.file("line.kml");
    ASSERT_EQ(writeTrack_KML(path, layer), kOk);
    // The file is written in text mode: lines end in CR LF.
    const std::string text = readFile(path);
    EXPECT_NE(text.find(",1411.8\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",-0.1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("1411.800"), std::string::npos) << text;
}

// A height no float holds (from a calculation, not a file) keeps every digit it needs.
TEST_F(ElevationText, ADoubleHeightKeepsItsDigits)
{
    Layer layer = layerOfHeights();
    layer.tracks[0].list.points[0].ele = 1411.8123456789;
    const std::string path = dir_.file("double.gpx");
    ASSERT_EQ(writeTrack_GPX(path, layer), kOk);
    EXPECT_NE(readFile(path).find("<ele>1411.8123456789</ele>"), std::string::npos);
}

} // namespace
