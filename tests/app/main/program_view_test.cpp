// The real program with the real engine in an X session of its own, its tiles coming from a tile
// server on 127.0.0.1 (reached through the proxy setting): downloaded tiles show without any
// input, the view switches change the map and their ticks, shading recolours the track, the
// right button brings the track's menu, the Map menu switches tile sets, the download toggle
// follows the control switching downloading off, and Help > About opens. The screenshots are kept
// (MW_SCREENSHOT_DIR) to be looked at.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace view_session_test {

using terrakit::testing::HttpTestServer;
using terrakit::testing::Reply;
using terrakit::testing::Request;

std::string tilePng()
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(200, 60, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return bytes.toStdString();
}

long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(ProgramViewUnderXvfb, TilesShowAsTheyArriveAndTheViewSwitchesMenusAndAboutWork)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_VIEW_SESSION); !missing.empty())
        GTEST_SKIP() << missing;

    // Every plain request gets a tile of one colour; tunnels (TLS sets) are refused.
    const std::string png = tilePng();
    std::atomic<long long> firstTileAt{0};
    std::atomic<int> tilesServed{0}, tunnelsRefused{0};
    HttpTestServer server([&](const Request& request) {
        if (request.method == "CONNECT") {
            ++tunnelsRefused;
            return Reply::status(502, "Bad Gateway");
        }
        long long none = 0;
        firstTileAt.compare_exchange_strong(none, steadyNs());
        ++tilesServed;
        return Reply::ok(png, "image/png");
    });

    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("framebuffer");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    // Downloading starts off: the user switches it on once the street map is chosen.
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=" +
            std::to_string(server.port()) + "\r\n");
    const std::string gpx = dir.file("boulder-loop.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", gpx);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/view_under_xvfb";
    std::filesystem::create_directories(shots);

    const QProcessEnvironment environment = xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
    const xvfb_run::Finished session = xvfb_run::runSession(environment, xvfb_run::serverLine(framebuffer),
        {MW_XVFB_VIEW_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    const std::string& errors = session.errors;
    ASSERT_EQ(session.exitCode, 0) << output << errors;

    const std::string tiles = xvfb_run::lineAfter(output, "step 4-tiles: ");
    ASSERT_EQ(tiles.rfind("seen at ", 0), 0u) << output;
    ASSERT_GT(tilesServed.load(), 0);
    const long long firstSeenAt = std::stoll(xvfb_run::lineAfter(output, "step 4-first-tiles: at "));
    const long long seenAt = std::stoll(tiles.substr(8));
    std::cout << "with no input after downloading was switched on, the first tiles showed "
              << (firstSeenAt - firstTileAt.load()) / 1000000 << " ms after the first was served, half the map "
              << (seenAt - firstTileAt.load()) / 1000000 << " ms after\n";
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 5-show-maps: "), "off on") << output;
    EXPECT_NE(xvfb_run::lineAfter(output, "step 6-shading: ").rfind("0 pixels", 0), 0u) << output;
    EXPECT_NE(xvfb_run::lineAfter(output, "step 7-track-menu: "), "0x0") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 8-tile-set: "), "switched") << output;
    EXPECT_GT(tunnelsRefused.load(), 0);
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 8-download-toggle: "), "released") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 9-about: "), "shown") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output << errors;
    std::cout << output;
}

} // namespace view_session_test
