// The active-contour correction's image term and its pull towards bright cells, with the move
// carried along a straight stretch.
#include "terrakit/analysis/active_contour.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "terrakit/model/layer_store.h"

using namespace terrakit;

namespace {

// The half puts the point in the middle of a one-metre cell, so whole-metre offsets from it land
// in the middle of other cells and rounding cannot tip them over an edge.
constexpr double kContourEasting = 500000.5, kContourNorthing = 4000000.5;
constexpr double kPi = 3.14159265358979;

class ContourImageTest : public ::testing::Test {
protected:
    void SetUp() override { resetContour(); }
    // The image, the work track and the layers are globals, so whatever a test leaves in them
    // would reach the next one.
    void TearDown() override
    {
        resetContour();
        freeAllLayers();
        layers.clear();
    }
    // Gives an empty image with the contour point in its middle: for easting 500000.5 the row is
    // 500000 less the origin, which is kSide / 2, and the column comes out the same for the
    // northing.
    static void resetContour()
    {
        contourImage = ContourImage{};
        contourImage.originEasting = static_cast<int32_t>(kContourEasting) - ContourImage::kSide / 2;
        contourImage.originNorthing = static_cast<int32_t>(kContourNorthing) + ContourImage::kSide / 2;
        workTrack = Track{};
    }
    // Northings count down from the origin, so a cell two metres further north has a column two
    // lower. The index is not checked: the point must lie inside the image.
    static void brighten(double easting, double northing, uint8_t value)
    {
        const int row = static_cast<int>(std::floor(easting)) - contourImage.originEasting;
        const int column = contourImage.originNorthing - static_cast<int>(std::floor(northing));
        contourImage.cells[static_cast<size_t>(row * ContourImage::kSide + column)] = value;
    }
};

TEST_F(ContourImageTest, TheBandIsWalkedAlongTheStepOfTheDirection)
{
    struct Case {
        const char* name;
        double direction;
        int stepEasting, stepNorthing;
    };
    // The steps are whole cells across the direction's line; 3 * pi / 2 gives the same step as pi
    // / 2, since a line has no front or back.
    const Case cases[] = {
        {"east-west chord walks north-south", 0.1, 0, -1},
        {"a quarter turn up walks diagonally", kPi / 4, 1, 1},
        {"north-south chord walks east-west", kPi / 2, 1, 0},
        {"three quarters walks the other diagonal", 3 * kPi / 4, -1, 1},
        {"past half a turn counts as its opposite", kPi + kPi / 2, 1, 0},
        {"just under a half turn", 3.0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetContour();
        EXPECT_EQ(imageTerm(kContourEasting, kContourNorthing, c.direction), 160) << "an empty image is all band";
        // A bright cell three steps out on one side ends the walk after that step.
        brighten(kContourEasting + 3 * c.stepEasting, kContourNorthing + 3 * c.stepNorthing, 4);
        EXPECT_EQ(imageTerm(kContourEasting, kContourNorthing, c.direction), 5);
        // The same cell is overwritten, so 4 and 3 mark the two sides of the level at which the
        // walk stops.
        brighten(kContourEasting + 3 * c.stepEasting, kContourNorthing + 3 * c.stepNorthing, 3);
        EXPECT_EQ(imageTerm(kContourEasting, kContourNorthing, c.direction), 160) << "3 brighter is still band";
    }
}

TEST_F(ContourImageTest, PositionsOutsideTheImageReadAsEmpty)
{
    // Three points leave the middle along one axis each and the last is far away on both; each
    // must give the 160 of an empty image.
    const double far[][2] = {{kContourEasting + 5000, kContourNorthing}, {kContourEasting - 301, kContourNorthing},
        {kContourEasting, kContourNorthing + 301}, {-1, -1}};
    for (const auto& p : far) {
        EXPECT_EQ(contourImage.cell(p[0], p[1]), 0);
        EXPECT_EQ(imageTerm(p[0], p[1], 0.1), 160);
    }
}

TEST_F(ContourImageTest, APointIsPulledToABrightCellAndTheNextOneFollowsOnAStraightStretch)
{
    Layer layer;
    initLayer(layer);
    layer.path = "/tracks/straight.gpx";
    Track& t = layer.tracks.emplace_back();
    initTrack(t);
    for (int i = 0; i < 4; ++i) {
        TrackPoint p{};
        p.easting = kContourEasting + 10 * i;
        p.northing = kContourNorthing;
        p.zone = 10;
        t.list.points.push_back(p);
    }
    layers.push_back(std::move(layer));
    // Only point 1 has a bright cell beside it, two metres north, so whatever point 2 does comes
    // from the move handed on to it.
    brighten(kContourEasting + 10, kContourNorthing + 2, 200);

    ASSERT_EQ(fitActiveContour("/tracks/straight.gpx", 3, 1.0, 0.0, 10.0), 0);
    const std::vector<TrackPoint>& out = workTrack.list.points;
    ASSERT_EQ(out.size(), 4u);
    // Moved points come back on whole metres, hence the floor: 500010.5 becomes 500010. The last
    // point keeps its half, which shows that it was not touched.
    EXPECT_EQ(out[1].easting, std::floor(kContourEasting) + 10);
    EXPECT_EQ(out[1].northing, std::floor(kContourNorthing) + 2) << "pulled onto the bright cell";
    EXPECT_EQ(out[2].easting, std::floor(kContourEasting) + 20);
    EXPECT_EQ(out[2].northing, std::floor(kContourNorthing) + 2) << "the move goes on along the line";
    EXPECT_EQ(out[3].northing, kContourNorthing) << "the last point stays";
}

} // namespace
