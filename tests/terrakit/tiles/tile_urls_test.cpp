/*
 * Checks the HTTP requests built for map tiles: buildTileRequest turns a tile position and
 * tile-set id into a host, port, TLS flag, path and header block, and tileRequestText joins those
 * into the text of a GET. The builder depends on process-wide state (mapSettings, customWms,
 * numCustomWms and tileServers), so the fixtures fill the settings, then initialise the catalogue,
 * and put the shipped values back after each test. One table of expected requests runs under two
 * fixtures, the second with a different locale, and must give identical bytes in both. Smaller
 * tests pin the failure codes, the template expanders and the Web Mercator arithmetic.
 */
#include "terrakit/tiles/tile_urls.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_catalog.h"

#include "tests/support/locale_zone.h"

namespace terrakit {
namespace {

// Letters, digits, hyphen and underscore need no percent-encoding, so the expected paths can
// contain this key unchanged.
const std::string kMapKey = "mq-KEY_1";
const std::string kHash = "0123456789abcdef0123456789abcdef";

void useTestSettings()
{
    // Starting from the defaults keeps every setting not overridden below at its shipped value.
    // urlRows relies on this when it takes the NZ and cycle map keys from a fresh
    // defaultMapSettings().
    mapSettings = defaultMapSettings();
    mapSettings.placeSearchKey = kMapKey;
    mapSettings.partnerHash = kHash;
    mapSettings.serverHosts[0] = "127.0.0.1:8080";
    // The first member becomes the request's TLS flag. Each server has its own loopback address
    // and port pair, so a tile routed to the wrong one fails on connectHost or port. The ports
    // also exercise the Host header: 8443 has to be written out, while 443 with TLS and 80 without
    // it are left off.
    mapSettings.landsatWms = {true, "127.0.0.1", 8443};
    mapSettings.elevationWms = {true, "127.0.0.2", 443};
    mapSettings.canadianTopoWms = {false, "127.0.0.3", 8003};
    mapSettings.censusMapServer = {false, "127.0.0.4", 80};
    mapSettings.utmTileServer = {false, "127.0.0.5", 8005};
    mapSettings.globalMosaicWms = {false, "127.0.0.6", 80};
    mapSettings.alaskaImageryWms = {false, "127.0.0.7", 80};
    customWms.fill(CustomWmsEntry{});
    // The leading slash of this request text must not be doubled: the expected path starts with
    // "wms?", just as it does for the third row, which has no slash.
    customWms[0] = {"Topo WMS", "127.0.0.1:9000", "/wms?LAYERS=topo&FORMAT=image/png", 1, 0};
    // The request text "special" selects built-in aerial imagery instead of a server named in the
    // row. Tile-set id 110 reaches this row, and the tile's position then decides between two
    // services.
    customWms[1] = {"Colour aerial", "", "special", 1, 0};
    // The scheme inside the server text turns TLS on, and is stripped from the host, which comes
    // out as localhost with port 8443.
    customWms[2] = {"Secure WMS", "https://localhost:8443", "wms?LAYERS=a", 1, 0};
    // Must equal the number of rows filled above; it is not derived from them.
    numCustomWms = 3;
}

// Other suites of this executable expect the shipped settings and rows.
void restoreShippedSettings()
{
    mapSettings = defaultMapSettings();
    customWms.fill(CustomWmsEntry{});
    // The rows and their count are reset together, and before the catalogue is initialised again,
    // which is the same order as in SetUp.
    numCustomWms = 0;
    initTileSetCatalog();
}

class TileUrlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTestSettings();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // shipped settings return either way.
        ASSERT_TRUE(initTileSetCatalog());
    }
    void TearDown() override { restoreShippedSettings(); }
};

// Builds the plainest expected header block. Like the blocks below, it opens with " HTTP/1.1"
// because it follows the path on the request line, and it stops after its last header without the
// blank line, since tileRequestText adds that and may first insert a proxy header. The host
// argument must already include a port that is not the scheme's own.
std::string closingHeaderBlock(const std::string& host)
{
    return " HTTP/1.1\r\nHost: " + host + "\r\nConnection: Close\r\n";
}
std::string osmAgent(const std::string& host)
{
    return " HTTP/1.1\r\nUser-Agent: Mapwright Pro/5.800\r\nHost: " + host + "\r\nConnection: Close\r\n";
}
std::string oldBrowser(const std::string& host)
{
    return " HTTP/1.1\r\nUser-Agent: Mozilla/5.0 (Windows NT 5.1; rv:9.0.1) Gecko/20100101 Firefox/9.0.1\r\n"
           "Referer: https://maps.provider.example/ \r\nHost: " +
        host + "\r\n";
}
std::string nationalMap(const std::string& host)
{
    return " HTTP/1.1\r\nHost: " + host +
        "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:120.0) Gecko/20100101 Firefox/120.0\r\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "Accept-Language: en-US,en;q=0.5\r\nAccept-Encoding: identity\r\nConnection: keep-alive\r\n"
        "Upgrade-Insecure-Requests: 1\r\n";
}
std::string arcGis(const std::string& host)
{
    return " HTTP/1.1\r\nHost: " + host +
        "\r\nConnection: keep-alive\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, "
        "like Gecko) Chrome/43.0.2357.130 Safari/537.36\r\nReferer: https://www.arcgis.com/home/webmap/viewer.html\r\n";
}

// One tile and the request it must produce. The path has no leading slash, and connectHost is the
// bare name while any port shows up again in the headers' Host line.
struct UrlRow {
    const char* name;
    TileUrlInput input;
    bool tls;
    std::string connectHost;
    int port;
    std::string path;
    std::string headers;
};

// Takes the server row and zoom first and packs them into one tile-set id, so the argument order
// differs from TileUrlInput, where x and y lead. The position matters to the NZ topo row, whose
// server depends on where the map is.
TileUrlInput templateTile(int row, int zoom, int x, int y, int retriesLeft = 15, double lon = 0, double lat = 0)
{
    return {x, y, templateTileSetId(row, zoom), 0, retriesLeft, lon, lat};
}

// Tiles addressed by scaled indices. For the built-in sets here x and y count hundred-thousandths
// of a tile: Landsat tiles are 0.0625 degrees wide, so -7500000 is tile -75 and its west edge is
// -75 * 0.0625 = -4.6875. Custom WMS ids count thousandths instead: -31232000 is tile -31232, and
// at 1/256 degree that gives -122.
TileUrlInput degreeTile(int id, int x, int y) { return {x, y, id, 0, 15, 0, 0}; }

// Builds the rows on each call, after the fixture has set its values. Three rows need care when
// edited: a path ending "tile/3/2/5" is zoom, row, column, whereas "3/5/2.png" is zoom, column,
// row, and the numbered host follows the attempts left, with 15 giving mt1 and 14 giving mt0.
std::vector<UrlRow> urlRows()
{
    // Keys come from the defaults rather than being spelled out, so a change of shipped key does
    // not break these rows.
    const MapSettings defaults = defaultMapSettings();
    const std::string nzKey = defaults.nzTopoApiKey;
    const std::string cycleKey = defaults.cycleMapApiKey;
    // Shared by both Canadian topo rows. Id 22 appends ",feature_names" to this list and id 24
    // does not, so the text must end without a comma.
    const std::string canadaLayers =
        "layers=vegetation,builtup_areas,designated_areas,hydrography,hypsography,water_saturated_soils,landforms,"
        "constructions,road_network,railway,structures,power_network";
    const std::string canadaHead = "wms/toporama_en?version=1.1.1&request=GetMap&format=image/gif&bgcolor=0xFFFFFF&"
                                   "exceptions=application/vnd.ogc.se_inimage&srs=EPSG:4326&";
    // Coordinates are expected with exactly six decimals. The static map centre for zoom 3, x 5 is
    // the middle of the tile: (5 + 0.5) / 8 * 360 - 180 = 67.5. For NZ topo the position picks the
    // server: 174, -41 stays on the NZ row and 147, -42 moves to Tasmania's, while 150, -30 uses
    // the Australian row at zoom 12 and the cycle map from zoom 13.
    return {
        {"OSM template on a loopback host with a port", templateTile(0, 3, 5, 2), false, "127.0.0.1", 8080, "3/5/2.png",
            osmAgent("127.0.0.1:8080")},
        {"cycle map template fills its key", templateTile(1, 3, 5, 2), false, "tile.thunderforest.com", 80,
            "cycle/3/5/2.png?apikey=" + cycleKey, osmAgent("tile.thunderforest.com")},
        {"partner topo sends id and hash", templateTile(2, 3, 5, 2), false, "tileserver.mytopo.com", 80,
            "SecureTile/TileHandler.ashx?mapType=Topo&partnerID=40917&hash=" + kHash + "&x=5&y=2&z=3",
            oldBrowser("tileserver.mytopo.com")},
        {"static street map at the tile centre", templateTile(3, 3, 5, 2), false, "otile1.mqcdn.com", 80,
            "staticmap/v5/map?key=" + kMapKey +
                "&size=256,256&type=map&scalebar=false&center=55.776573,67.500000&zoom=3",
            osmAgent("otile1.mqcdn.com")},
        {"static aerial map", templateTile(4, 13, 1309, 3166), false, "otile1.mqcdn.com", 80,
            "staticmap/v5/map?key=" + kMapKey +
                "&size=256,256&type=sat&scalebar=false&center=37.770715,-122.453613&zoom=13",
            osmAgent("otile1.mqcdn.com")},
        {"national-map topo gets the browser headers", templateTile(5, 3, 5, 2), true, "basemap.nationalmap.gov", 443,
            "arcgis/rest/services/USGSTopo/MapServer/tile/3/2/5", nationalMap("basemap.nationalmap.gov")},
        {"imagery topo form up to zoom 17", templateTile(7, 17, 70000, 40000), true, "basemap.nationalmap.gov", 443,
            "arcgis/rest/services/USGSImageryOnly/MapServer/tile/17/40000/70000",
            nationalMap("basemap.nationalmap.gov")},
        {"land ownership export in Web Mercator metres", templateTile(9, 3, 5, 2), true, "landowner.tiles.example", 443,
            "arcgis/rest/services/padus3/Fee_Managers/MapServer/export?bbox=5009377.079973,10018754.159947,"
            "10018754.159947,5009377.079973&size=256,256&dpi=96&format=png24&transparent=true&bboxSR=3857&"
            "imageSR=3857&f=image",
            closingHeaderBlock("landowner.tiles.example")},
        {"NZ topo inside New Zealand", templateTile(10, 3, 5, 2, 15, 174, -41), false, "tiles-a.data-cdn.linz.govt.nz",
            80, "services;key=" + nzKey + "/tiles/v4/layer=50767/EPSG:3857/3/5/2.png",
            closingHeaderBlock("tiles-a.data-cdn.linz.govt.nz")},
        {"NZ topo over Tasmania uses the TAS row", templateTile(10, 3, 5, 2, 15, 147, -42), true,
            "services.thelist.tas.gov.au", 443, "arcgis/rest/services/Basemaps/Topographic/MapServer/tile/3/2/5",
            closingHeaderBlock("services.thelist.tas.gov.au")},
        {"NZ topo over Australia below zoom 13 uses the OZ row", templateTile(10, 12, 5, 2, 15, 150, -30), false,
            "services.ga.gov.au", 80, "gis/rest/services/Topographic_Base_Map/MapServer/tile/12/2/5",
            closingHeaderBlock("services.ga.gov.au")},
        {"NZ topo over Australia from zoom 13 uses the cycle row", templateTile(10, 13, 5, 2, 15, 150, -30), false,
            "tile.thunderforest.com", 80, "cycle/13/5/2.png?apikey=" + cycleKey, osmAgent("tile.thunderforest.com")},
        {"ArcGIS Online headers replace the partner block", templateTile(14, 3, 5, 2), true,
            "services.arcgisonline.com", 443, "ArcGIS/rest/services/USA_Topo_Maps/MapServer/tile/3/2/5",
            arcGis("services.arcgisonline.com")},
        {"numbered host with 15 attempts left", templateTile(15, 3, 5, 2, 15), false, "mt1.google.com", 80,
            "kh/v=967?x=5&y=2&z=3", oldBrowser("mt1.google.com")},
        {"numbered host with 14 attempts left", templateTile(15, 3, 5, 2, 14), false, "mt0.google.com", 80,
            "kh/v=967?x=5&y=2&z=3", oldBrowser("mt0.google.com")},
        {"elevation WMS", degreeTile(65, -12200000, 3700000), true, "127.0.0.2", 443,
            "elev?service=WMS&request=GetMap&version=1.3.0&crs=CRS:84&layers=GEBCO,aster_v2,USGS-NED&styles=&"
            "format=application/bil16&width=300&height=300&bbox=-122.000000,37.000000,-121.000000,38.000000",
            closingHeaderBlock("127.0.0.2")},
        {"Landsat WMS", degreeTile(17, -7500000, 3000000), true, "127.0.0.1", 8443,
            "wms/epsg4326/best/wms.cgi?service=WMS&request=GetMap&version=1.3.0&crs=CRS:84&"
            "layers=Landsat_WELD_CorrectedReflectance_TrueColor_Global_Annual&styles=&transparent=TRUE&"
            "format=image/jpeg&width=512&height=512&bbox=-4.687500,1.875000,-4.625000,1.937500",
            closingHeaderBlock("127.0.0.1:8443")},
        {"Canadian topo with feature names", degreeTile(22, -241600000, 144800000), false, "127.0.0.3", 8003,
            canadaHead + canadaLayers +
                ",feature_names&bbox=-75.500000,45.250000,-75.468750,45.281250&width=512&height=512",
            closingHeaderBlock("127.0.0.3:8003")},
        {"Canadian topo without feature names", degreeTile(24, -15100000, 9000000), false, "127.0.0.3", 8003,
            canadaHead + canadaLayers + "&bbox=-75.500000,45.000000,-75.000000,45.500000&width=512&height=512",
            closingHeaderBlock("127.0.0.3:8003")},
        {"Canadian coverage index", degreeTile(25, -3800000, 2200000), false, "127.0.0.3", 8003,
            "wms/indexcouverture_toporama?LAYERS=landmass,road20m_l,decoupage250k_01,background,reference,coverage,"
            "boundaries,placename&VERSION=1.1.0&REQUEST=GetMap&format=image/gif&bgcolor=0xFFFFFF&"
            "exceptions=application/vnd.ogc.se_inimage&srs=EPSG:4326&bbox=-76.000000,44.000000,-74.000000,46.000000&"
            "width=512&height=512",
            closingHeaderBlock("127.0.0.3:8003")},
        {"custom WMS on a loopback port", degreeTile(100, -31232000, 9472000), false, "127.0.0.1", 9000,
            "wms?LAYERS=topo&FORMAT=image/png&BBOX=-122.000000,37.000000,-121.996094,37.003906&WIDTH=512&"
            "HEIGHT=512&service=WMS&request=getmap&SRS=EPSG:4326",
            closingHeaderBlock("127.0.0.1:9000")},
        {"custom WMS over https", degreeTile(116, -122000, 37000), true, "localhost", 8443,
            "wms?LAYERS=a&BBOX=-122.000000,37.000000,-121.000000,38.000000&WIDTH=512&HEIGHT=512&service=WMS&"
            "request=getmap&SRS=EPSG:4326",
            closingHeaderBlock("localhost:8443")},
        {"colour aerial in Alaska", degreeTile(110, -150000, 61000), false, "127.0.0.7", 80,
            "bdl?Layers=BestDataAvailableLayer&format=image/jpeg&BBOX=-150.000000,61.000000,-149.000000,62.000000&"
            "WIDTH=512&HEIGHT=512&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&VERSION=1.1.1",
            nationalMap("imagery.nationalmap.gov")},
        {"colour aerial elsewhere", degreeTile(110, -122000, 37000), true, "imagery.nationalmap.gov", 443,
            "arcgis/rest/services/USGSNAIPPlus/ImageServer/exportImage?dpi=96&transparent=true&format=png24&"
            "bbox=-122.000000,37.000000,-121.000000,38.000000&bboxSR=4326&imageSR=4326&size=512,512&f=image",
            nationalMap("imagery.nationalmap.gov")},
        {"UTM tile server", {550, 4180, 0, 10, 15, 0, 0}, false, "127.0.0.5", 8005,
            "tile.ashx?S=11&T=2&X=550&Y=4180&Z=10", " HTTP/1.1\r\nHost: 127.0.0.5:8005\r\nConnection: Close\r\n"},
    };
}

// Shared by the ordinary and the comma-locale test, so it needs a fixture that has already applied
// the test settings and initialised the catalogue.
void expectEveryRowsRequest()
{
    for (const UrlRow& row : urlRows()) {
        SCOPED_TRACE(row.name);
        TileHttpRequest request;
        // A fatal assertion leaves this function at once, so one row that fails to build hides the
        // results of the rows after it. Mismatched fields below do not stop the loop.
        ASSERT_EQ(buildTileRequest(row.input, false, request), 0);
        EXPECT_EQ(request.tls, row.tls);
        EXPECT_EQ(request.connectHost, row.connectHost);
        EXPECT_EQ(request.port, row.port);
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.headers, row.headers);
    }
}

TEST_F(TileUrlsTest, RequestOfEveryServerKind) { expectEveryRowsRequest(); }

TEST_F(TileUrlsTest, KindFlagsOfTheRequest)
{
    TileHttpRequest request;
    ASSERT_EQ(buildTileRequest(templateTile(2, 3, 5, 2), false, request), 0);
    EXPECT_TRUE(request.partnerServer);
    // The built-in aerial is still reached through a custom row, so its kind stays CustomWms and
    // only the flag tells it apart.
    ASSERT_EQ(buildTileRequest(degreeTile(110, -122000, 37000), false, request), 0);
    EXPECT_TRUE(request.builtInAerial);
    EXPECT_EQ(request.kind, TileServiceKind::CustomWms);
}

// Tiles of this set are 800 m wide, which gives the centre quoted below: 687 * 800 + 400 = 550,000
// and 5225 * 800 + 400 = 4,180,400. The latitude and longitude are matched only to one decimal, so
// this pins the conversion from UTM roughly, not its last digits.
TEST_F(TileUrlsTest, CensusMapCarriesTheTileCentreWithoutProtocolVersion)
{
    // Zone 10, tile centre at easting 550,000 m and northing 4,180,400 m, near San Francisco.
    const TileUrlInput input{687, 5225, 28, 10, 15, 0, 0};
    TileHttpRequest request;
    ASSERT_EQ(buildTileRequest(input, true, request), 0);
    // rfind with position 0 can match only at the start of the string, so a result of 0 means
    // "starts with". The same idiom is used further down.
    EXPECT_EQ(request.path.rfind("cgi-bin/mapper/map.gif?lat=37.7", 0), 0u) << request.path;
    EXPECT_NE(request.path.find("&lon=-122.4"), std::string::npos) << request.path;
    EXPECT_NE(request.path.find("&iht=200&iwd=200&on=CITIES&&on=majroads"), std::string::npos);
    EXPECT_EQ(request.headers, " HTTP/1.1\r\nHost: 127.0.0.4\r\nConnection: Keep-Alive\r\n");
}

// Tiles that no server can supply must give -1 and not a request. A Canadian tile is refused from
// row 0 southwards, so the equator itself is already out, and both template and plain ids past the
// end of their tables are refused too.
TEST_F(TileUrlsTest, TilesWithoutASource)
{
    struct Row {
        const char* name;
        TileUrlInput input;
        int expected;
    };
    const Row rows[] = {
        {"Canadian topo on the equator", degreeTile(22, -241600000, 0), -1},
        {"Canadian topo south of it", degreeTile(24, -15100000, -100000), -1},
        {"tile-set id outside the table", degreeTile(kTileSetRows, 0, 0), -1},
        {"template id past the server rows", degreeTile(2500, 0, 0), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TileHttpRequest request;
        EXPECT_EQ(buildTileRequest(row.input, false, request), row.expected);
    }
}

// Tile -181 of a one-degree set has its west edge at -181, which becomes -181 + 360 = 179. The
// east edge must move with it to 180, or the box would span nearly the whole globe.
TEST_F(TileUrlsTest, WestEdgeBeyondTheDateLineWrapsOnce)
{
    TileHttpRequest request;
    ASSERT_EQ(buildTileRequest(degreeTile(65, -18100000, 0), false, request), 0);
    EXPECT_NE(request.path.find("bbox=179.000000,0.000000,180.000000,1.000000"), std::string::npos) << request.path;
}

// The arguments after the template are zoom, x and y, so 3, 5, 2 turns "{$x}{$y}{$z}" into 523.
// Success is 1, unlike buildTileRequest, where it is 0. A template missing a tile coordinate is
// refused because different tiles would then share one address.
TEST_F(TileUrlsTest, ExpandTemplate)
{
    struct Row {
        const char* name;
        std::string pathTemplate;
        int expected;
        std::string out;
    };
    const Row rows[] = {
        {"all three placeholders", "{$z}/{$x}/{$y}.png", 1, "3/5/2.png"},
        {"hash placeholder", "t?h={$h}&{$x}{$y}{$z}", 1, "t?h=" + kHash + "&523"},
        {"no y", "{$z}/{$x}.png", -1, ""},
        {"unknown placeholder", "{$z}/{$x}/{$y}/{$q}", -1, ""},
        {"brace at the end", "{$z}/{$x}/{$y}{", -1, ""},
        {"unknown special form", "special9", -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        EXPECT_EQ(expandTemplate(out, row.pathTemplate, 3, 5, 2), row.expected);
        // The output is compared only on success, so nothing is promised about what a refused
        // template leaves in it.
        if (row.expected == 1) {
            EXPECT_EQ(out, row.out);
        }
    }
    // Overlong results are cut, not refused: three digits and 5000 letters make 5003 characters,
    // of which 4000 remain, and the call still returns 1.
    std::string longOut;
    EXPECT_EQ(expandTemplate(longOut, "{$z}{$x}{$y}" + std::string(5000, 'a'), 3, 5, 2), 1);
    EXPECT_EQ(longOut.size(), 4000u);
}

// A host without the server-number placeholder also gives -1, so a caller has to treat plain host
// names separately from a failed expansion.
TEST_F(TileUrlsTest, ExpandHost)
{
    struct Row {
        const char* name;
        std::string hostTemplate;
        int n;
        int expected;
        std::string out;
    };
    const Row rows[] = {
        {"placeholder inside", "a{$servernum}b", 1, 1, "a1b"},
        {"no placeholder", "ab", 1, -1, ""},
        {"brace without $s", "a{$x}b", 0, -1, ""},
        {"cut placeholder", "a{$servernu", 0, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        EXPECT_EQ(expandHost(out, row.hostTemplate, row.n), row.expected);
        if (row.expected == 1) {
            EXPECT_EQ(out, row.out);
        }
    }
}

// Reference values from Python 3's math module, with the constants the formulas use:
//   r = 156543.03374916446 / 2**z; o = 20037508.31989305
//   west = 256*r*x - o; north = o - 256*r*y; (west, north - 256*r, west + 256*r, north)
//   lon = (x+0.5)/2**z*360-180
//   lat = math.atan(math.sinh(3.14159265-6.2831853*(y+0.5)/2**z))*57.29577957855229
struct MercatorRow {
    const char* name;
    // y counts from the north, so y 0 at zoom 1 is the northern half.
    int z, x, y;
    MercatorBounds bounds;
    TileCentre centre;
};
// Zoom 3 worked through: a tile is 256 * 156543.03374916446 / 8 = 5009377.08 m wide, so x 5 starts
// at 5 * 5009377.08 - 20037508.32 = 5009377.08, and the north edge of y 2 is 20037508.32 - 2 *
// 5009377.08 = 10018754.16.
const MercatorRow kMercatorRows[] = {
    {"the whole world", 0, 0, 0, {-20037508.31989305, -20037508.31989305, 20037508.31989305, 20037508.31989305},
        {0.0, 0.0}},
    {"north-east quarter", 1, 1, 0, {0.0, 0.0, 20037508.31989305, 20037508.31989305}, {90.0, 66.51326047812881}},
    {"zoom 3", 3, 5, 2, {5009377.079973262, 5009377.079973263, 10018754.159946524, 10018754.159946525},
        {67.5, 55.776573039022146}},
    {"San Francisco at zoom 13", 13, 1309, 3166,
        {-13633919.845591292, 4544639.94853043, -13629027.87578663, 4549531.918335091},
        {-122.45361328125, 37.770714744760575}},
    {"Sweden at zoom 17", 17, 70000, 40000,
        {1364859.5755005293, 7807278.060126786, 1365165.3236133207, 7807583.808239577},
        {12.262115478515625, 57.230759717794704}},
};

// The latitude tolerance is tight enough to hold the code to the shortened constants in the
// formulas above. Swapping in full-precision pi would shift the zoom 3 latitude by roughly 2e-8
// degrees, far more than the 1e-12 allowed, and the reference values would have to be computed
// again.
TEST(WebMercatorTest, BoundsAndCentreMatchTheReference)
{
    for (const MercatorRow& row : kMercatorRows) {
        SCOPED_TRACE(row.name);
        const MercatorBounds b = webMercatorBounds(row.z, row.x, row.y);
        EXPECT_NEAR(b.west, row.bounds.west, 1e-6);
        EXPECT_NEAR(b.south, row.bounds.south, 1e-6);
        EXPECT_NEAR(b.east, row.bounds.east, 1e-6);
        EXPECT_NEAR(b.north, row.bounds.north, 1e-6);
        const TileCentre c = tileCentre(row.z, row.x, row.y);
        EXPECT_NEAR(c.lon, row.centre.lon, 1e-12);
        EXPECT_NEAR(c.lat, row.centre.lat, 1e-12);
    }
}

// These sizes should agree with the dimensions asked for in the paths: 512 for Landsat and custom
// WMS tiles, 256 for template tiles such as the static maps.
TEST(TileSizeTest, PixelsByKind)
{
    EXPECT_EQ(tileSizePixels(17), 512);
    EXPECT_EQ(tileSizePixels(100), 512);
    EXPECT_EQ(tileSizePixels(2003), 256);
    EXPECT_EQ(tileSizePixels(0), 200);
    EXPECT_EQ(tileSizePixels(36), 200);
}

// Texts from the settings and the host that must not change the shape of the request.
TEST_F(TileUrlsTest, UnsafeTextsAreEncodedOrRefused)
{
    struct Row {
        const char* name;
        std::string server;
        std::string request;
        int expected;
        std::string pathStart;
    };
    // Control bytes in a custom row refuse the whole request, while spaces, quotes, "#" and
    // non-ASCII bytes are percent-encoded. An escape that is already valid stays as it is, so
    // "%2C%zz" becomes "%2C%25zz" and not "%252C%25zz". The NUL row gives its length of 7
    // explicitly, because a plain literal would end at the NUL and become an acceptable "wms?a".
    const Row rows[] = {
        {"CR LF in the request text", "127.0.0.1", "wms?a=1\r\nX-Injected: 1", -1, ""},
        {"LF alone", "127.0.0.1", "wms?a=1\nHost: evil", -1, ""},
        {"NUL byte", "127.0.0.1", std::string("wms?a\0b", 7), -1, ""},
        {"DEL byte", "127.0.0.1", "wms?a=\x7f", -1, ""},
        {"space before a fake protocol", "127.0.0.1", "wms?a=1 HTTP/1.0", 0, "wms?a=1%20HTTP/1.0&BBOX="},
        {"non-ASCII layer name", "127.0.0.1", "wms?LAYERS=K\xc3\xb6ln", 0, "wms?LAYERS=K%C3%B6ln&BBOX="},
        {"fragment and quotes", "127.0.0.1", "wms?a=\"<x>\"#f", 0, "wms?a=%22%3Cx%3E%22%23f&BBOX="},
        {"existing escape kept, lone percent encoded", "127.0.0.1", "wms?a=%2C%zz", 0, "wms?a=%2C%25zz&BBOX="},
        {"CR LF in the server", "127.0.0.1\r\nX: 1", "wms?a", -1, ""},
        {"path in the server", "127.0.0.1/evil", "wms?a", -1, ""},
        {"space in the server", "127.0.0.1 x", "wms?a", -1, ""},
        {"port out of range", "127.0.0.1:70000", "wms?a", -1, ""},
        {"port with letters", "127.0.0.1:80a", "wms?a", -1, ""},
        {"IPv6 loopback literal", "[::1]:8080", "wms?a", 0, "wms?a&BBOX="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written straight into the live row with no new catalogue initialisation, so the builder
        // has to read these texts at request time.
        customWms[0].customWmsServer = row.server;
        customWms[0].customWmsRequest = row.request;
        TileHttpRequest request;
        ASSERT_EQ(buildTileRequest(degreeTile(100, -31232000, 9472000), false, request), row.expected);
        if (row.expected == 0) {
            EXPECT_EQ(request.path.rfind(row.pathStart, 0), 0u) << request.path;
        }
    }
}

TEST_F(TileUrlsTest, UnsafeKeysAndHostSettings)
{
    TileHttpRequest request;
    // Keys are treated differently from request texts: CR and LF are encoded as %0D%0A instead of
    // refused, and "&" and "=" are encoded as well, so a key stays one parameter value.
    mapSettings.placeSearchKey = "k&zoom=1\r\nX: y";
    ASSERT_EQ(buildTileRequest(templateTile(3, 3, 5, 2), false, request), 0);
    EXPECT_EQ(request.path.rfind("staticmap/v5/map?key=k%26zoom%3D1%0D%0AX%3A%20y&size=", 0), 0u) << request.path;

    mapSettings.partnerHash = "ab\r\ncd";
    ASSERT_EQ(buildTileRequest(templateTile(2, 3, 5, 2), false, request), 0);
    EXPECT_NE(request.path.find("&hash=ab%0D%0Acd&"), std::string::npos) << request.path;

    // A referer goes into a header, where percent-encoding does not apply, so a line break in it
    // fails the build with -1.
    mapSettings.providerMapReferer = "https://x/\r\nCookie: a";
    EXPECT_EQ(buildTileRequest(templateTile(15, 3, 5, 2), false, request), -1);

    tileServers[0].host = "tile.example\r\nX: 1";
    EXPECT_EQ(buildTileRequest(templateTile(0, 3, 5, 2), false, request), -9);
    // The bad referer is still set, yet the result is -9, so a host that cannot be expanded is
    // reported before the headers are checked.
    tileServers[15].host = "mt{$x}.example";
    EXPECT_EQ(buildTileRequest(templateTile(15, 3, 5, 2), false, request), -9);
    // Row 0 still has its bad host as well, so getting -8 here shows that the path template is
    // expanded before the host is examined. Reordering these statements would change which code is
    // returned.
    tileServers[0].pathTemplate = "{$z}/{$x}.png";
    EXPECT_EQ(buildTileRequest(templateTile(0, 3, 5, 2), false, request), -8);

    mapSettings.utmTileServer.host = "bad host";
    EXPECT_EQ(buildTileRequest({550, 4180, 0, 10, 15, 0, 0}, false, request), -1);
}

// Without a proxy the request line holds only the path. With one, plain http needs the absolute
// address, port included, and the credentials go after the normal headers and before the closing
// blank line.
TEST_F(TileUrlsTest, RequestText)
{
    TileHttpRequest request;
    ASSERT_EQ(buildTileRequest(templateTile(0, 3, 5, 2), false, request), 0);
    EXPECT_EQ(tileRequestText(request, {}), "GET /3/5/2.png" + osmAgent("127.0.0.1:8080") + "\r\n");
    EXPECT_EQ(tileRequestText(request, {true, "dXNlcjpwYXNz"}),
        "GET http://127.0.0.1:8080/3/5/2.png" + osmAgent("127.0.0.1:8080") +
            "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // Credentials containing a line break yield an empty text, so a caller must check for that
    // before sending.
    EXPECT_EQ(tileRequestText(request, {true, "dXNl\r\nX: 1"}), "");

    // https through a proxy goes in a tunnel: the origin's own request, without proxy credentials.
    ASSERT_EQ(buildTileRequest(templateTile(5, 3, 5, 2), false, request), 0);
    std::string tunnelled = tileRequestText(request, {true, "dXNlcjpwYXNz"});
    EXPECT_EQ(tunnelled.rfind("GET /arcgis/", 0), 0u) << tunnelled;
    EXPECT_EQ(tunnelled.find("Proxy-Authorization"), std::string::npos);
}

class TileUrlsCommaLocaleTest : public testing_support::CommaLocaleAndZone {
protected:
    void SetUp() override
    {
        testing_support::CommaLocaleAndZone::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be checked
        // here before more setup is done. TearDown still runs after a skip, which works because
        // restoring just writes the defaults.
        if (IsSkipped())
            return;
        useTestSettings();
        ASSERT_TRUE(initTileSetCatalog());
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the settings first, then the base fixture.
        restoreShippedSettings();
        testing_support::CommaLocaleAndZone::TearDown();
    }
};

TEST_F(TileUrlsCommaLocaleTest, NumbersKeepTheDecimalPoint) { expectEveryRowsRequest(); }

} // namespace
} // namespace terrakit
