// Every map-source, download, device and file method called through the dispatch interface in
// one host session, as one table: each call's answer and the events it fires. Outside services
// (the maker's download host, the crash-report service, the place search) are one server on
// 127.0.0.1; the receiver's volumes are a scratch mount root.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/events.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/formats/view_file.h"
#include "terrakit/model/crash_report.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/place_search.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/view/master.h"
#include "terrakit/view/user_maps.h"

#include "tests/support/http_test_server.h"
#include "tests/terrakit/control/engine_session.h"
#include "tests/terrakit/control/method_table.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;
using shelltest::Value;
using namespace method_table;

namespace mapsource_group_test {

using terrakit::testing::Reply;
using terrakit::testing::Request;

// Runs the methods of one group against a host session whose outside services are answered by this
// function: posts get a short thanks, paths under /data/ get the packed file, and other requests
// get one search result. The fixture points the crash reports and the place search at a plain
// server and the download host at a second one with a test certificate, then puts the shared
// settings back. One test walks a table of calls in order, comparing answers and fired events, and
// then inspects the files and the opened address. The other switches downloading off and on, twice
// each.
Reply serve(const Request& request)
{
    if (request.method == "POST")
        return Reply::ok("thanks");
    if (request.target.find("/data/") == 0)
        return Reply::ok("PK\x03\x04 packed states");
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<searchresults querystring=\"x\">\n";
    xml += "<place place_id=\"1\" lat=\"35.21\" lon=\"-111.64\" display_name=\"Peak\"><city>C</city></place>\n";
    return Reply::ok(xml + "</searchresults>\n", "text/xml");
}

// One call of the table. Events in mustFire have to be among those fired, and further events do
// not fail the row.
struct Row {
    const char* method;
    std::vector<Arg> args;
    Value answer;                  // monostate: the method answers nothing
    std::vector<EventId> mustFire; // among the events fired during the call
};

// Changes settings that are shared by the whole process, so whatever SetUp replaces or a row of
// the table alters has to be put back in TearDown.
class MapSourceGroup : public engine_session::EngineSession {
protected:
    void SetUp() override
    {
        EngineSession::SetUp();
        NetworkSettings network = networkSettings();
        // Kept before the copy is changed, so TearDown can restore the settings as they were.
        savedNetwork_ = network;
        // The maker's site answers only over https: the same answers from a server with a
        // certificate of a test authority.
        const std::string certificates = dir.file("certificates");
        std::filesystem::create_directories(certificates);
        terrakit::testing::TestCertificates loopback;
        ASSERT_TRUE(terrakit::testing::makeTestCa(certificates) &&
            terrakit::testing::makeServerCertificate(certificates, "loopback", "IP:127.0.0.1", loopback))
            << "the openssl program could not make the test certificates";
        site_ = std::make_unique<terrakit::testing::HttpTestServer>(serve, &loopback);
        network.caFile = loopback.caFile;
        network.downloadHost = {true, "127.0.0.1", uint16_t(site_->port())};
        setNetworkSettings(network);
        // The trust store is read when the network starts.
        shutdownNetwork();
        // Comes after setNetworkSettings, so that the restarted network finds the new caFile.
        ASSERT_TRUE(initNetwork());
        setCrashReportSettings({"http", "127.0.0.1", server.port(), {}});
        savedSearch_ = placeSearchSettings;
        savedRelief_ = reliefSettings();
        placeSearchSettings.service = {false, "127.0.0.1", uint16_t(server.port())};
        // Replaces the wait of the place search with nothing, so the test does not spend time on
        // it.
        setPlaceSearchSleep([](uint32_t) {});
        // Lays out a receiver's card under the scratch mount root; getCustomMapsDir is expected to
        // answer with this folder.
        std::filesystem::create_directories(dir.file("media/GARMIN-SD/Garmin/CustomMaps"));
        setRemovableMountRoots({dir.file("media")});
    }
    void TearDown() override
    {
        setRemovableMountRoots({});
        setPlaceSearchSleep(nullptr);
        placeSearchSettings = savedSearch_;
        placeSearchState = {};
        setCrashReportSettings({});
        setNetworkSettings(savedNetwork_);
        EngineSession::TearDown();
        {
            // The lock is held for clearing the user maps and released at the end of the block.
            EngineGuard lock(sceneLock);
            clearUserMaps();
        }
        // The table sets a custom WMS entry, so the entries and their count are cleared together.
        // The catalog is set up again last, once these and the map settings have their defaults.
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        setReliefSettings(savedRelief_);
        mapSettings = defaultMapSettings();
        initTileSetCatalog();
    }

    // Runs from the construction of the fixture until after TearDown, so its port is known in
    // SetUp.
    terrakit::testing::HttpTestServer server{serve};
    // Created in SetUp, because it needs the certificate files that are made there.
    std::unique_ptr<terrakit::testing::HttpTestServer> site_;
    NetworkSettings savedNetwork_;
    PlaceSearchSettings savedSearch_;
    ReliefSettings savedRelief_;
};

TEST_F(MapSourceGroup, EveryMethodAnswersAHost)
{
    const std::string picture = dir.file("plan.png");
    const std::string params = dir.file("view.mwv");
    const std::string site = dir.file("states.zip");
    const std::string customMaps = dir.file("media/GARMIN-SD/Garmin/CustomMaps");
    // The rows run from top to bottom in one session, and some build on earlier ones:
    // getBatchProgress asks about the empty box of startBoxDownload, and gotoSearchResult goes to
    // result 0 of searchGPX. Keep such pairs in order when adding a row.
    const std::vector<Row> rows = {
        {"checkDownloads", {}, {}, {}},
        {"getXferProgress", {}, int16_t(0), {}},
        {"setDownloading", {yes(false)}, {}, {}},
        {"startBoxDownload", {i4(0), i4(0), i4(0), i2(0)}, int32_t(0), {}},
        // A box of nothing is finished at once.
        {"getBatchProgress", {}, int32_t(kBatchFinishedMargin), {}},
        {"gpsComm", {i2(-1), i2(0), i2(0), i2(0), text(""), yes(false), yes(false), yes(false)}, int16_t(0), {}},
        {"setInternetSettings", {yes(false), text(""), i4(0), text("walker"), text("s3cret"), i4(2), i4(20), yes(true)},
            int16_t(0), {}},
        {"requestLivePos", {}, int32_t(-1), {}},
        {"requestDLTracks", {i2(0), i4(0)}, int32_t(-1), {}}, // nothing downloaded
        {"setActiveTileSets", {i4(0x3), i4(0)}, int32_t(0), {}},
        {"sendCrashReport", {text("walker@example.org"), text("it stopped")}, int16_t(0), {}},
        {"setDefaultTracksDir", {text(dir.file(""))}, {}, {}},
        {"exportView", {text(dir.file("view.png")), i4(0), i4(0), i4(0), i4(0), i2(1), i4(0), i4(0), i4(-1), i4(0)},
            int16_t(0), {EventId::returnExportStatus}},
        {"downloadFromMW", {text("data/states.zip"), text(site)}, int32_t(0), {EventId::GISDownloadProgress}},
        {"searchGPX", {text(""), text("Peak"), i4(0), text("")}, int32_t(1), {EventId::returnSearchResult}},
        {"gotoSearchResult", {i4(0), i4(0)}, int32_t(0), {}},
        {"addUserMap", {text(picture), i2(200), i2(1), i2(0), i2(1)}, int16_t(0), {}},
        {"setCalibrationPoint", {text(picture), i2(0), i2(0), r8(35.2), r8(-111.6), i2(3)}, int16_t(-1), {}},
        {"setCustomWMS", {i2(4), text("Local"), text("127.0.0.1:1"), text("/wms?LAYERS=a"), i2(1), i2(1)}, int16_t(0),
            {}},
        {"orderMap", {i2(0)}, int16_t(0), {}},
        {"exportViewParams", {text(params), i4(800), i4(600)}, int16_t(0), {}},
        {"getCustomMapsDir", {}, customMaps, {}},
        {"setElevTiles", {i2(2), i2(0), i2(0), r8ref(1000), r8ref(3000)}, int16_t(0), {}},
        {"setMyTopo16", {i2(1)}, int16_t(0), {}},
    };
    // A save killed in an earlier run left its hidden copy in the default tracks folder: naming the
    // folder sweeps it; a file of another kind named like a copy stays.
    const std::string killedCopy = dir.file(".ride.gpx.tmp-Xk3d9Q"), otherKind = dir.file(".notes.odt.tmp-Xk3d9Q");
    // Both files must exist before the loop, since the setDefaultTracksDir row does the sweep.
    testing_support::writeFile(killedCopy, "<?xml version=\"1.0\"?><gpx><trk>");
    testing_support::writeFile(otherKind, "kept");
    for (const Row& row : rows) {
        // A fresh list for each row, so an event fired by an earlier call cannot satisfy a later
        // one.
        std::vector<com::DISPID> fired;
        const Value answer = method_table::callByName(host, row.method, row.args, fired);
        // A method without an answer has to give monostate; a zero would not compare equal to it.
        EXPECT_EQ(answer, row.answer) << row.method;
        for (EventId id : row.mustFire)
            EXPECT_NE(std::find(fired.begin(), fired.end(), static_cast<com::DISPID>(id)), fired.end())
                << row.method << " fires event " << static_cast<int>(id);
    }

    EXPECT_FALSE(std::filesystem::exists(killedCopy));
    EXPECT_EQ(shelltest::readFile(otherKind), "kept");
    // The saved file holds byte for byte what serve sends for paths under /data/.
    EXPECT_EQ(shelltest::readFile(site), "PK\x03\x04 packed states");
    EXPECT_TRUE(std::filesystem::exists(dir.file("view.png")));
    ASSERT_EQ(host.site.urls.size(), 1u) << "the order page through the host's opener";
    EXPECT_EQ(host.site.urls[0].rfind("https://", 0), 0u) << host.site.urls[0];
    const std::string text = shelltest::readFile(params);
    // The first line ends in CR LF.
    EXPECT_EQ(text.rfind("Mapwright viewport parameters\r\n", 0), 0u) << "written in text mode";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
    ViewParameters read;
    // Reads the exported file back with the program's own parser, so the width and height passed
    // in the table must survive the round trip.
    ASSERT_EQ(parseViewFile(text, read, [](int id) { return isTileSetId(id); }), kOk);
    EXPECT_EQ(read.windowWidth, 800);
    EXPECT_EQ(read.windowHeight, 600);
    // Zone 12 covers longitudes -114 to -108, which includes the search result at -111.64:
    // (-111.64 + 180) / 6 is 11.39, and the whole part plus 1 is 12.
    EXPECT_EQ(read.utmZone, 12);
    // The password text passed to setInternetSettings must not appear in the log.
    EXPECT_EQ(shelltest::readFile(dir.file("Mapwright.log")).find("s3cret"), std::string::npos);

    // Each method of the group has its row.
    std::set<std::string> called;
    for (const Row& row : rows)
        called.insert(row.method);
    // A set drops repeats, so equal sizes mean that no method has two rows. The fixed count below
    // must grow with each method added to the table.
    EXPECT_EQ(called.size(), rows.size());
    EXPECT_EQ(called.size(), 24u);
}

// Each switch is confirmed on the map, also when downloading already was as asked, and forgets
// the failures that had switched it off.
TEST_F(MapSourceGroup, SwitchingDownloadingAlwaysSaysWhatItIsNow)
{
    const com::DISPID setDownloading = dispatchMap().idOfName("setDownloading");
    struct Step {
        bool on;
        const char* shown;
    };
    // Each state is asked for twice in a row, so the second call changes nothing and still has to
    // show its text.
    const Step steps[] = {
        {false, "Internet map downloading disabled."},
        {false, "Internet map downloading disabled."},
        {true, "Internet map downloading enabled."},
        {true, "Internet map downloading enabled."},
    };
    for (const Step& step : steps) {
        // Cleared before each call, since the text left by the step before would otherwise pass
        // for a repeated message.
        paintInputs.statusText.clear();
        // A count above 0 makes the reset visible; switching off has to clear it just as switching
        // on does.
        tileFetchState().downloadFailures = 3;
        ASSERT_EQ(host.call(setDownloading, {com::Variant::fromBool(step.on)}), com::S_OK);
        EXPECT_EQ(paintInputs.statusText, step.shown);
        EXPECT_EQ(downloadState().downloadingEnabled.load(), step.on);
        EXPECT_EQ(tileFetchState().downloadFailures.load(), 0);
    }
}

} // namespace mapsource_group_test
