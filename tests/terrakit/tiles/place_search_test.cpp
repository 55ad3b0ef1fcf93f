// The place search against a scripted search service on 127.0.0.1 over verified TLS.
#include "terrakit/tiles/place_search.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

#include "terrakit/core/log.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/http_test_server.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

// Builds a search answer with count places named "Place 0" upwards. Latitudes rise by 0.001 from
// 35, so place 2 lies at 35.002, which lets a test tell the places and their order apart.
std::string searchPlacesAnswer(int count)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<searchresults querystring=\"x\">\n";
    for (int i = 0; i < count; ++i)
        xml += "<place place_id=\"" + std::to_string(i) + "\" lat=\"" + std::to_string(35 + i * 0.001) +
            "\" lon=\"-111.65\" display_name=\"Place " + std::to_string(i) + "\"><city>C</city></place>\n";
    return xml + "</searchresults>\n";
}

class PlaceSearchTest : public ::testing::Test {
protected:
    // The certificates are made once and shared by all cases through static members. An assertion
    // failing here doesn't fill in the flag, so SetUp checks certificatesMade_ before each case.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mw-search-ca-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        certificatesMade_ = testing::makeTestCa(folder_) &&
            testing::makeServerCertificate(folder_, "loopback", "IP:127.0.0.1,DNS:localhost", loopback_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override
    {
        ASSERT_TRUE(certificatesMade_);
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        savedNetwork_ = networkSettings();
        NetworkSettings settings;
        settings.numDownloadThreads = 2;
        settings.httpTimeoutMs = 30000;
        // The client verifies TLS, so it needs the CA file that belongs to the test server's
        // certificate. The settings are stored before initNetwork starts the client.
        settings.caFile = loopback_.caFile;
        setNetworkSettings(settings);
        ASSERT_TRUE(initNetwork());
        savedSearch_ = placeSearchSettings;
        savedKey_ = mapSettings.placeSearchKey;
        // server_ is a fixture member and so already exists when SetUp runs, which is why its port
        // can be read here.
        placeSearchSettings.service = {true, "127.0.0.1", uint16_t(server_.port())};
        // Pauses are recorded instead of slept, which keeps the retry cases fast and lets them
        // check the exact length. The lambda holds this, so TearDown removes it before the fixture
        // is destroyed.
        setPlaceSearchSleep([this](uint32_t ms) { pauses_.push_back(ms); });
        placeSearchState = {};
        searchResultsLayer = Layer{};
    }
    void TearDown() override
    {
        setPlaceSearchSleep(nullptr);
        placeSearchSettings = savedSearch_;
        mapSettings.placeSearchKey = savedKey_;
        shutdownNetwork();
        setNetworkSettings(savedNetwork_);
        closeLogFile();
        searchResultsLayer = Layer{};
        placeSearchState = {};
    }
    std::string log()
    {
        closeLogFile();
        return testing_support::readFile(dir_.file("Mapwright.log"));
    }
    // Returns a copy made under the lock, because the server's handler appends to the same vector.
    std::vector<Request> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    static inline std::string folder_;
    static inline bool certificatesMade_ = false;
    static inline testing::TestCertificates loopback_;

    testing_support::TempDir dir_;
    testing_support::RecordingSink events_;
    NetworkSettings savedNetwork_;
    PlaceSearchSettings savedSearch_;
    std::string savedKey_;
    std::vector<uint32_t> pauses_;
    std::mutex mutex_;
    std::vector<Request> requests_;
    // What the service does with each request, in order; the last one repeats.
    std::vector<std::function<Reply()>> script_{[] { return Reply::ok(searchPlacesAnswer(3), "text/xml"); }};
    // Declared last on purpose of lifetime: members are destroyed in reverse order, so the server
    // goes away before the mutex, request list and script its handler uses.
    HttpTestServer server_{[this](const Request& request) {
                               std::lock_guard<std::mutex> lock(mutex_);
                               requests_.push_back(request);
                               // With a script of two steps, request 1 takes step 0, request 2
                               // takes step 1, and request 3 takes step 1 again. The script must
                               // hold at least one step, or the subtraction would wrap round to a
                               // huge index.
                               const size_t step = std::min(requests_.size(), script_.size()) - 1;
                               return script_[step]();
                           },
        &loopback_};
};

TEST_F(PlaceSearchTest, ThreePlacesAreKeptReportedAndReachable)
{
    mapSettings.placeSearchKey = "HostKey123";
    EXPECT_EQ(searchPlaces("Main St & 5th", 0), 3);
    ASSERT_EQ(requests().size(), 1u);
    // The ampersand in the text turns into a space, so "St & 5th" has three spaces in a row and is
    // sent as "St+++5th".
    EXPECT_EQ(requests()[0].target,
        "/nominatim/v1/search.php?key=HostKey123&format=xml&q=Main+St+++5th&addressdetails=1&limit=3");
    ASSERT_EQ(events_.events.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const EngineEvent& e = events_.events[static_cast<size_t>(i)];
        EXPECT_EQ(e.id, EventId::returnSearchResult);
        EXPECT_EQ(std::get<std::string>(e.args[0]), "Place " + std::to_string(i));
        // Longitude comes before latitude in the event's arguments.
        EXPECT_DOUBLE_EQ(std::get<double>(e.args[1]), -111.65);
        EXPECT_NEAR(std::get<double>(e.args[2]), 35 + i * 0.001, 1e-9);
        EXPECT_EQ(std::get<int16_t>(e.args[3]), 12);
    }
    EXPECT_EQ(searchResultsLayer.numWaypoints(), 3);
    EXPECT_EQ(searchResultsLayer.path, "nom convert xml");
    EXPECT_EQ(placeSearchState.searchResultCount, 3);
    // The first fetch succeeded, so no retry pause was asked for.
    EXPECT_TRUE(pauses_.empty());
    // The key never reaches the log.
    EXPECT_EQ(log().find("HostKey123"), std::string::npos);
}

TEST_F(PlaceSearchTest, QueryValuesAreEncoded)
{
    struct Row {
        const char* text;
        const char* value;
    };
    // A typed plus becomes %2B because a bare plus stands for a space. Signs such as = and # are
    // escaped so they can't split or cut the query, ü is sent as its two UTF-8 bytes, and a line
    // break is escaped so the text can't begin a new header line.
    for (const Row& row : {Row{"Main St & 5th", "Main+St+++5th"}, Row{"a+b", "a%2Bb"}, Row{"x=1#y", "x%3D1%23y"},
             Row{"Zürich", "Z%C3%BCrich"}, Row{"line\r\nHost: evil", "line%0D%0AHost%3A+evil"}})
        EXPECT_EQ(searchQueryValue(row.text), row.value) << row.text;
}

// A user who never entered a key of their own searches with the engine's; a key the user did
// enter is sent as it is.
TEST_F(PlaceSearchTest, TheKeySentIsTheUsersOwnOrElseTheEngines)
{
    struct Case {
        const char* name;
        std::string hostKey;
        std::string sent;
    };
    // The engine's key and the starting key are read from the settings rather than written out, so
    // the cases still hold if those values change.
    const Case cases[] = {
        {"no key from the host", "", placeSearchSettings.engineKey},
        {"the host settings' starting key", placeSearchSettings.hostDefaultKey, placeSearchSettings.engineKey},
        {"a key the user entered", "UserKey0123456789abcdefghijklmno", "UserKey0123456789abcdefghijklmno"},
    };
    for (const Case& c : cases) {
        mapSettings.placeSearchKey = c.hostKey;
        EXPECT_EQ(searchPlaces("Flagstaff", 0), 3) << c.name;
    }
    const std::vector<Request> asked = requests();
    // One request per search keeps asked[i] lined up with cases[i]. The assertion stops the test
    // before the loop below could index past the cases.
    ASSERT_EQ(asked.size(), std::size(cases));
    const std::string logged = log();
    for (size_t i = 0; i < asked.size(); ++i) {
        // Matching from "key=" up to the next "&" demands the whole key, so a longer key with the
        // same beginning would not pass.
        EXPECT_NE(asked[i].target.find("key=" + cases[i].sent + "&"), std::string::npos) << cases[i].name;
        EXPECT_EQ(logged.find(cases[i].sent), std::string::npos) << cases[i].name << ": keys are never logged";
    }
}

TEST_F(PlaceSearchTest, AFailedFirstFetchIsRetriedOnceAfter200Ms)
{
    // The first request loses its connection and the second gets two places, so the answer of 2
    // can come only from the retry.
    script_ = {[] { return Reply::dropConnection(); }, [] { return Reply::ok(searchPlacesAnswer(2), "text/xml"); }};
    EXPECT_EQ(searchPlaces("Flagstaff", 0), 2);
    EXPECT_EQ(pauses_, std::vector<uint32_t>{200});
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(PlaceSearchTest, TwoFailuresAnswerUnreachableAndKeepThePreviousResults)
{
    ASSERT_EQ(searchPlaces("Flagstaff", 0), 3);
    script_ = {[] { return Reply::dropConnection(); }};
    {
        // Emptying the list drops the first search's request, so the count below covers the failed
        // search alone: one try and one retry. It also sends the script back to its first step.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }
    EXPECT_EQ(searchPlaces("Flagstaff", 0), kSearchUnreachable);
    EXPECT_EQ(requests().size(), 2u);
    // The three results of the earlier search stay, both in the count and on the layer.
    EXPECT_EQ(placeSearchState.searchResultCount, 3);
    EXPECT_EQ(searchResultsLayer.numWaypoints(), 3);
}

TEST_F(PlaceSearchTest, BadRequestAnswersMinusFourAndClearingFirstEmptiesTheMap)
{
    ASSERT_EQ(searchPlaces("Flagstaff", 0), 3);
    script_ = {[] { return Reply::status(400, "Bad Request", "<html>Bad Request</html>"); }};
    EXPECT_EQ(searchPlaces("Flagstaff", 0), kSearchBadRequest);
    EXPECT_EQ(placeSearchState.searchResultCount, 3);
    // The flag clears the old results even though the search then fails, whereas the same failure
    // without it left all three in place.
    EXPECT_EQ(searchPlaces("Flagstaff", kSearchClearFirst), kSearchBadRequest);
    EXPECT_EQ(placeSearchState.searchResultCount, 0);
    EXPECT_EQ(searchResultsLayer.numWaypoints(), 0);
}

TEST_F(PlaceSearchTest, AtMostAHundredResultsAreKept)
{
    // The service sends 130 places, more than are kept. The last event must be "Place 99", so the
    // first hundred are kept in order and the surplus is not reported either.
    script_ = {[] { return Reply::ok(searchPlacesAnswer(130), "text/xml"); }};
    EXPECT_EQ(searchPlaces("Everywhere", 0), kMaxSearchResults);
    EXPECT_EQ(events_.events.size(), static_cast<size_t>(kMaxSearchResults));
    EXPECT_EQ(std::get<std::string>(events_.events.back().args[0]), "Place 99");
}

TEST_F(PlaceSearchTest, NoTextAsksNothing)
{
    // Empty text has its own return code and is turned down before any request reaches the server.
    EXPECT_EQ(searchPlaces("", 0), kSearchNoText);
    EXPECT_TRUE(requests().empty());
}

} // namespace
} // namespace terrakit
