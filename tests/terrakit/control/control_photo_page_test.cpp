// The Geosnap photo page through the dispatch interface on a real map device: the walk of
// tests/fixtures/photos placed with setPicProps, then the page written by Geosnap with the view's
// pictures, read back by Python's html.parser and shown by headless Chromium (Debian package
// chromium; the browser part is skipped with a message when it is not installed). With
// MW_PHOTO_PAGE_KEEP naming a folder, the page and the browser's screenshot are copied there.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;
using com::Variant;

// Places three photos on a walk's track through the dispatch interface, then has kGeosnap write a
// web page for them and checks what lands in the folder. The fixture brings up the engine, the
// tile pool and a control host. placedWalk opens the track, places the photos and moves the view
// onto them, so it must run before the kGeosnap call. The finished page is checked in three
// stages: the files exist, an HTML parser finds the links, and a browser renders it.
constexpr com::DISPID kGeosnap = 45, kSetPicProps = 94, kAddTrack = 87;

class PhotoPageMethods : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        sink.size = {800, 500};
        MapEngineTest::SetUp();
        startTilePool(true);
        host = std::make_unique<shelltest::ControlHost>();
        paintState.engineReady = true;
        overlaySettings.showWaypoints = true;
        web = dir.file("web");
        photos = dir.file("photos");
        fs::create_directories(web);
        fs::create_directories(photos);
    }
    void TearDown() override
    {
        // The control host goes first, while the layers and the tile pool it was used with still
        // exist; the rest is taken down in the reverse order of SetUp.
        host.reset();
        freeAllLayers();
        stopTilePool();
        MapEngineTest::TearDown();
    }
    int32_t callI4(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        // EXPECT does not stop the helper, so after a failed call the caller still gets whatever
        // i4 the result holds.
        EXPECT_EQ(host->call(id, std::move(args), result.get()), com::S_OK);
        return result->i4;
    }
    // The walk's photos placed on its track, and the view on them at 4 m a pixel.
    std::string placedWalk()
    {
        // The photos go into their own folder and the track beside it, so the folder handed to
        // kSetPicProps holds nothing but jpegs.
        for (const char* name : {"walk-1.jpg", "walk-2.jpg", "walk-3.jpg", "walk-track.gpx"})
            fs::copy_file(testing_support::sourcePath(std::string("tests/fixtures/photos/") + name),
                (std::string(name).ends_with(".gpx") ? dir.path() : photos) + "/" + name);
        const std::string layer = dir.file("walk-track.gpx");
        shelltest::Bstr file(layer), pics(photos), html(web), none("");
        com::ScopedVariant opened;
        EXPECT_EQ(host->call(kAddTrack, {file.arg(), Variant::fromI2(0), Variant::fromI2(0)}, opened.get()), com::S_OK);
        // 3600 takes one hour off the camera times, and the 2 after it asks for waypoints to be
        // placed. The answer 0 means the call went through.
        EXPECT_EQ(callI4(kSetPicProps,
                      {file.arg(), pics.arg(), html.arg(), Variant::fromI4(3600), Variant::fromI2(2),
                          Variant::fromI2(0), none.arg(), Variant::fromI2(0)}),
            0);
        // Taken after both dispatch calls, so they run without this thread holding the scene lock;
        // from here it is held until the function returns.
        EngineGuard lock(sceneLock);
        double northing = 0, easting = 0;
        int zone = 0;
        // 8.515 is the longitude of the middle photo. The three span 0.02 degrees, about 1.5 km at
        // this latitude, which at 4 m a pixel is some 380 of the 800 pixels of width.
        latLongToUTM(kWgs84Ellipsoid, 47.25, 8.515, northing, easting, zone);
        view.UTMzone = static_cast<int16_t>(zone);
        view.UTMposX = easting;
        view.UTMposY = northing;
        view.UTMzoom = 4;
        return layer;
    }
    std::unique_ptr<shelltest::ControlHost> host;
    std::string web, photos;
};

TEST_F(PhotoPageMethods, AFileThatIsNotLoadedAnswersMinusOne)
{
    shelltest::Bstr layer("/no/such.gpx"), destination(web);
    EXPECT_EQ(callI4(kGeosnap, {layer.arg(), destination.arg(), Variant::fromI4(160), Variant::fromI4(120)}), -1);
    // The refused call must also leave the destination folder untouched.
    EXPECT_TRUE(fs::is_empty(web));
}

TEST_F(PhotoPageMethods, ThePageOfTheWalkShowsItsThreePhotosInABrowser)
{
    const std::string layer = placedWalk();
    host->sink.take();
    shelltest::Bstr file(layer), destination(web);
    ASSERT_EQ(callI4(kGeosnap, {file.arg(), destination.arg(), Variant::fromI4(160), Variant::fromI4(120)}), 1);
    EXPECT_TRUE(host->site.boxes.empty()) << host->site.boxes.at(0).text;
    // file_size throws on a missing file, so existence is tested first; a missing file and an
    // empty one then both fail as size 0, with the name in the message.
    for (const char* name : {"topo.jpg", "aerial.jpg", "th_walk-1.jpg", "th_walk-2.jpg", "th_walk-3.jpg", "walk-1.jpg",
             "walk-2.jpg", "walk-3.jpg", "index.html"})
        EXPECT_GT(fs::exists(dir.file(std::string("web/") + name)) ? fs::file_size(web + "/" + name) : 0u, 0u) << name;
    // FF D8 are the two bytes that open every JPEG stream.
    EXPECT_EQ(testing_support::readFile(web + "/topo.jpg").substr(0, 2), "\xFF\xD8");

    const std::string python = testing_support::findTool("python3");
    if (!python.empty()) {
        // The script prints the href of each area tag in page order, so the comparison below
        // checks the order of the image map as well as its targets.
        const auto run = testing_support::runTool({python, "-c",
            "import sys\nfrom html.parser import HTMLParser\nclass P(HTMLParser):\n"
            "    areas = []\n    def handle_starttag(self, tag, attrs):\n"
            "        if tag == 'area': self.areas.append(dict(attrs)['href'])\n"
            "p = P()\np.feed(open(sys.argv[1]).read())\nprint(' '.join(p.areas))\n",
            web + "/index.html"});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "walk-1.jpg walk-2.jpg walk-3.jpg\n");
    }

    const std::string chromium = testing_support::findTool("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "headless Chromium is not installed (Debian package chromium): the page was not shown";
    const std::string shot = dir.file("page.png");
    // timeout ends a browser that hangs after 120 seconds with a non-zero status, which the
    // assertion below reports. The profile is kept in the test's own folder.
    const auto run = testing_support::runTool({"/usr/bin/timeout", "120", chromium, "--headless", "--no-sandbox",
        "--disable-gpu", "--hide-scrollbars", "--user-data-dir=" + dir.file("chromium"), "--screenshot=" + shot,
        "--window-size=1000,1400", "file://" + web + "/index.html"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string png = testing_support::readFile(shot);
    ASSERT_GT(png.size(), 1000u);
    // A PNG signature starts with a non-text byte, so the letters are at offsets 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    if (const char* keep = std::getenv("MW_PHOTO_PAGE_KEEP")) {
        // Overwriting lets the same folder be used for run after run.
        fs::copy(web, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(shot, std::string(keep) + "/page.png", fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace terrakit
