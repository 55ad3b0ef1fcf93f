// The real engine showing a map whose tile server on 127.0.0.1 fails every tile: with 403, or with
// an answer of 200 whose picture cannot be read, whether the tiles are kept compressed or as they
// arrive. The failures weigh up until the engine switches downloading off, the toolbar's toggle
// comes up, the download-disabled notice opens over the main window and the map says why; the
// server is not asked again meanwhile, and the tile store holds nothing of the broken pictures.
// Switched back on, the tiles of a mended server arrive and the status line no longer says
// that downloading is off. A server that answers with no picture at all leaves each tile of the
// still map shown as failed, its reason said once; the reason for switching off stands on the
// map from the moment it is given, clear of the notice. With MW_SCREENSHOT_DIR naming a folder
// the pictures are kept there.
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <set>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/master.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/shell/settings_vars.h"

namespace download_failure_engine_test {

using apptest::MainWindowTest;
using mapwright::frmDownloadDisabled;
using terrakit::testing::Reply;
using terrakit::testing::Request;

// The street map's family id, as the main window names it.
constexpr int16_t kStreetMapFamily = 2010;
constexpr int kPatienceMs = 120000;
// Failures beyond this many switch downloading off.
constexpr size_t kFailuresBeforeSwitchOff = 100;
// Far more requests than the failures that switch downloading off: a server asked this often is
// being hammered.
constexpr size_t kHammered = 1000;
// The index file's header: an index of that size holds no tile.
constexpr std::uintmax_t kEmptyIndexBytes = 7;

// The page a web server sends with its 403.
const char* const kRefusalPage = "<html>\r\n<head><title>403 Forbidden</title></head>\r\n<body>\r\n"
                                 "<center><h1>403 Forbidden</h1></center>\r\n</body>\r\n</html>\r\n";

// A street map tile with detail in it, so that half of it is no picture.
std::string streetTile()
{
    imaging::Image image;
    image.width = image.height = 256;
    image.pixels.resize(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.pixels[static_cast<size_t>(y * 256 + x)] =
                0xFF000000u | static_cast<uint32_t>((x * 7) ^ (y * 13)) << 8 | static_cast<uint32_t>(x ^ y);
    std::vector<uint8_t> png;
    imaging::encodeImage(image, imaging::FileFormat::Png, png);
    return std::string(png.begin(), png.end());
}

Reply refused(const Request&) { return Reply::status(403, "Forbidden", kRefusalPage, "Content-Type: text/html\r\n"); }

// The whole tile sent after a Content-Length of half of it: the client reads that half.
Reply shortLength(const Request&)
{
    const std::string tile = streetTile();
    return Reply::raw({"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          std::to_string(tile.size() / 2) + "\r\n\r\n" + tile},
        true);
}

// Half the tile, with the length of that half.
Reply cutPicture(const Request&)
{
    const std::string tile = streetTile();
    return Reply::ok(tile.substr(0, tile.size() / 2), "image/png");
}

Reply wholeTile(const Request&) { return Reply::ok(streetTile(), "image/png"); }

// Answers of 200 that hold no picture at all: a web page, and bytes of no known kind.
Reply webPage(const Request&)
{
    return Reply::ok(
        "<html><head><title>Tiles</title></head><body>" + std::string(600, '.') + "</body></html>", "text/html");
}
Reply unknownBytes(const Request&) { return Reply::ok(std::string(1500, '\x5A'), "application/octet-stream"); }

// The placeholders' marks: the red cross of a tile whose fetch failed, the grey arrow of one still
// to come.
constexpr QRgb kCrossRed = 0xC96A5E, kArrowGrey = 0x8C8C84;
constexpr int kMarkTolerance = 12;
// The map's passing messages stand in a line in this band above the map's bottom edge, below
// the placeholders' marks.
constexpr int kMessageTopRise = 100, kMessageBottomRise = 55;
// The line's box is white, lighter than any placeholder's ground; it begins this near the
// map's left edge.
constexpr int kBoxWhite = 250, kBoxLeftmost = 10, kBoxLeftLimit = 30;

bool near(QRgb pixel, QRgb mark)
{
    return std::abs(qRed(pixel) - qRed(mark)) <= kMarkTolerance &&
        std::abs(qGreen(pixel) - qGreen(mark)) <= kMarkTolerance &&
        std::abs(qBlue(pixel) - qBlue(mark)) <= kMarkTolerance;
}

// How many pixels above the message band hold the mark.
int marksAboveTheMessages(const QImage& map, QRgb mark)
{
    int count = 0;
    for (int y = 0; y < map.height() - kMessageTopRise; ++y)
        for (int x = 0; x < map.width(); ++x)
            count += near(map.pixel(x, y), mark) ? 1 : 0;
    return count;
}

bool boxWhite(QRgb pixel)
{
    return qRed(pixel) >= kBoxWhite && qGreen(pixel) >= kBoxWhite && qBlue(pixel) >= kBoxWhite;
}

// The box of the map's message line, found in the band by its white: its rows begin white at its
// left edge, and those above and below the letters run white to its right edge. Empty when no
// line shows.
QRect messageBox(const QImage& map)
{
    int top = -1, bottom = -1, left = kBoxLeftLimit, right = 0;
    for (int y = map.height() - kMessageTopRise; y < map.height() - kMessageBottomRise; ++y) {
        int start = kBoxLeftmost;
        while (start < kBoxLeftLimit && !boxWhite(map.pixel(start, y)))
            ++start;
        if (start == kBoxLeftLimit)
            continue;
        int end = start;
        while (end < map.width() && boxWhite(map.pixel(end, y)))
            ++end;
        top = top < 0 ? y : top;
        bottom = y;
        left = std::min(left, start);
        right = std::max(right, end);
    }
    // A box runs on far beyond its first letters.
    if (top < 0 || right - left < 4 * kBoxLeftLimit)
        return {};
    return QRect(left, top, right - left, bottom - top + 1);
}

void keep(const QImage& picture, const std::string& name)
{
    if (const char* folder = std::getenv("MW_SCREENSHOT_DIR"))
        picture.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class FailingTileServer : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        writeSettings({});
        // Every tile server of the engine is the local one.
        savedHosts_ = terrakit::mapSettings.serverHosts;
        for (int row = 0; row < terrakit::kTileServerCount; ++row)
            terrakit::setServerHost(row, "127.0.0.1:" + std::to_string(server.port()));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        terrakit::mapSettings.serverHosts = savedHosts_;
        apptest::unregisterEngineControl();
    }

    // The street map from the start, over a town at a street's scale: no other set's tiles are
    // asked for, and the view needs a few dozen of them. More settings follow as given.
    void writeSettings(const std::string& more)
    {
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=1\r\nTileSet=" + std::to_string(kStreetMapFamily) +
                "\r\nUTM Position X=440500\r\nUTM Position Y=3895500\r\nZone=12\r\nZoom=20\r\n" + more);
    }
    // The program closed as at the end of a test, its settings forgotten until the next start.
    static void closeProgram()
    {
        forms::UnloadAllForms(forms::vbFormCode);
        EXPECT_TRUE(forms::Forms().empty());
        mapwright::ResetSettingVariables();
    }

    void answerWith(Reply (*answer)(const Request&))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    mapwright::frmMainForm* startShown()
    {
        mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(main->IsLoaded());
        main->Show();
        EXPECT_TRUE(mapwright::Downloading);
        return main;
    }
    // The requests since `before` until the notice opens, or until the server has been hammered.
    size_t requestsUntilTheNotice(size_t before)
    {
        forms_test::pumpUntil(
            [&] {
                return (frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible()) ||
                    server.requestCount() - before > kHammered;
            },
            kPatienceMs);
        return server.requestCount() - before;
    }
    // The failure that switches downloading off, and at most a request on each thread that was
    // under way meanwhile, or one taken just then.
    static size_t mostRequestsBeforeTheRest()
    {
        return kFailuresBeforeSwitchOff + 1 + 2 * static_cast<size_t>(mapwright::NumThreads);
    }
    static std::string mapStatus()
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        return terrakit::paintInputs.statusText;
    }
    static std::pair<std::string, uint64_t> shownStatus()
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        return {terrakit::paintInputs.statusText, terrakit::paintInputs.statusShownTick};
    }
    static std::uintmax_t indexBytes()
    {
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::file_size(std::filesystem::path(mapwright::MapDataDirectory) / "MapIndex.dat", error);
        return error ? 0 : size;
    }

    terrakit::testing::HttpTestServer server{[this](const Request& request) {
        Reply (*answer)(const Request&) = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer = answer_;
        }
        return answer(request);
    }};

private:
    std::mutex mutex_;
    Reply (*answer_)(const Request&) = refused;
    decltype(terrakit::mapSettings.serverHosts) savedHosts_;
};

TEST_F(FailingTileServer, AFloodOfRefusalsSwitchesDownloadingOffAndOpensTheNotice)
{
    mapwright::frmMainForm* main = startShown();
    ASSERT_TRUE(forms_test::pumpUntil(
        [] { return frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible(); }, kPatienceMs))
        << server.requestCount() << " tiles refused";

    // Only the street map's tiles were asked for, and each was refused.
    ASSERT_GT(server.requestCount(), 0u);
    for (const Request& request : server.requests())
        EXPECT_TRUE(std::regex_match(request.target, std::regex("/[0-9]+/[0-9]+/[0-9]+\\.png"))) << request.target;
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrUnpressed);
    // The street map is a current set, and not one of the quota-limited ones.
    ASSERT_TRUE(forms_test::pumpUntil([] { return forms::ActiveForm() == &*frmDownloadDisabled; }));
    EXPECT_FALSE(frmDownloadDisabled->MSRlabel.Visible());
    EXPECT_FALSE(frmDownloadDisabled->mapquestlabel.Visible());

    frmDownloadDisabled->cmdenable.Click();
    EXPECT_TRUE(mapwright::Downloading);
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
}

// A server that answers 200 with a picture that cannot be read is not asked again and again for
// ever, whether the tiles are kept compressed (decoded on arrival) or as they arrive: each such
// tile is a failure, the failures switch downloading off as refusals do, the map says why, and
// nothing of the broken pictures is kept. Once the server sends whole tiles and the user switches
// downloading back on, the tiles arrive and are kept, and the status line stops saying that
// downloading is off.
TEST_F(FailingTileServer, PicturesThatCannotBeReadSwitchDownloadingOffAndSayWhy)
{
    const struct {
        const char* name;
        Reply (*answer)(const Request&);
    } brokenAnswers[] = {
        {"a Content-Length shorter than the picture", shortLength},
        {"a cut picture with its own length", cutPicture},
    };
    const struct {
        const char* name;
        const char* useDxt1;
    } keptTiles[] = {
        {"tiles kept compressed", "1"},
        {"tiles kept as they arrive", "0"},
    };
    for (const auto& kept : keptTiles) {
        SCOPED_TRACE(kept.name);
        const std::string store = dir.file(std::string("maps-") + kept.useDxt1);
        std::filesystem::create_directories(store);
        writeSettings("[Settings]\r\nUseDXT1=" + std::string(kept.useDxt1) + "\r\nMapDataDirectory=" + store + "\r\n");
        mapwright::frmMainForm* main = nullptr;
        for (const auto& broken : brokenAnswers) {
            SCOPED_TRACE(broken.name);
            answerWith(broken.answer);
            const size_t before = server.requestCount();
            if (!main)
                main = startShown();
            else
                testinput::click(frmDownloadDisabled->cmdenable.widget());
            const size_t asked = requestsUntilTheNotice(before);
            ASSERT_TRUE(frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible())
                << asked << " requests and no notice";
            EXPECT_LE(asked, mostRequestsBeforeTheRest());
            EXPECT_EQ(mapStatus(), "The map server sends tiles that cannot be read as pictures.");
            EXPECT_EQ(main->StatusBar1.SimpleText(), "Map downloading switched off after repeated failures");
            EXPECT_EQ(indexBytes(), kEmptyIndexBytes) << "a broken picture was kept";
        }

        answerWith(wholeTile);
        testinput::click(frmDownloadDisabled->cmdenable.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return indexBytes() > kEmptyIndexBytes; }, kPatienceMs))
            << "no tile arrived";
        EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
        EXPECT_NE(main->StatusBar1.SimpleText(), "Map downloading switched off after repeated failures");
        closeProgram();
    }
}

// A server that answers 200 with something that is no picture at all, the map kept still: each
// tile's fetch fails for good at once, and the map shows it as failed instead of a tile still to
// come; the map says why once, and downloading stays on, the server asked once for each tile.
TEST_F(FailingTileServer, AnAnswerThatIsNoPictureShowsTheTileFailedAndIsSaidOnce)
{
    const struct {
        const char* name;
        Reply (*answer)(const Request&);
    } answers[] = {
        {"a web page", webPage},
        {"bytes of no known kind", unknownBytes},
    };
    const std::string said = "The map server sends tiles that cannot be read as pictures.";
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        answerWith(answer.answer);
        const size_t before = server.requestCount();
        mapwright::frmMainForm* main = startShown();
        QWidget* map = main->GPS.widget();
        std::set<uint64_t> saidAt;
        QImage shown;
        const bool settled = forms_test::pumpUntil(
            [&] {
                if (const auto [text, tick] = shownStatus(); text == said)
                    saidAt.insert(tick);
                shown = map->grab().toImage();
                return !saidAt.empty() && marksAboveTheMessages(shown, kCrossRed) > 0 &&
                    marksAboveTheMessages(shown, kArrowGrey) == 0;
            },
            kPatienceMs);
        keep(shown, std::string("no picture: ") + answer.name);
        ASSERT_TRUE(settled) << "said " << saidAt.size() << " times; red cross pixels "
                             << marksAboveTheMessages(shown, kCrossRed) << ", arrow pixels "
                             << marksAboveTheMessages(shown, kArrowGrey);
        EXPECT_EQ(saidAt.size(), 1u);
        EXPECT_FALSE(frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible());
        EXPECT_TRUE(mapwright::Downloading);
        // Each tile was asked for once: no tile is asked again while the map stands still.
        const std::vector<Request> asked = server.requests();
        std::set<std::string> tiles;
        for (size_t i = before; i < asked.size(); ++i)
            tiles.insert(asked[i].target);
        EXPECT_EQ(tiles.size(), asked.size() - before);
        closeProgram();
    }
}

// The server refuses the tiles of a map the user zooms into: the line that says why downloading
// went off is drawn as the notice opens, and the notice leaves it readable.
TEST_F(FailingTileServer, TheRefusalStandsOnTheMapClearOfTheNotice)
{
    answerWith(wholeTile);
    mapwright::frmMainForm* main = startShown();
    QWidget* map = main->GPS.widget();
    // The start's own message has gone before the server starts refusing.
    ASSERT_TRUE(forms_test::pumpUntil([] { return mapStatus().empty(); }, kPatienceMs)) << mapStatus();
    answerWith(refused);
    testinput::wheel(map, 2);
    ASSERT_TRUE(forms_test::pumpUntil(
        [] { return frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible(); }, kPatienceMs))
        << server.requestCount() << " requests and no notice";
    EXPECT_EQ(mapStatus(), "The map server refuses the tiles: 403 Forbidden.");

    const QImage shown = map->grab().toImage();
    const QRect line = messageBox(shown).translated(map->mapToGlobal(QPoint(0, 0)));
    const QRect notice = frmDownloadDisabled->window()->frameGeometry();
    // The main window with the notice over it, as the screen shows them.
    const QRect screen = main->window()->frameGeometry() | notice;
    QImage both(screen.size(), QImage::Format_RGB32);
    both.fill(Qt::black);
    {
        QPainter painter(&both);
        painter.drawImage(main->window()->geometry().topLeft() - screen.topLeft(), main->window()->grab().toImage());
        painter.drawImage(frmDownloadDisabled->window()->geometry().topLeft() - screen.topLeft(),
            frmDownloadDisabled->window()->grab().toImage());
    }
    keep(both, "refusal under the notice");
    ASSERT_FALSE(line.isEmpty()) << "the map shows no line";
    EXPECT_FALSE(line.intersects(notice))
        << "line at " << line.x() << "," << line.y() << " " << line.width() << "x" << line.height() << ", notice at "
        << notice.x() << "," << notice.y() << " " << notice.width() << "x" << notice.height();
}

// Tiles given up stay failed only until the user switches downloading back on: asked again, the
// tiles of the mended server arrive and take the places of the red crosses.
TEST_F(FailingTileServer, TilesGivenUpAreAskedAgainOnceDownloadingIsSwitchedBackOn)
{
    answerWith(webPage);
    mapwright::frmMainForm* main = startShown();
    QWidget* map = main->GPS.widget();
    ASSERT_TRUE(forms_test::pumpUntil(
        [&] {
            const QImage shown = map->grab().toImage();
            return marksAboveTheMessages(shown, kCrossRed) > 0 && marksAboveTheMessages(shown, kArrowGrey) == 0;
        },
        kPatienceMs))
        << "no tile shown as failed";

    answerWith(wholeTile);
    main->menus()[mapwright::MenuId::mnuTogDownload].Click();
    EXPECT_FALSE(mapwright::Downloading);
    main->menus()[mapwright::MenuId::mnuTogDownload].Click();
    EXPECT_TRUE(mapwright::Downloading);
    QImage shown;
    EXPECT_TRUE(forms_test::pumpUntil(
        [&] {
            shown = map->grab().toImage();
            return marksAboveTheMessages(shown, kCrossRed) == 0 && marksAboveTheMessages(shown, kArrowGrey) == 0;
        },
        kPatienceMs))
        << marksAboveTheMessages(shown, kCrossRed) << " red cross pixels left";
    keep(shown, "given up, then asked again");
    EXPECT_GT(indexBytes(), kEmptyIndexBytes) << "no tile arrived";
}

} // namespace download_failure_engine_test
