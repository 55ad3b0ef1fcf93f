// The map-source, search and folder methods called through the dispatch interface as the host
// calls them: each call's answer and the events and host requests it leads to.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/place_search.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/http_test_server.h"
#include "tests/terrakit/control/control_answers.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace mapsource_methods_test {

// The host calls the control by number, so each value must equal the dispatch id of the member it
// names. A wrong number would call another member instead of failing to build.
constexpr com::DISPID kSetupFont = 49, kSetInternetSettings = 62, kInitLogFile = 67, kSetActiveTileSets = 68,
                      kSetDefaultTracksDir = 80, kSearchGPX = 91, kGotoSearchResult = 92, kSetCustomWMS = 103,
                      kOrderMap = 104, kExportViewParams = 108, kGetCustomMapsDir = 109, kSetElevTiles = 112,
                      kSetMyTopo16 = 113;
// The first two are subscripts into tileSetCatalog, the third is a subscript into tileServers.
constexpr int kPartnerZoom16Set = 2044, kPartnerZoom15Set = 2045, kPartnerServerRow = 2;

// The methods under test change process-wide objects such as mapSettings, customWms, interaction
// and tileSetCatalog. SetUp and TearDown both put these back, so a test sees nothing of the one
// before it. A test that touches further globals, such as the network or place search settings,
// restores them itself.
class MapSourceMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log goes into this test's own scratch folder, so log() returns only what this test
        // caused.
        Bstr log(dir.file("Mapwright.log"));
        ASSERT_EQ(host.call(kInitLogFile, {log.arg()}), com::S_OK);
        mapSettings = defaultMapSettings();
        ASSERT_TRUE(initTileSetCatalog());
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        // Entry numbers start at 0, so -1 stands for a key that is bound to no entry.
        interaction.hotkeyWms1 = interaction.hotkeyWms2 = -1;
        savedRelief_ = reliefSettings();
    }
    // Runs even after an ASSERT has ended the test body early, so what is restored here holds for
    // failed tests too. The log is closed here because dir is destroyed right after, and before
    // host, as members go in reverse order of declaration.
    void TearDown() override
    {
        setRemovableMountRoots({});
        setReliefSettings(savedRelief_);
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        interaction.hotkeyWms1 = interaction.hotkeyWms2 = -1;
        mapSettings = defaultMapSettings();
        initTileSetCatalog();
        closeLogFile();
    }
    // Closes the file first so that buffered lines are on disk before it is read. Nothing reopens
    // it, so call this after the last step whose log lines matter.
    std::string log()
    {
        closeLogFile();
        return shelltest::readFile(dir.file("Mapwright.log"));
    }
    int16_t callI2(com::DISPID id, std::vector<Variant> args) { return shelltest::answerI2(host, id, std::move(args)); }
    int32_t callI4(com::DISPID id, std::vector<Variant> args) { return shelltest::answerI4(host, id, std::move(args)); }
    int16_t setCustomWMS(int16_t num, const std::string& name, const std::string& server, const std::string& request,
        int16_t active, int16_t download)
    {
        // Named locals keep the strings alive until the call has returned.
        Bstr n(name), s(server), r(request);
        return callI2(kSetCustomWMS,
            {Variant::fromI2(num), n.arg(), s.arg(), r.arg(), Variant::fromI2(active), Variant::fromI2(download)});
    }
    // The answer, or nullopt for the null string.
    std::optional<std::string> getCustomMapsDir()
    {
        // A null string and an empty one are different answers here, so the pointer is tested
        // before the text is read. The text is copied into a std::string because result releases
        // its value on return.
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kGetCustomMapsDir, {}, result.get()), com::S_OK);
        if (!result->bstr)
            return std::nullopt;
        return std::string(com::variantText(*result.get()));
    }

    shelltest::ControlHost host;
    shelltest::ScratchDir dir;
    ReliefSettings savedRelief_;
};

TEST_F(MapSourceMethods, CustomWmsEntriesAndTheirKeys)
{
    struct Row {
        int16_t num, active, download;
        int16_t answer;
    };
    // 255 is the last number accepted and 256 the first refused. The high entry is stored before
    // entry 3 so that the count below can be checked against a later, lower store.
    for (const Row& row : {Row{255, 1, 0x3F, 0}, Row{3, 0, 1, 0}, Row{256, 1, 0, -1}, Row{-1, 1, 0, -1}})
        EXPECT_EQ(
            setCustomWMS(row.num, "Server", "127.0.0.1:8080", "/wms?LAYERS=a", row.active, row.download), row.answer)
            << row.num;
    // The count is one past the highest entry stored, 255 + 1, and storing entry 3 afterwards does
    // not lower it.
    EXPECT_EQ(numCustomWms, 256);
    EXPECT_EQ(customWms[255].customWmsName, "Server");
    EXPECT_EQ(customWms[255].active, 1);
    EXPECT_EQ(customWms[255].customWmsDownloadMask, 0x3F);
    EXPECT_EQ(customWms[3].active, 0);

    // Key bindings leave the entry's texts alone.
    EXPECT_EQ(setCustomWMS(3, "Other", "elsewhere", "/x", -1, 0), 0);
    // With active at -1 or -2 the number is bound to the first or second key and nothing is
    // stored. The value -3 is also answered with 0, yet binds no key and leaves entry 9 empty.
    EXPECT_EQ(setCustomWMS(7, "Other", "elsewhere", "/x", -2, 0), 0);
    EXPECT_EQ(setCustomWMS(9, "Other", "elsewhere", "/x", -3, 0), 0);
    EXPECT_EQ(interaction.hotkeyWms1, 3);
    EXPECT_EQ(interaction.hotkeyWms2, 7);
    EXPECT_EQ(customWms[3].customWmsName, "Server");
    EXPECT_TRUE(customWms[9].customWmsName.empty());
}

TEST_F(MapSourceMethods, ActiveTileSetsAndThePartnerZoom16Level)
{
    // Bit n of the first argument switches set n: 1 << 3 activates set 3 and leaves set 4 off, and
    // adding 1 << 4 then activates both.
    EXPECT_EQ(callI4(kSetActiveTileSets, {Variant::fromI4(1 << 3), Variant::fromI4(0)}), 0);
    EXPECT_EQ(tileSetCatalog[3].active, 1);
    EXPECT_EQ(tileSetCatalog[4].active, 0);
    EXPECT_EQ(callI4(kSetActiveTileSets, {Variant::fromI4((1 << 3) | (1 << 4)), Variant::fromI4(0)}), 0);
    EXPECT_EQ(tileSetCatalog[4].active, 1);
    // Drops the events of the two calls above, so an updateTileSet found below can only come from
    // the -2 call.
    host.sink.take();
    EXPECT_EQ(callI4(kSetActiveTileSets, {Variant::fromI4(-2), Variant::fromI4(0)}), 0);
    bool tileSetTold = false;
    for (const auto& fired : host.sink.take())
        tileSetTold |= fired.id == static_cast<int>(EventId::updateTileSet);
    EXPECT_TRUE(tileSetTold) << "-2 selects the level and tells the host";

    // Three things must change together: the active flag of the zoom 16 set, the finest mark,
    // which leaves the zoom 15 set, and the server row's maxZoom. Switching off has to undo all of
    // them.
    EXPECT_EQ(callI2(kSetMyTopo16, {Variant::fromI2(1)}), 0);
    EXPECT_EQ(tileSetCatalog[kPartnerZoom16Set].active, 1);
    EXPECT_EQ(tileSetCatalog[kPartnerZoom16Set].finest, 1);
    EXPECT_EQ(tileSetCatalog[kPartnerZoom15Set].finest, 0);
    EXPECT_EQ(tileServers[kPartnerServerRow].maxZoom, 16);
    EXPECT_EQ(callI2(kSetMyTopo16, {Variant::fromI2(0)}), 0);
    EXPECT_EQ(tileSetCatalog[kPartnerZoom16Set].active, 0);
    EXPECT_EQ(tileSetCatalog[kPartnerZoom15Set].finest, 1);
    EXPECT_EQ(tileServers[kPartnerServerRow].maxZoom, 15);
}

TEST_F(MapSourceMethods, ElevationTileColouringAndRange)
{
    double low = 100, high = 2500;
    // Captures low and high by reference, and the control gets references to them too. They carry
    // the range in for command 2 and out for command 1.
    auto setElevTiles = [&](int16_t cmd, int16_t relief, int16_t contour) {
        return callI2(kSetElevTiles,
            {Variant::fromI2(cmd), Variant::fromI2(relief), Variant::fromI2(contour), Variant::refTo(&low),
                Variant::refTo(&high)});
    };
    EXPECT_EQ(setElevTiles(0, 1, 0), 0);
    EXPECT_TRUE(reliefSettings().shadeElevTiles);
    EXPECT_FALSE(reliefSettings().contourElevTiles);
    // The flags passed are the opposite of those now set, so the test would notice if command 2
    // applied them.
    EXPECT_EQ(setElevTiles(2, 0, 1), 0);
    EXPECT_DOUBLE_EQ(reliefSettings().minGenEle, 100);
    EXPECT_DOUBLE_EQ(reliefSettings().maxGenEle, 2500);
    EXPECT_TRUE(reliefSettings().shadeElevTiles) << "the range leaves the colouring alone";
    // An unknown command is answered with 0 and changes nothing. Passing relief as 0 would clear
    // the shading if it were taken for command 0.
    EXPECT_EQ(setElevTiles(7, 0, 0), 0);
    EXPECT_TRUE(reliefSettings().shadeElevTiles);

    // A view without any elevation gives no range: the one set stays and comes back through
    // the references, and the answer says none was found.
    ReliefSettings other = reliefSettings();
    other.minGenEle = 5;
    other.maxGenEle = 6;
    setReliefSettings(other);
    // Neither -1 nor the earlier 100 and 2500 equals the stored 5 and 6, so the values read back
    // prove that the call wrote through the references.
    low = high = -1;
    EXPECT_EQ(setElevTiles(1, 0, 0), -1);
    EXPECT_DOUBLE_EQ(low, 5);
    EXPECT_DOUBLE_EQ(high, 6);
    EXPECT_DOUBLE_EQ(reliefSettings().minGenEle, 5);
    EXPECT_DOUBLE_EQ(reliefSettings().maxGenEle, 6);
}

TEST_F(MapSourceMethods, OverLongFoldersAreRefusedNotCut)
{
    const std::string folder = dir.path() + "/tracks";
    Bstr text(folder);
    ASSERT_EQ(host.call(kSetDefaultTracksDir, {text.arg()}), com::S_OK);
    EXPECT_EQ(mapSettings.defaultTracksDir, folder);
    // With the folder and slash in front, even the shorter text is over 500 characters. The call
    // still returns S_OK, so the unchanged setting is the only sign of the refusal.
    for (size_t length : {size_t{500}, size_t{4000}}) {
        Bstr tooLong(dir.path() + "/" + std::string(length, 'd'));
        ASSERT_EQ(host.call(kSetDefaultTracksDir, {tooLong.arg()}), com::S_OK);
        EXPECT_EQ(mapSettings.defaultTracksDir, folder) << length;
    }
    // 499 characters are still stored whole.
    Bstr longest(std::string(499, 'e'));
    ASSERT_EQ(host.call(kSetDefaultTracksDir, {longest.arg()}), com::S_OK);
    EXPECT_EQ(mapSettings.defaultTracksDir.size(), 499u);
}

TEST_F(MapSourceMethods, TheOrderPageOpensThroughTheHostForWebAddressesOnly)
{
    {
        // The lock covers only the test's own writes to view and is released before the control is
        // called.
        EngineGuard lock(sceneLock);
        resetViewState();
        // The position goes in as UTM and comes back in the address as latitude and longitude. The
        // exact text 46.52 and 7.96 therefore depends on the address being rounded, which hides
        // the conversion error.
        latLongToUTM(kWgs84Ellipsoid, 46.52, 7.96, view.UTMposY, view.UTMposX, view.UTMzone);
    }
    EXPECT_EQ(callI2(kOrderMap, {Variant::fromI2(0)}), 0);
    ASSERT_EQ(host.site.urls.size(), 1u);
    // Refers into the host's list, so it is used before the later calls, which could grow that
    // list.
    const std::string& url = host.site.urls[0];
    EXPECT_EQ(url, "https://www.mytopo.com/searchgeo.cfm?lat=46.52&lon=7.96&pid=mapwright");

    // A refused address is also answered with 0. Only the number of addresses the host received,
    // still one, shows that nothing was opened.
    for (const char* refused : {"file:///etc", "javascript:alert(1)//", ""}) {
        mapSettings.orderPageHost = refused;
        EXPECT_EQ(callI2(kOrderMap, {Variant::fromI2(0)}), 0);
        EXPECT_EQ(host.site.urls.size(), 1u) << refused;
    }
}

TEST_F(MapSourceMethods, TheCustomMapsFolderIsLookedForUnderTheMountRoots)
{
    const std::string media = dir.path() + "/media";
    std::filesystem::create_directories(media);
    setRemovableMountRoots({media});
    EXPECT_FALSE(getCustomMapsDir());
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "No Garmin USB devices found.");

    // A volume without a Garmin folder counts as a removable drive, which changes the message from
    // no device to a missing directory.
    std::filesystem::create_directories(media + "/CAMERA/DCIM");
    EXPECT_FALSE(getCustomMapsDir());
    ASSERT_EQ(host.site.boxes.size(), 2u);
    EXPECT_EQ(host.site.boxes[1].text,
        "No Garmin USB devices with custom map directory found.  Removable drive(s) found.  Please create the "
        "directory \\Garmin\\CustomMaps then try again.");

    // The upper-case GARMIN is accepted although the message spells it Garmin, and the answer
    // keeps the spelling on disk. The CAMERA volume is still there and must not stop the search.
    std::filesystem::create_directories(media + "/GPSMAP/GARMIN/CustomMaps");
    EXPECT_EQ(getCustomMapsDir(), media + "/GPSMAP/GARMIN/CustomMaps");
    EXPECT_EQ(host.site.boxes.size(), 2u);
    EXPECT_NE(log().find("Found valid removable volume at " + media + "/GPSMAP named GPSMAP\n"), std::string::npos);
}

TEST_F(MapSourceMethods, SecretsNeverReachTheLog)
{
    ASSERT_TRUE(initNetwork());
    const NetworkSettings saved = networkSettings();
    Bstr proxy("proxy.example"), user("walker"), password("Sup3rSecretPw"), font("Sans");
    EXPECT_EQ(callI2(kSetInternetSettings,
                  {Variant::fromBool(true), proxy.arg(), Variant::fromI4(3128), user.arg(), password.arg(),
                      Variant::fromI4(2), Variant::fromI4(30), Variant::fromBool(false)}),
        0);
    Bstr key("ServiceKey987");
    callI2(kSetupFont,
        {Variant::fromI4(-99), key.arg(), Variant::fromI4(0), Variant::fromBool(false), Variant::fromBool(false),
            Variant::fromI4(0)});
    // Shows that -99 made the call store the text as the search key. Without this check, the key's
    // absence from the log could simply mean that the call did nothing.
    EXPECT_EQ(mapSettings.placeSearchKey, "ServiceKey987");
    setNetworkSettings(saved);
    shutdownNetwork();
    const std::string text = log();
    // Proves that the log was being written, which gives the two absence checks below their
    // meaning.
    EXPECT_NE(text.find("Setting internet settings..\n"), std::string::npos);
    EXPECT_EQ(text.find("Sup3rSecretPw"), std::string::npos);
    EXPECT_EQ(text.find("ServiceKey987"), std::string::npos);
}

TEST_F(MapSourceMethods, AFailedViewParameterWriteIsAnswered)
{
    // The parent folders are never created, so the file cannot be opened for writing.
    Bstr missing(dir.path() + "/no/such/folder/view.mwv");
    EXPECT_EQ(callI2(kExportViewParams, {missing.arg(), Variant::fromI4(800), Variant::fromI4(600)}), -1);
    Bstr good(dir.file("view.mwv"));
    EXPECT_EQ(callI2(kExportViewParams, {good.arg(), Variant::fromI4(800), Variant::fromI4(600)}), 0);
    const std::string text = shelltest::readFile(dir.file("view.mwv"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
}

TEST_F(MapSourceMethods, PlaceSearchHopsThroughTheResults)
{
    // Gives the same two places whatever is asked: Peak 0 at latitude 35.000000 and Peak 1 at
    // 35.010000.
    terrakit::testing::HttpTestServer service([](const terrakit::testing::Request&) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<searchresults querystring=\"x\">\n";
        for (int i = 0; i < 2; ++i)
            xml += "<place place_id=\"" + std::to_string(i) + "\" lat=\"" + std::to_string(35 + i * 0.01) +
                "\" lon=\"-111.65\" display_name=\"Peak " + std::to_string(i) + "\"><city>C</city></place>\n";
        return terrakit::testing::Reply::ok(xml + "</searchresults>\n", "text/xml");
    });
    ASSERT_TRUE(initNetwork());
    const PlaceSearchSettings saved = placeSearchSettings;
    placeSearchSettings.service = {false, "127.0.0.1", uint16_t(service.port())};
    // Replaces the search's waiting with nothing, so the test does not pause.
    setPlaceSearchSleep([](uint32_t) {});

    Bstr unused(""), place("Peak"), option("");
    // The answer is the number of places found, and each one is also sent to the host as its own
    // event.
    EXPECT_EQ(callI4(kSearchGPX, {unused.arg(), place.arg(), Variant::fromI4(0), option.arg()}), 2);
    std::vector<std::string> names;
    for (const auto& fired : host.sink.take())
        if (fired.id == static_cast<int>(EventId::returnSearchResult))
            names.push_back(std::get<std::string>(fired.args.at(0)));
    EXPECT_EQ(names, (std::vector<std::string>{"Peak 0", "Peak 1"}));

    // Results are counted from 0, so 1 is Peak 1 and the view centre moves to 35 + 1 * 0.01 =
    // 35.01.
    EXPECT_EQ(callI4(kGotoSearchResult, {Variant::fromI4(1), Variant::fromI4(0)}), 0);
    {
        EngineGuard lock(sceneLock);
        updateLatLonViewGrid();
        EXPECT_NEAR(view.centerLat, 35.01, 1e-6);
    }
    // Only results 0 and 1 exist, so 5 is refused.
    EXPECT_EQ(callI4(kGotoSearchResult, {Variant::fromI4(5), Variant::fromI4(0)}), -1);

    // TearDown does not reset any of this. The checks above are EXPECTs because a failing ASSERT
    // would return before these lines and leave the changed settings to later tests.
    setPlaceSearchSleep(nullptr);
    placeSearchSettings = saved;
    placeSearchState = {};
    shutdownNetwork();
}

} // namespace mapsource_methods_test
