// The world file, projection file and KML texts of exported pictures, read by GDAL and xmllint.
#include "terrakit/view/export_writers.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "terrakit/view/print_view.h"
#include "terrakit/view/view_state.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit {
namespace {

using testing_support::findTool;
using testing_support::runTool;

// What xmllint's XPath makes of a KML text.
std::string kmlXpath(const std::string& folder, const std::string& kml, const std::string& xpath)
{
    const std::string xmllint = findTool("xmllint");
    // A machine without the tool gives this marker instead of a failure; callers compare against
    // it first and skip their check, so the text must stay the same in each place.
    if (xmllint.empty())
        return "(no xmllint)";
    const std::string path = folder + "/doc.kml";
    testing_support::writeFile(path, kml);
    auto run = runTool({xmllint, "--xpath", xpath, path});
    EXPECT_EQ(run.status, 0) << run.output;
    // The tool ends its output with a line break, which would spoil the exact comparisons of the
    // callers.
    while (!run.output.empty() && run.output.back() == '\n')
        run.output.pop_back();
    return run.output;
}

// A 1,000 x 800 24-bit BMP of one grey, for GDAL to place by its world file.
void writeGreyBmp(const std::string& path)
{
    std::string bmp = "BM";
    // Shifting out one byte at a time, lowest first, gives the little-endian order BMP needs
    // whatever the host's own order: 54 becomes 36 00 00 00 in hex.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](uint16_t v) {
        bmp += static_cast<char>(v);
        bmp += static_cast<char>(v >> 8);
    };
    // The file size is 54 header bytes plus 2,400,000 of pixels. A row of 1,000 pixels takes 3,000
    // bytes, already a multiple of four, so no row padding is needed; another width might need
    // some here, in the image size and in the pixel data.
    put32(54 + 1000 * 800 * 3);
    put32(0);
    // The pixels start after the 14-byte file header and the 40-byte info header, whose own size
    // comes next.
    put32(54);
    put32(40);
    put32(1000);
    put32(800);
    put16(1);
    put16(24);
    put32(0);
    put32(1000 * 800 * 3);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    bmp += std::string(1000 * 800 * 3, '\x7f');
    testing_support::writeFile(path, bmp);
}

// The view and its grid are globals that the writers read, so each test starts from a reset state
// with one known UTM view and resets it again at the end. Tests then change just the fields they
// are about.
class ExportWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetViewState();
        view.geographicTiles = 0;
        view.UTMzone = 12;
        view.UTMposX = 494714.44;
        view.UTMzoom = 16;
        view.width = 1000;
        view.height = 800;
        // The grid's corner lies on whole pixels, not at the exact window edge: 500 pixels of 16 m
        // west of the centre is 486714.44, and the pixel edge at or below it is 30419 x 16 =
        // 486704.
        viewGrid.viewMetersPerPixel = 16;
        viewGrid.viewLeftX = 486704;
        viewGrid.viewTopY = 3567248;
    }
    void TearDown() override { resetViewState(); }
    testing_support::TempDir dir;
};

TEST_F(ExportWriters, WorldFileNames)
{
    struct Row {
        const char* picture;
        const char* world;
    };
    // The new ending is the first and last letters of the old one plus a lower-case w, so jpeg and
    // jpg both give jgw, and JPG keeps its capitals as JGw. A name without an ending comes back
    // unchanged, and a dot in a folder's name is left alone.
    for (const Row& row : {Row{"map.jpg", "map.jgw"}, Row{"map.png", "map.pgw"}, Row{"map.bmp", "map.bpw"},
             Row{"dir.v1/x.JPG", "dir.v1/x.JGw"}, Row{"map.jpeg", "map.jgw"}, Row{"x.JPEG", "x.JGw"}, Row{"a", "a"}})
        EXPECT_EQ(worldFileName(row.picture), row.world) << row.picture;
    EXPECT_EQ(projectionFileName("map.jgw"), "map.prj");
}

TEST_F(ExportWriters, UtmWorldFileAndProjection)
{
    // The last two numbers are the middle of the top-left pixel, not its corner: 486704 + 8 and
    // 3567248 - 8. The fourth is negative because rows run southwards.
    EXPECT_EQ(worldFileText(), "16.000000\r\n0.0\r\n0.0\r\n-16.000000\r\n486712.000000\r\n3567240.000000\r\n");
    // The meridian is 6 x zone - 183, so zone 12 gives -111 and zone 1 gives -177.
    for (auto [zone, meridian] : {std::pair{11, -117}, std::pair{12, -111}, std::pair{1, -177}}) {
        view.UTMzone = zone;
        const std::string wkt = projectionText();
        EXPECT_NE(wkt.find("PROJCS[\"UTM Zone " + std::to_string(zone) + ", Northern Hemisphere\""), std::string::npos);
        EXPECT_NE(wkt.find("PARAMETER[\"central_meridian\"," + std::to_string(meridian) + "]"), std::string::npos)
            << wkt;
        // The names before the first closing bracket contain blanks themselves, so the search
        // starts at that bracket.
        EXPECT_EQ(wkt.find(' ', wkt.find("]")), std::string::npos) << "no blanks outside the names";
        EXPECT_NE(wkt.back(), '\n');
    }
}

TEST_F(ExportWriters, GdalPlacesAPictureByItsWorldFile)
{
    const std::string gdalinfo = findTool("gdalinfo");
    if (gdalinfo.empty())
        GTEST_SKIP() << "gdalinfo is not installed";
    // A 1,000 x 800 BMP of one colour, written here, and its world file as the export writes it.
    const std::string picture = dir.file("map.bmp");
    writeGreyBmp(picture);
    // This one call also leaves map.prj beside the world file, which the gdalsrsinfo check below
    // reads. GDAL finds both through the picture's base name, so the three must share it.
    ASSERT_EQ(writeWorldFile(dir.file("map.bpw")), 0);
    auto run = runTool({gdalinfo, picture});
    ASSERT_EQ(run.status, 0) << run.output;
    // GDAL reports outer corners, so it takes the half pixel off again: 486712 - 8 = 486704. The
    // far corner is 1,000 x 16 m east and 800 x 16 m south of that.
    EXPECT_NE(run.output.find("Upper Left  (  486704.000, 3567248.000)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Lower Right (  502704.000, 3554448.000)"), std::string::npos) << run.output;
    if (const std::string gdalsrsinfo = findTool("gdalsrsinfo"); !gdalsrsinfo.empty()) {
        auto srs = runTool({gdalsrsinfo, "-o", "proj4", dir.file("map.prj")});
        EXPECT_NE(srs.output.find("+proj=utm +zone=12 +ellps=WGS84 +units=m"), std::string::npos) << srs.output;
    }

    // A geographic view: degrees and the plain WGS 84 system.
    view.geographicTiles = 1;
    // The picture now spans 1,000 x 0.0001 = 0.1 degrees by 0.08, which gives the far corner
    // expected below. The new world file replaces the metric one under the same name.
    viewGrid.viewDegPerPixel = 0.0001;
    viewGrid.viewLeftLon = -111.5;
    viewGrid.viewTopLat = 32.25;
    ASSERT_EQ(writeWorldFile(dir.file("map.bpw")), 0);
    run = runTool({gdalinfo, picture});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Upper Left  (-111.5000000,  32.2500000)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Lower Right (-111.4000000,  32.1700000)"), std::string::npos) << run.output;
}

// Each number of the world file reads back to the value the view holds: six decimals where they
// hold it (metres), as many as it takes where they do not (degrees at street zooms, where six
// decimals moved a picture's right edge by ten pixels).
TEST_F(ExportWriters, EveryWorldFileNumberReadsBackToTheViewsValue)
{
    const struct {
        const char* name;
        bool degrees;
        double size, left, top;
        const char* firstLine;
    } rows[] = {
        {"metres keep six decimals", false, 16, 486704, 3567248, "16.000000"},
        {"a fraction of a metre", false, 0.298582141738970, 486704.123456789, 3567248.5, "0.29858214173897"},
        {"degrees at street zoom", true, 1.1843872070312500e-05, -105.27099609375, 40.01500000001,
            "0.0000118438720703125"},
    };
    const std::string gdalinfo = findTool("gdalinfo");
    const std::string picture = dir.file("map.bmp");
    writeGreyBmp(picture);
    for (const auto& row : rows) {
        // Each conditional below yields the field itself, so the assignment goes to the degree
        // fields or to the metre fields, matching the branch that geographicTiles selects in the
        // writer.
        view.geographicTiles = row.degrees ? 1 : 0;
        (row.degrees ? viewGrid.viewDegPerPixel : viewGrid.viewMetersPerPixel) = row.size;
        (row.degrees ? viewGrid.viewLeftLon : viewGrid.viewLeftX) = row.left;
        (row.degrees ? viewGrid.viewTopLat : viewGrid.viewTopY) = row.top;
        ASSERT_EQ(writeWorldFile(dir.file("map.bpw")), 0);
        std::vector<double> lines;
        std::istringstream in(testing_support::readFile(dir.file("map.bpw")));
        for (std::string line; std::getline(in, line);) {
            // getline removes just the line feed, so the carriage return must still be there; it
            // is checked, then dropped before the number is compared and parsed.
            ASSERT_FALSE(line.empty() || line.back() != '\r') << row.name;
            line.pop_back();
            if (lines.empty()) {
                EXPECT_EQ(line, row.firstLine) << row.name;
            }
            lines.push_back(std::stod(line));
        }
        ASSERT_EQ(lines.size(), 6u) << row.name;
        // The comparisons are exact on purpose: the text has to parse back to the very same
        // double. Six decimals would turn 0.0000118438720703125 into 0.000012.
        EXPECT_EQ(lines[0], row.size) << row.name;
        EXPECT_EQ(lines[3], -row.size) << row.name;
        EXPECT_EQ(lines[4], row.left + row.size / 2) << row.name;
        EXPECT_EQ(lines[5], row.top - row.size / 2) << row.name;

        // GDAL's reading: "Pixel Size = (0.000011843872070,-0.000011843872070)", to the digits it prints.
        if (gdalinfo.empty())
            continue;
        auto run = runTool({gdalinfo, picture});
        ASSERT_EQ(run.status, 0) << run.output;
        const size_t at = run.output.find("Pixel Size = (");
        ASSERT_NE(at, std::string::npos) << run.output;
        // The searched text is 14 characters long, so parsing starts at the first number and stops
        // at the comma.
        const double read = std::stod(run.output.substr(at + 14));
        // The tolerance is relative, as the sizes differ by a factor of a million. At street zoom
        // it is about 1.2e-14, wide enough for GDAL's 15 printed decimals but far below the error
        // of a six-decimal size.
        EXPECT_NEAR(read, row.size, row.size * 1e-9) << row.name << "\n" << run.output;
    }
}

TEST_F(ExportWriters, AWorldFileThatCannotBeWrittenIsReported)
{
    // The folders in the path do not exist and are not made on the way.
    EXPECT_EQ(writeWorldFile(dir.file("no/such/map.jgw")), -1);
}

TEST_F(ExportWriters, OverlayBoxesTakeTheOuterCornersOnEachSideOfTheCentralMeridian)
{
    // The fixture's centre, 494714.44, lies west of the meridian's easting of 500000.
    const OverlayBox west = overlayBox(1000, 800);
    EXPECT_GT(west.north, west.south);
    EXPECT_GT(west.east, west.west);
    view.UTMposX = 500000; // on the meridian: the western choice
    const OverlayBox onMeridian = overlayBox(1000, 800);
    EXPECT_DOUBLE_EQ(onMeridian.north, west.north);
    // Between these calls just UTMposX moves while the grid's corner stays, so a changed north
    // edge shows that other corners were chosen.
    view.UTMposX = 500001;
    const OverlayBox east = overlayBox(1000, 800);
    EXPECT_NE(east.north, west.north);

    view.geographicTiles = 1;
    // The box spans the picture's size times this value: 800 x 0.001 = 0.8 degrees down and 1,000
    // x 0.001 = 1 degree across.
    view.zoomDegPerPixel = 0.001;
    viewGrid.viewLeftLon = -111.5;
    viewGrid.viewTopLat = 32.25;
    const OverlayBox degrees = overlayBox(1000, 800);
    EXPECT_DOUBLE_EQ(degrees.north, 32.25);
    EXPECT_DOUBLE_EQ(degrees.west, -111.5);
    EXPECT_DOUBLE_EQ(degrees.south, 32.25 - 0.8);
    EXPECT_DOUBLE_EQ(degrees.east, -110.5);
}

TEST_F(ExportWriters, GroundOverlayKmlIsWellFormedEvenForAwkwardNames)
{
    std::string kml;
    // The name holds the sequence that ends a CDATA section as well as markup characters, so it
    // breaks the document unless the writer escapes it.
    buildGroundOverlayKml(kml, "/tmp/a]]>b<&c.kmz", 7);
    // The searched ending is 23 characters long, so the text must stop right there, without a
    // final line break.
    EXPECT_EQ(kml.rfind("</GroundOverlay>\n</kml>"), kml.size() - 23);
    EXPECT_NE(kml.find("<drawOrder>7</drawOrder>\n"), std::string::npos);
    EXPECT_NE(kml.find("<description><![CDATA[from <a href=\"" + productWebAddress() + "\">"), std::string::npos);
    // KML elements sit in a default namespace, where a plain name in XPath matches nothing;
    // local-name() gets round that. The result is the parsed text, so it must equal the raw name.
    const std::string name = kmlXpath(dir.path(), kml, "string(//*[local-name()='name'])");
    if (name != "(no xmllint)") {
        EXPECT_EQ(name, "/tmp/a]]>b<&c.kmz");
    }
}

TEST_F(ExportWriters, OnlyTheFirstTileCarriesTheDocumentHeader)
{
    std::string kml;
    buildTileOverlayKml(kml, "MWmap-0-0.jpg", 3, 0, 0);
    buildTileOverlayKml(kml, "MWmap-0-1.jpg", 3, 1, 0);
    buildTileOverlayKml(kml, "MWmap-1-0.jpg", 3, 0, 1);
    // The builder leaves the document open so that further tiles can be appended; the caller
    // closes it once after the last one.
    kml += "</Document></kml>\n";
    EXPECT_EQ(kml.find("<?xml"), 0u);
    EXPECT_EQ(kml.find("<?xml", 1), std::string::npos);
    EXPECT_EQ(kml.find("<description>", kml.find("<description>") + 1), std::string::npos);
    EXPECT_NE(kml.find("<href><![CDATA[MWmap-1-0.jpg]]></href>"), std::string::npos);
    EXPECT_NE(kml.find("<Region><LatLonAltBox><north>"), std::string::npos);
    const std::string count = kmlXpath(dir.path(), kml, "count(//*[local-name()='GroundOverlay'])");
    if (count != "(no xmllint)") {
        EXPECT_EQ(count, "3");
    }
}

TEST(PrintPage, ThePictureFillsThePageAtItsProportions)
{
    struct Row {
        int w, h, pageW, pageH;
        gfx::Rect expected;
    };
    // The expected figures fit the picture into a page two units smaller each way: 4798 wide gives
    // 4798 x 600 / 800 = 3598 high, centred at (6398 - 3598) / 2 = 1400. A picture without width
    // gives an empty rectangle, not a division by zero.
    for (const Row& row :
        {Row{800, 600, 4800, 6400, {0, 1400, 4798, 4998}}, Row{600, 800, 6400, 4800, {1400, 0, 4998, 4798}},
            Row{400, 300, 402, 302, {0, 0, 400, 300}}, Row{0, 300, 402, 302, {0, 0, 0, 0}}}) {
        const gfx::Rect r = printPageRect(row.w, row.h, row.pageW, row.pageH);
        EXPECT_EQ(r.left, row.expected.left) << row.w << "x" << row.h;
        EXPECT_EQ(r.top, row.expected.top);
        EXPECT_EQ(r.right, row.expected.right);
        EXPECT_EQ(r.bottom, row.expected.bottom);
    }
}

} // namespace
} // namespace terrakit
