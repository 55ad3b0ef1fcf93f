// The Geosnap photo page with a stand-in for the map view (the pictures are the fixture photos of
// tests/fixtures/photos): the files written, the texts of a layer that tries to inject markup,
// which photos the page may copy, and the failures. The page is read back by Python's
// html.parser; the whole page through the dispatch interface, drawn by the real view and shown
// in a browser, is tested in tests/terrakit/control/control_photo_page_test.cpp.
#include "terrakit/analysis/photo_page.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/photo_page_html.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

// Python's html.parser reads the page: one script element, the injected markup only as text,
// every href http, https, mailto or relative; prints the texts of the cells and the hrefs.
constexpr const char* kPageReader = R"PY(
import sys
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.hrefs, self.text = [], [], []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, value in attrs:
            if name == "href":
                self.hrefs.append(value)
    def handle_data(self, data):
        self.text.append(data)
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
assert page.tags.count("script") == 1, page.tags
assert "b" not in page.tags and "iframe" not in page.tags, page.tags
for href in page.hrefs:
    scheme = href.split(":", 1)[0].lower() if ":" in href.split("/", 1)[0] else ""
    assert scheme in ("", "http", "https", "mailto"), href
print("\n".join(page.hrefs))
print("TEXT", "|".join(t.strip() for t in page.text if t.strip()))
)PY";

class PhotoPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        setHostServices(&host);
        setEventSink(&events);
        pictures = dir.file("pictures");
        web = dir.file("web");
        fs::create_directories(pictures);
        fs::create_directories(web);
    }
    void TearDown() override
    {
        setEventSink(nullptr);
        setHostServices(nullptr);
        freeAllLayers();
    }
    std::string fixturePhoto(const std::string& fixture, const std::string& as)
    {
        const std::string path = pictures + "/" + as;
        fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/" + fixture), path);
        return path;
    }
    // A layer with the photo waypoints (link, screen rectangle), loaded under path.
    Layer& addPageLayer(
        const std::string& path, const std::vector<std::pair<std::string, std::array<int32_t, 4>>>& photos)
    {
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = path;
        layer.picDirectory = pictures;
        for (const auto& [link, rect] : photos) {
            Waypoint w;
            initWaypoint(w);
            w.name = "photo";
            w.symbol = "Photo";
            w.url = link;
            w.position.easting = 500000;
            std::copy(rect.begin(), rect.end(), w.screenRect);
            layer.waypoints.push_back(w);
        }
        layers.push_back(std::move(layer));
        return layers.back();
    }
    PhotoPageMap standInMap(int width = 1000, int height = 600)
    {
        PhotoPageMap map;
        map.viewWidth = width;
        map.viewHeight = height;
        map.photosShown = true;
        map.waypointsShown = true;
        const std::string picture = testing_support::sourcePath("tests/fixtures/photos/no-exif.jpg");
        map.saveTopographic = [this, picture](const std::string& path) {
            saved.push_back("topo " + path);
            return topoSaves && fs::copy_file(picture, path, fs::copy_options::overwrite_existing);
        };
        map.saveAerial = [this, picture](const std::string& path) {
            saved.push_back("aerial " + path);
            return fs::copy_file(picture, path, fs::copy_options::overwrite_existing);
        };
        map.sendProfile = [this](const Track& track) { profiles.push_back(track.name); };
        map.photoRect = [](const Waypoint& w) {
            return std::array<int32_t, 4>{w.screenRect[0], w.screenRect[1], w.screenRect[2], w.screenRect[3]};
        };
        map.makeThumbnail = [this](const std::string& source, const std::string& output, int w, int h) {
            thumbnails.push_back(source + " -> " + output + " " + std::to_string(w) + "x" + std::to_string(h));
            std::ofstream(output) << "thumbnail";
            return 0;
        };
        return map;
    }
    std::vector<std::string> eventTexts(EventId id)
    {
        std::vector<std::string> out;
        for (const EngineEvent& e : events.events)
            if (e.id == id)
                out.push_back(std::get<std::string>(e.args.at(0)) +
                    (e.args.size() > 1 ? " " + std::to_string(std::get<int32_t>(e.args.at(1))) : ""));
        return out;
    }

    testing_support::TempDir dir;
    ScriptedHost host;
    testing_support::RecordingSink events;
    std::string pictures, web;
    bool topoSaves = true;
    std::vector<std::string> saved, profiles, thumbnails;
};

TEST_F(PhotoPage, WritesThePicturesThumbnailsCopiesAndPage)
{
    const std::string inside = fixturePhoto("walk-1.jpg", "lake.jpg");
    const std::string present = fixturePhoto("walk-2.jpg", "ridge.jpg");
    std::ofstream(web + "/ridge.jpg") << "kept";
    Layer& layer = addPageLayer(
        "/trips/lake walk.gpx", {{inside, {10, 10, 30, 30}}, {present, {40, 10, 60, 30}}, {inside, {0, 10, 20, 30}}});
    layer.stats.length = 16093.44;
    layer.stats.totalTime = 90061;
    layer.stats.movingTime = 3725;
    layer.stats.climb = 100;
    layer.stats.descend = 50;
    layer.stats.avgSpeed = 4000;
    Track shorter, longer, equal;
    shorter.name = "short";
    shorter.list.allocate(2);
    longer.name = "long";
    longer.list.allocate(5);
    equal.name = "equal";
    equal.list.allocate(5);
    layer.tracks = {shorter, longer, equal};

    ASSERT_EQ(exportGeosnapPage(web, "/trips/lake walk.gpx", 160, 120, standInMap()), kPhotoPageWritten);
    EXPECT_EQ(saved, (std::vector<std::string>{"topo " + web + "/topo.jpg", "aerial " + web + "/aerial.jpg"}));
    EXPECT_EQ(profiles, std::vector<std::string>{"long"}) << "the first of the longest";
    EXPECT_EQ(thumbnails,
        (std::vector<std::string>{
            inside + " -> " + web + "/th_lake.jpg 160x120", present + " -> " + web + "/th_ridge.jpg 160x120"}))
        << "the third lies on the view's left edge";
    EXPECT_EQ(testing_support::readFile(web + "/lake.jpg"), testing_support::readFile(inside));
    EXPECT_EQ(testing_support::readFile(web + "/ridge.jpg"), "kept") << "a present copy is never replaced";
    EXPECT_EQ(
        eventTexts(EventId::geosnapProgress), (std::vector<std::string>{" 50", " 100", "/trips/lake walk.gpx -1"}));
    EXPECT_EQ(eventTexts(EventId::updateStatusBar),
        (std::vector<std::string>{
            "Geosnap: Creating thumbnail for " + inside, "Geosnap: Creating thumbnail for " + present, ""}));
    EXPECT_EQ(eventTexts(EventId::exportProfile), std::vector<std::string>{web + "/profile.bmp 1000"});
    EXPECT_TRUE(host.boxes.empty());

    const std::string page = testing_support::readFile(web + "/index.html");
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>lake walk.gpx</title>\r\n", 0), 0u) << "named after the file";
    EXPECT_NE(page.find("thumb0 = new Image(); thumb0.src = \"th_lake.jpg\"\r\n"), std::string::npos);
    EXPECT_NE(page.find("<area shape=\"RECT\" coords=\"40,10,60,30\" href=\"ridge.jpg\" alt=\"ridge.jpg\" \t\t\t\t\t"
                        "onmouseover=\"rollOn('thumb1'); return true;\""),
        std::string::npos);
    EXPECT_NE(page.find("<td width = \"740\">10.00 miles (16.09 km)</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("1 day 1:01:01 (1:02:05 moving time)"), std::string::npos);
    EXPECT_NE(page.find("328 feet (100 m)"), std::string::npos);
    EXPECT_NE(page.find("2.49 mph (4.00 kph)"), std::string::npos);
    EXPECT_NE(page.find("<td rowspan = 2 align=center"), std::string::npos) << "the name and the maker's link";
    EXPECT_EQ(page.find('\n'), page.find("\r\n") + 1) << "text mode";
}

TEST_F(PhotoPage, LayerTextsAndFileNamesStayText)
{
    const std::string odd = fixturePhoto("walk-1.jpg", "a\"<b>'&.jpg");
    const std::string scheme = fixturePhoto("walk-2.jpg", "javascript:alert(1).jpg");
    Layer& layer = addPageLayer("/trips/x.gpx", {{odd, {10, 10, 30, 30}}, {scheme, {40, 10, 60, 30}}});
    layer.name = "Trip <script>alert(\"name\")</script> & co";
    layer.desc = "Line <b>bold</b> <iframe src=x>";
    layer.author = "Ann \"The\" Walker";
    layer.email = "ann@example.org\"><script>alert(2)</script>";
    layer.url = "javascript:alert(3)";
    layer.urlname = "home";
    layer.keywords = "lake, </td></tr></table>";
    ASSERT_EQ(exportGeosnapPage(web, "/trips/x.gpx", 160, 120, standInMap()), kPhotoPageWritten);
    const std::string page = testing_support::readFile(web + "/index.html");
    EXPECT_NE(page.find("<td rowspan = 6 align=center"), std::string::npos);
    EXPECT_NE(page.find("thumb0.src = \"th_a%22%3Cb%3E%27%26.jpg\""), std::string::npos) << page;

    const std::string python = testing_support::findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "no python3 to parse the page";
    const auto run = testing_support::runTool({python, "-c", kPageReader, web + "/index.html"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("TEXT Trip <script>alert(\"name\")</script> & co|"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("|Line <b>bold</b> <iframe src=x>|"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mailto:ann@example.org\"><script>alert(2)</script>\n"), std::string::npos);
    EXPECT_NE(run.output.find("javascript%3Aalert%281%29.jpg\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("javascript:alert(3)"), std::string::npos) << "the link is shown, not linked";
    EXPECT_NE(run.output.find("|URL:|home|"), std::string::npos) << run.output;
}

TEST_F(PhotoPage, OnlyRegularJpegFilesInsideThePictureFolderAreCopied)
{
    fs::create_directories(dir.file("elsewhere"));
    const std::string outside = dir.file("elsewhere/secret.jpg");
    fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/walk-1.jpg"), outside);
    std::ofstream(pictures + "/notes.txt") << "not a photo";
    fs::create_symlink(outside, pictures + "/link.jpg");
    fs::create_directories(pictures + "/folder.jpg");
    struct CopyCase {
        std::string link;
        bool copied;
    };
    const std::vector<CopyCase> cases = {
        {fixturePhoto("walk-1.jpg", "inside.JPEG"), true},
        {outside, false},
        {pictures + "/../elsewhere/secret.jpg", false},
        {pictures + "/link.jpg", false},
        {pictures + "/notes.txt", false},
        {pictures + "/folder.jpg", false},
        {pictures + "/missing.jpg", false},
        {"https://example.org/p.jpg", false},
    };
    for (const CopyCase& c : cases)
        EXPECT_EQ(mayCopyPagePhoto(c.link, pictures), c.copied) << c.link;
    EXPECT_FALSE(mayCopyPagePhoto(pictures + "/inside.JPEG", "")) << "a layer without a picture folder";

    std::vector<std::pair<std::string, std::array<int32_t, 4>>> photos;
    for (const CopyCase& c : cases)
        photos.push_back({c.link, {10, 10, 20, 20}});
    addPageLayer("/trips/copies.gpx", photos);
    ASSERT_EQ(exportGeosnapPage(web, "/trips/copies.gpx", 100, 80, standInMap()), kPhotoPageWritten);
    EXPECT_TRUE(fs::exists(web + "/inside.JPEG"));
    for (const char* name : {"secret.jpg", "link.jpg", "notes.txt", "folder.jpg", "p.jpg"})
        EXPECT_FALSE(fs::exists(web + "/" + name)) << name;
}

TEST_F(PhotoPage, FileNamesOfLinks)
{
    const std::vector<std::pair<std::string, std::string>> cases = {{"/a/b/c.jpg", "c.jpg"},
        {"C:\\photos\\d.jpg", "d.jpg"}, {"e.jpg", "e.jpg"}, {"/a/..", ""}, {"/a/.", ""}, {"/a/", ""},
        {"https://example.org/trip/f.jpg", "f.jpg"}};
    for (const auto& [link, name] : cases)
        EXPECT_EQ(photoFileNameOf(link), name) << link;
}

TEST_F(PhotoPage, WithoutPhotosInViewThePageIsStillWritten)
{
    addPageLayer("/trips/none.gpx", {{fixturePhoto("walk-1.jpg", "w.jpg"), {10, 10, 1000, 30}}});
    PhotoPageMap map = standInMap();
    ASSERT_EQ(exportGeosnapPage(web, "/trips/none.gpx", 160, 120, map), kPhotoPageWritten);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("No images are displayed in current map view.", 0), 0u);
    EXPECT_EQ(host.boxes[0].style, unsigned(MB_ICONWARNING));
    EXPECT_TRUE(thumbnails.empty());
    EXPECT_EQ(
        eventTexts(EventId::geosnapProgress), (std::vector<std::string>{"/trips/none.gpx -1", "/trips/none.gpx -1"}));
    EXPECT_NE(testing_support::readFile(web + "/index.html").find("<TABLE><TR>\r\n</TABLE>"), std::string::npos);
}

TEST_F(PhotoPage, PicturesOrAPageThatCannotBeSavedAnswerMinusOne)
{
    addPageLayer("/trips/fail.gpx", {});
    topoSaves = false;
    EXPECT_EQ(exportGeosnapPage(web, "/trips/fail.gpx", 160, 120, standInMap()), kPhotoPageFailed);
    EXPECT_EQ(saved.size(), 1u) << "nothing after the topographic picture";
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Geosnap: Error writing out topo.jpg, check Mapwright.log for more details.");
    EXPECT_FALSE(fs::exists(web + "/index.html"));

    host.boxes.clear();
    topoSaves = true;
    fs::create_directories(web + "/index.html");
    EXPECT_EQ(exportGeosnapPage(web, "/trips/fail.gpx", 160, 120, standInMap()), kPhotoPageFailed);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "Geosnap: Error writing out index.html, check Mapwright.log for more details.");
    EXPECT_EQ(host.boxes[1].style, unsigned(MB_ICONERROR));
}

TEST(PhotoPageHtml, EscapesAndAddresses)
{
    EXPECT_EQ(htmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    EXPECT_EQ(relativeFileAddress("my photo:1/é.jpg"), "my%20photo%3A1%2F%C3%A9.jpg");
    const std::vector<std::pair<const char*, bool>> links = {{"https://example.org", true}, {"HTTP://x", true},
        {"mailto:a@b", true}, {"trip/page.html", true}, {"page.html?a=b:c", true}, {"javascript:alert(1)", false},
        {"JavaScript:x", false}, {"data:text/html,x", false}, {"java\tscript:x", false}, {"file:///etc", false}};
    for (const auto& [link, allowed] : links)
        EXPECT_EQ(isAllowedPageLink(link), allowed) << link;
}

TEST(PhotoPageHtml, SixThumbnailsARowInAThousandPixels)
{
    PhotoPageContent page;
    page.title = "t";
    page.viewWidth = 1000;
    page.viewHeight = 500;
    page.thumbWidth = 160;
    page.thumbHeight = 120;
    for (int i = 0; i < 7; ++i)
        page.photos.push_back({i, "p" + std::to_string(i) + ".jpg", {1, 1, 2, 2}});
    page.link = "https://example.org/trip";
    const std::string html = geosnapPageHtml(page);
    const size_t rowBreak = html.find("</TR><TR>\n");
    ASSERT_NE(rowBreak, std::string::npos);
    EXPECT_NE(html.substr(0, rowBreak).find("th_p5.jpg\" ALT"), std::string::npos);
    EXPECT_EQ(html.substr(0, rowBreak).find("th_p6.jpg\" ALT"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.org/trip\">https://example.org/trip</a>"), std::string::npos)
        << "the link twice when its text is empty";
    EXPECT_NE(html.find("<table border=0 cellpadding=\"3\" cellspacing=\"5\" width=\"1000\">"), std::string::npos);
}

} // namespace
} // namespace terrakit
