// The place search window: rows from the control's hits, the recent searches kept and offered
// again, going to a hit; and the real engine answering from a fixture served on 127.0.0.1.
#include "terrakit/tiles/place_search.h"

#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/http_test_server.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmSearch.h"

namespace place_search_test {

using apptest::argumentsOfCalls;
using apptest::MainWindowTest;
using mapwright::frmSearch;

// Drives the search window with real clicks and keys, then judges it by its rows, its
// recent-search box and the calls that reach the map control. PlaceSearch runs on a recording
// control with scripted answers, so hits are put in with addResult. PlaceSearchWithTheEngine
// registers the real engine and answers its requests from a local server. Both reach the window
// through the global frmSearch, which closing unloads, so a menu action has to open it before
// anything is searched.
constexpr int kReturnSearchResult = 35;

// Messages are rows too: a search that fails or finds nothing shows as one row of text, not as an
// empty list.
std::vector<std::string> rows()
{
    std::vector<std::string> shown;
    for (int i = 0; i < frmSearch->searchResults.ListCount(); ++i)
        shown.push_back(frmSearch->searchResults.List(i));
    return shown;
}

// The user clicks into the search text, types over it and presses Enter.
void searchFor(const std::string& text)
{
    frmSearch->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmSearch->window()));
    // The click gives the box the keyboard focus. Enter then goes to the window's native handle,
    // not to the box, so it takes the route of a real key press.
    testinput::click(frmSearch->searchCombo.widget());
    apptest::typeOver(frmSearch->searchCombo, text);
    QTest::keyClick(frmSearch->window()->windowHandle(), Qt::Key_Return);
}

// Counts since the last resetRecordingControl, so a test that compares exact numbers has to reset
// first.
size_t searchesSent() { return argumentsOfCalls("searchGPX").size(); }

// Pixels each way around the map's middle that a place's symbol covers.
constexpr int kAroundThePlace = 12;

// One colour means bare background, more than one means something is drawn there. A null picture
// gives 0 and so passes for neither.
int colourCount(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Opens the window on the recording control before each test, so test bodies can use frmSearch at
// once.
class PlaceSearch : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        main->menus()[mapwright::MenuId::mnuCity].action()->trigger();
        ASSERT_TRUE(frmSearch.loaded());
    }
    mapwright::frmMainForm* main = nullptr;
};

TEST_F(PlaceSearch, HitsBecomeRowsAndTheTextJoinsTheRecentSearches)
{
    // The row gives longitude before latitude, each rounded to two decimals: 35.1981 becomes
    // 35.20.
    frmSearch->addResult("Flagstaff", -111.6513, 35.1981);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Flagstaff (-111.65,35.20)"}));

    // The control's answer selects the message: -3 is a failed request, 0 an empty result. Neither
    // lets the text join the recent searches.
    const std::vector<std::pair<double, std::string>> answers = {
        {-3, "Error contacting server, or bad request.  Try again."}, {0, "No matches found."}};
    for (const auto& [answer, row] : answers) {
        apptest::scriptAnswer("searchGPX", answer);
        searchFor("Nowhere");
        EXPECT_EQ(rows(), (std::vector<std::string>{row}));
        EXPECT_EQ(frmSearch->searchCombo.ListCount(), 0);
    }
    // Without this reset the two searches for Nowhere would still be counted, and the first pass
    // below would see 3 instead of 1.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("searchGPX", 2);
    for (int n = 1; n <= 8; ++n) {
        searchFor("Place " + std::to_string(n));
        EXPECT_EQ(searchesSent(), static_cast<size_t>(n)) << "one Enter, one search";
        EXPECT_EQ(frmSearch->searchCombo.Text(), "Place " + std::to_string(n)) << "the box shows what was searched";
    }
    // Eight searches went in and seven are kept, oldest first: Place 1 has dropped out, so index 0
    // holds Place 2 and index 6 holds Place 8.
    ASSERT_EQ(frmSearch->searchCombo.ListCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(frmSearch->searchCombo.List(i), "Place " + std::to_string(i + 2));

    // Cleared so that the single call expected below can only come from Cancel, which sends a
    // search with empty texts and -1 as it closes the window.
    apptest::resetRecordingControl();
    frmSearch->cmdCancel.Click();
    EXPECT_FALSE(frmSearch.loaded());
    ASSERT_EQ(argumentsOfCalls("searchGPX").size(), 1u);
    EXPECT_EQ(argumentsOfCalls("searchGPX")[0], (std::vector<std::string>{"", "", "-1", ""}));
    // The list outlives the window in RecentSearches, and the reopened window is filled from there
    // with its text box empty.
    EXPECT_EQ(mapwright::RecentSearchCount, 7);
    EXPECT_EQ(mapwright::RecentSearches[0], "Place 2");
    main->menus()[mapwright::MenuId::mnuCity].action()->trigger();
    ASSERT_EQ(frmSearch->searchCombo.ListCount(), 7);
    EXPECT_EQ(frmSearch->searchCombo.List(6), "Place 8");
    EXPECT_EQ(frmSearch->searchCombo.Text(), "");
}

TEST_F(PlaceSearch, AnEmptyTextSearchesNothingAndGotoWithoutASelectionTakesTheFirstHit)
{
    frmSearch->addResult("kept", 1, 2);
    apptest::resetRecordingControl();
    searchFor("");
    EXPECT_TRUE(argumentsOfCalls("searchGPX").empty());
    EXPECT_EQ(rows().size(), 1u);
    // An index of -1 means no row is chosen. gotoSelected then sends row 0 instead of passing -1
    // on to the control.
    frmSearch->searchResults.ListIndex(-1);
    frmSearch->gotoSelected();
    ASSERT_EQ(argumentsOfCalls("gotoSearchResult").size(), 1u);
    EXPECT_EQ(argumentsOfCalls("gotoSearchResult")[0], (std::vector<std::string>{"0", "0"}));
}

// A double press on a hit goes to that hit; one on the empty space below the hits goes nowhere,
// whichever hit was chosen before, and a right click chooses the hit it lands on as a click does.
TEST_F(PlaceSearch, ADoublePressGoesToTheHitPressedOnly)
{
    for (const char* place : {"Flagstaff", "Sedona", "Winslow"})
        frmSearch->addResult(place, -111.6, 35.2);
    frmSearch->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmSearch->window()));
    auto* hits = static_cast<QListWidget*>(frmSearch->searchResults.widget());
    const auto hitPlace = [&](int row) { return hits->visualItemRect(hits->item(row)).center(); };
    const QRect last = hits->visualItemRect(hits->item(hits->count() - 1));
    // A point one row height under the last row, where a fourth hit would be. It must still lie
    // inside the viewport, or the press would test nothing.
    const QPoint below(last.center().x(), last.bottom() + last.height());
    ASSERT_LT(below.y(), hits->viewport()->height()) << "no empty space below the hits";
    // Row 1 is chosen first, so a double press that wrongly acted on the selection would leave a
    // recorded call.
    testinput::click(hits->viewport(), hitPlace(1));
    apptest::resetRecordingControl();
    testinput::doublePress(hits->viewport(), below);
    // The message indexes the first call, which exists whenever it is evaluated: gtest builds it
    // only when the expectation fails.
    EXPECT_TRUE(argumentsOfCalls("gotoSearchResult").empty()) << argumentsOfCalls("gotoSearchResult")[0][0];
    EXPECT_EQ(frmSearch->searchResults.ListIndex(), 1);

    testinput::click(hits->viewport(), hitPlace(2), Qt::RightButton);
    EXPECT_EQ(frmSearch->searchResults.ListIndex(), 2);
    testinput::click(frmSearch->cmdGoto.widget());
    testinput::doublePress(hits->viewport(), hitPlace(0));
    // Nothing was reset in between, so both calls are here in order: row 2 from the right click
    // and Goto, then row 0 from the double press.
    EXPECT_EQ(argumentsOfCalls("gotoSearchResult"), (std::vector<std::vector<std::string>>{{"2", "0"}, {"0", "0"}}));
}

// Reads the answer from the source tree at run time; a file that can't be opened gives an empty
// text, not an error.
std::string fixtureText()
{
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "place_search_answer.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real engine in the main window, its place search pointed at a server on 127.0.0.1.
class PlaceSearchWithTheEngine : public MainWindowTest {
protected:
    // Unlike PlaceSearch this leaves start() to the tests: the engine class, the settings file and
    // the server's address must be in place before the main window loads.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        testing_support::writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n");
        saved_ = terrakit::placeSearchSettings;
        terrakit::placeSearchSettings.service = {false, "127.0.0.1", uint16_t(server.port())};
    }
    // The search settings and state are globals of the engine, so both are put back, or the next
    // test would inherit this server's port and these hits.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        terrakit::placeSearchSettings = saved_;
        terrakit::placeSearchState = {};
        apptest::unregisterEngineControl();
    }
    // As a member it is built before SetUp runs, so its port is known there. It gives the same
    // answer whatever is asked.
    terrakit::testing::HttpTestServer server{
        [](const terrakit::testing::Request&) { return terrakit::testing::Reply::ok(fixtureText(), "text/xml"); }};
    terrakit::PlaceSearchSettings saved_;
};

TEST_F(PlaceSearchWithTheEngine, TheServedAnswerFillsTheRows)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->menus()[mapwright::MenuId::mnuCity].action()->trigger();
    searchFor("Flagstaff");
    // Read straight after Enter with no waiting, so the search has to be complete by the time
    // searchFor returns.
    EXPECT_EQ(rows(),
        (std::vector<std::string>{"Flagstaff, Coconino County, Arizona (-111.65,35.20)",
            "Flagstaff Mall, Arizona (-111.66,35.20)", "Flagstaff Lake, Maine (-70.33,45.32)"}));
    ASSERT_GT(server.requestCount(), 0u);
    EXPECT_EQ(frmSearch->searchCombo.List(0), "Flagstaff");
}

// The places found are drawn on the map while the window is open; closing the window, by Cancel,
// by Escape in the result list or by its close box, takes them off the map. Read in the map's
// pixels around the first place, which Goto brings to the map's middle.
TEST_F(PlaceSearchWithTheEngine, ClosingTheWindowTakesThePlacesOffTheMap)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    main->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main->window()));
    QWidget* map = main->GPS.widget();
    // A square of 24 by 24 pixels around the centre; on a map 800 wide it starts at x = 388. The
    // test relies on nothing but the place being drawn there.
    const QRect middle(map->width() / 2 - kAroundThePlace, map->height() / 2 - kAroundThePlace, 2 * kAroundThePlace,
        2 * kAroundThePlace);
    const auto middleShown = [&] { return map->grab().toImage().copy(middle); };
    const struct {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"Cancel", [] { testinput::click(frmSearch->cmdCancel.widget()); }},
        {"Escape in the results",
            [] {
                testinput::click(frmSearch->searchResults.widget());
                QTest::keyClick(frmSearch->searchResults.widget(), Qt::Key_Escape);
            }},
        {"the close box", [] { frmSearch->window()->close(); }},
    };
    // Each way of closing unloads the window, so every round opens it and searches again.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        main->menus()[mapwright::MenuId::mnuCity].action()->trigger();
        searchFor("Flagstaff");
        ASSERT_EQ(rows().size(), 3u);
        // No row was clicked, so Goto takes the first hit to the map's middle.
        testinput::click(frmSearch->cmdGoto.widget());
        QImage withPlace;
        ASSERT_TRUE(forms_test::pumpUntil([&] {
            withPlace = middleShown();
            return colourCount(withPlace) > 1;
        })) << "no place drawn in the map's middle";
        way.close();
        ASSERT_FALSE(frmSearch.loaded());
        QImage closed;
        // The outcome is kept and checked only after the pictures are saved, so a failing run
        // leaves them too.
        const bool gone = forms_test::pumpUntil([&] {
            closed = middleShown();
            return colourCount(closed) == 1;
        });
        if (const char* folder = std::getenv("MW_MAPSOURCES_SHOTS")) {
            withPlace.save(QString::fromStdString(std::string(folder) + "/place-shown.png"));
            closed.save(QString::fromStdString(std::string(folder) + "/place-closed.png"));
        }
        EXPECT_TRUE(gone) << "the place is still drawn after the window closed";
    }
}

} // namespace place_search_test
