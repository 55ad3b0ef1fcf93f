// The Geosnap photo page with a stand-in for the map view (the pictures are the fixture photos of
// tests/fixtures/photos): the files written, the texts of a layer that tries to inject markup,
// which photos the page may copy, and the failures. The page is read back by Python's
// html.parser; the whole page through the dispatch interface, drawn by the real view and shown
// in a browser, is tested in tests/terrakit/control/control_photo_page_test.cpp.
#include "terrakit/analysis/photo_page.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port/pending_renames.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_folders.h"

#include "terrakit/analysis/photo_page_html.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/child_test.h"
#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_permission_override.h"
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

// The host's side of the page: every event recorded, and the profile chart saved where the
// exportProfile event names, as the program's profile window saves it.
class PageHost : public testing_support::RecordingSink {
public:
    // Records the event before anything else, so a test can read the chart's path from the
    // recorded exportProfile event, then answers that event by writing the chart to the path in
    // its first argument.
    void fire(const EngineEvent& event) override
    {
        RecordingSink::fire(event);
        if (event.id != EventId::exportProfile)
            return;
        // The hook runs before the chart is written, so a process killed here leaves no chart and
        // has not yet reached the renames.
        if (whenProfileAsked)
            whenProfileAsked();
        // The bytes are plain text rather than a real bitmap; the tests compare them with
        // profile.bmp byte for byte and never decode them.
        testing_support::writeFile(std::get<std::string>(event.args.at(0)), profileChart);
    }
    std::string profileChart = "BM the profile chart";
    // A plain function pointer cannot capture state, so the functions hooked in here take what
    // they need from variables at namespace scope.
    void (*whenProfileAsked)() = nullptr;
};

// Runs the export against real folders but a scripted map. standInMap records each call in saved,
// profiles and thumbnails, events records what the engine sends, and host collects the message
// boxes. A test adds a layer, exports it by its path, then compares the files in web with the
// strings the callbacks handed out.
class PhotoPage : public ::testing::Test {
protected:
    // The pictures folder and the web folder are siblings in the temporary folder, so a photo
    // found in web can only have been put there by the export or by the test itself.
    void SetUp() override
    {
        setHostServices(&host);
        setEventSink(&events);
        pictures = dir.file("pictures");
        web = dir.file("web");
        fs::create_directories(pictures);
        fs::create_directories(web);
    }
    // The engine holds plain pointers to members of this fixture, so they are cleared before the
    // fixture goes. Layers live in a list outside the fixture and are freed here, or the next test
    // would find them still loaded.
    void TearDown() override
    {
        setEventSink(nullptr);
        setHostServices(nullptr);
        freeAllLayers();
    }
    // Returns the full path, ready to be used as a waypoint's link. Overwriting is allowed because
    // the tests that loop over cases call addTrip again and again with the same photo name;
    // without it the second copy would throw.
    std::string fixturePhoto(const std::string& fixture, const std::string& as)
    {
        const std::string path = pictures + "/" + as;
        fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/" + fixture), path,
            fs::copy_options::overwrite_existing);
        return path;
    }
    // A layer with the photo waypoints (link, screen rectangle), loaded under path.
    Layer& addPageLayer(
        const std::string& path, const std::vector<std::pair<std::string, std::array<int32_t, 4>>>& photos)
    {
        // The lock is held until the layer is in the list, because the list is shared with the
        // engine.
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = path;
        // A photo is copied beside the page only if it lies in this folder; mayCopyPagePhoto
        // refuses everything when the folder is empty.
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
    // Builds a map whose callbacks write to this fixture through the captured pointer, so the map
    // must not outlive the test. The contents are read when a callback runs, not when the map is
    // built, so a later change to topoPicture or edition still takes effect.
    PhotoPageMap standInMap(int width = 1000, int height = 600)
    {
        PhotoPageMap map;
        map.viewWidth = width;
        map.viewHeight = height;
        map.photosShown = true;
        map.waypointsShown = true;
        // The buffer is filled even when topoSaves is false, so the failure is told by the
        // returned value alone.
        map.pictureTopographic = [this](std::vector<uint8_t>& jpeg) {
            saved.push_back("topo");
            jpeg.assign(topoPicture.begin(), topoPicture.end());
            return topoSaves;
        };
        map.pictureAerial = [this](std::vector<uint8_t>& jpeg) {
            saved.push_back("aerial");
            jpeg.assign(aerialPicture.begin(), aerialPicture.end());
            return true;
        };
        map.sendProfile = [this](const Track& track) { profiles.push_back(track.name); };
        map.photoRect = [](const Waypoint& w) {
            return std::array<int32_t, 4>{w.screenRect[0], w.screenRect[1], w.screenRect[2], w.screenRect[3]};
        };
        // The thumbnail's bytes name the photo they came from, so a th_ file holding another
        // photo's thumbnail would fail the comparison. The requested size is kept in the record,
        // as in "lake.jpg 160x120" after the folder.
        map.makeThumbnail = [this](const std::string& source, int w, int h, std::vector<uint8_t>& jpeg) {
            thumbnails.push_back(source + " " + std::to_string(w) + "x" + std::to_string(h));
            const std::string made = thumbnailOf(photoFileNameOf(source));
            jpeg.assign(made.begin(), made.end());
            return true;
        };
        return map;
    }
    std::string thumbnailOf(const std::string& photo) const { return edition + "thumbnail of " + photo; }
    // The trip's page as an edition makes it, told apart from another's by its mark: its map
    // pictures, profile chart and thumbnail, and the title of its page.
    void useEdition(const std::string& mark)
    {
        // With the mark "new" the topographic picture becomes "new topographic picture". addTrip
        // puts the same prefix in the layer's name, so this has to be called before addTrip for
        // the title to carry the mark.
        edition = mark + " ";
        topoPicture = edition + "topographic picture";
        aerialPicture = edition + "aerial picture";
        events.profileChart = edition + "profile chart";
    }
    // The trip with its photo of the lake in view, loaded under kTripPath.
    void addTrip()
    {
        Layer& layer = addPageLayer(kTripPath, {{fixturePhoto("walk-1.jpg", "lake.jpg"), {10, 10, 30, 30}}});
        layer.name = edition + "trip";
        Track walk;
        walk.name = "walk";
        // The track gives the page something to chart, which is what makes it ask the host for
        // profile.bmp.
        walk.list.allocate(3);
        layer.tracks = {walk};
    }
    // What the edition's page holds, by file.
    std::map<std::string, std::string> editionFiles() const
    {
        // Answers for the edition in force now, so take the result before calling useEdition for
        // the next one. index.html is left out because the tests read it back themselves, and
        // lake.jpg because its bytes are the same in both editions.
        return {{"topo.jpg", topoPicture}, {"aerial.jpg", aerialPicture}, {"profile.bmp", events.profileChart},
            {"th_lake.jpg", thumbnailOf("lake.jpg")}};
    }
    std::vector<std::string> eventTexts(EventId id)
    {
        // Joins the first argument, which must be a string, and the second, if there is one, which
        // must be an int32_t; another type would make std::get throw. A progress event with an
        // empty path and 50 thus reads " 50", with the leading space.
        std::vector<std::string> out;
        for (const EngineEvent& e : events.events)
            if (e.id == id)
                out.push_back(std::get<std::string>(e.args.at(0)) +
                    (e.args.size() > 1 ? " " + std::to_string(std::get<int32_t>(e.args.at(1))) : ""));
        return out;
    }

    testing_support::TempDir dir;
    ScriptedHost host;
    PageHost events;
    std::string pictures, web;
    // Set to false, it makes the topographic picture fail, the first of the two map pictures to be
    // asked for.
    bool topoSaves = true;
    std::string topoPicture =
        testing_support::readFile(testing_support::sourcePath("tests/fixtures/photos/no-exif.jpg"));
    std::string aerialPicture = "aerial picture";
    std::vector<std::string> saved, profiles, thumbnails;
    // The prefix that tells one edition's files from another's; empty until useEdition is called,
    // so thumbnailOf("lake.jpg") is then "thumbnail of lake.jpg".
    std::string edition;
    // No file is made at this path. It only tells exportGeosnapPage which loaded layer to use.
    static constexpr const char* kTripPath = "/trips/lake.gpx";
};

// Follows one complete export: the map pictures, the chart, the thumbnails, the copies, the events
// in their order, and the texts and numbers of the page.
TEST_F(PhotoPage, WritesThePicturesThumbnailsCopiesAndPage)
{
    const std::string inside = fixturePhoto("walk-1.jpg", "lake.jpg");
    const std::string present = fixturePhoto("walk-2.jpg", "ridge.jpg");
    // A file of this name is there before the export, with bytes unlike the photo's, so replacing
    // it would show.
    std::ofstream(web + "/ridge.jpg") << "kept";
    Layer& layer = addPageLayer(
        "/trips/lake walk.gpx", {{inside, {10, 10, 30, 30}}, {present, {40, 10, 60, 30}}, {inside, {0, 10, 20, 30}}});
    // The figures are chosen to be checked by hand. 16093.44 m is 10 miles. 90061 s is 86400 +
    // 3600 + 60 + 1, shown as 1 day 1:01:01, and 3725 s is 3600 + 120 + 5, shown as 1:02:05. 100 m
    // of climb is 328 feet, and 4000 m in an hour is 4.00 kph or 2.49 mph.
    layer.stats.length = 16093.44;
    layer.stats.totalTime = 90061;
    layer.stats.movingTime = 3725;
    layer.stats.climb = 100;
    layer.stats.descend = 50;
    layer.stats.avgSpeed = 4000;
    // With 2, 5 and 5 points, two tracks tie for the longest; the profile must go to the one that
    // comes first in the layer.
    Track shorter, longer, equal;
    shorter.name = "short";
    shorter.list.allocate(2);
    longer.name = "long";
    longer.list.allocate(5);
    equal.name = "equal";
    equal.list.allocate(5);
    layer.tracks = {shorter, longer, equal};

    ASSERT_EQ(exportGeosnapPage(web, "/trips/lake walk.gpx", 160, 120, standInMap()), kPhotoPageWritten);
    EXPECT_EQ(saved, (std::vector<std::string>{"topo", "aerial"}));
    EXPECT_EQ(testing_support::readFile(web + "/topo.jpg"), topoPicture);
    EXPECT_EQ(testing_support::readFile(web + "/aerial.jpg"), aerialPicture);
    EXPECT_EQ(profiles, std::vector<std::string>{"long"}) << "the first of the longest";
    EXPECT_EQ(thumbnails, (std::vector<std::string>{inside + " 160x120", present + " 160x120"}))
        << "the third lies on the view's left edge";
    EXPECT_EQ(testing_support::readFile(web + "/th_lake.jpg"), thumbnailOf("lake.jpg"));
    EXPECT_EQ(testing_support::readFile(web + "/th_ridge.jpg"), thumbnailOf("ridge.jpg"));
    EXPECT_EQ(testing_support::readFile(web + "/lake.jpg"), testing_support::readFile(inside));
    EXPECT_EQ(testing_support::readFile(web + "/ridge.jpg"), "kept") << "a present copy is never replaced";
    // Two photos are in view, so the first brings the progress to 50 and the second to 100. The
    // closing event carries the layer's path and -1.
    EXPECT_EQ(
        eventTexts(EventId::geosnapProgress), (std::vector<std::string>{" 50", " 100", "/trips/lake walk.gpx -1"}));
    // The empty text at the end clears the status bar once the thumbnails are done.
    EXPECT_EQ(eventTexts(EventId::updateStatusBar),
        (std::vector<std::string>{
            "Geosnap: Creating thumbnail for " + inside, "Geosnap: Creating thumbnail for " + present, ""}));
    // The host saves its chart where the page stages it, in a hidden folder of the destination.
    const std::vector<std::string> profileAsked = eventTexts(EventId::exportProfile);
    ASSERT_EQ(profileAsked.size(), 1u);
    EXPECT_TRUE(profileAsked[0].starts_with(web + "/.")) << profileAsked[0];
    EXPECT_TRUE(profileAsked[0].ends_with("profile.bmp 1000")) << profileAsked[0];
    EXPECT_EQ(testing_support::readFile(web + "/profile.bmp"), events.profileChart);
    EXPECT_EQ(testing_support::hiddenNamesIn(web), std::set<std::string>{}) << "nothing staged is left";
    EXPECT_TRUE(host.boxes.empty());

    const std::string page = testing_support::readFile(web + "/index.html");
    // The layer has no name, so the title falls back to the last part of its path. Searching
    // backwards from position 0 can match only at the very start, which makes this a test of the
    // prefix.
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>lake walk.gpx</title>\r\n", 0), 0u) << "named after the file";
    EXPECT_NE(page.find("thumb0 = new Image(); thumb0.src = \"th_lake.jpg\"\r\n"), std::string::npos);
    // The number in thumb1 is the photo's place among those in view, counted from 0, and it has to
    // agree with the names given to the preloaded images, or the wrong thumbnail would be shown.
    EXPECT_NE(page.find("<area shape=\"RECT\" coords=\"40,10,60,30\" href=\"ridge.jpg\" alt=\"ridge.jpg\" \t\t\t\t\t"
                        "onmouseover=\"rollOn('thumb1'); return true;\""),
        std::string::npos);
    EXPECT_NE(page.find("<td width = \"740\">10.00 miles (16.09 km)</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("1 day 1:01:01 (1:02:05 moving time)"), std::string::npos);
    EXPECT_NE(page.find("328 feet (100 m)"), std::string::npos);
    EXPECT_NE(page.find("2.49 mph (4.00 kph)"), std::string::npos);
    EXPECT_NE(page.find("<td rowspan = 2 align=center"), std::string::npos) << "the name and the maker's link";
    // The first line feed of the file must be the one that belongs to the first carriage return
    // and line feed pair.
    EXPECT_EQ(page.find('\n'), page.find("\r\n") + 1) << "text mode";
}

// A page written over an earlier one and killed on its way never leaves new map pictures under
// the earlier index.html: killed while it is still being made (as the host is asked for the
// profile, the map pictures made), it leaves the earlier page whole; killed between the renames
// of its files, every file staged whole by then, it leaves the renames not yet made recorded
// beside the page, and the next start or the next run that opens a file of the folder makes them
// before anything else, so that the new page stands whole. No hidden file is left either way. The
// killed page is this test program itself, killed by the host or from the set's seam between its
// renames.
constexpr const char* kKilledPageVariable = "MW_KILLED_PHOTO_PAGE";
// These words are the first line of the order the parent passes to its child, and choose which of
// the two hooks the child sets.
constexpr const char* kKilledAsProfileAsked = "profile";
constexpr const char* kKilledBetweenRenames = "renames";
// The child's own folder, which a killed process never tears down.
std::string killedPagesFolder;
// Compared with the count handed to the rename hook: 1 stops after the first rename, 4 after the
// fourth, with index.html still to come.
size_t pageRenamesBeforeTheKill = 0;

// SIGKILL runs no destructors, so the child's temporary folder is removed by hand first. The
// page's folder belongs to the parent and stays as it is for the parent to look at. Errors in
// removing are ignored, since the kill must come regardless.
void killPageChild()
{
    std::error_code ignored;
    fs::remove_all(killedPagesFolder, ignored);
    testing_support::killThisProcess();
}

// Called after each recorded rename with the number made so far. Testing for equality lets the
// earlier renames pass and kills at the ordered one.
void killPageChildAfterTheRenamesOrdered(size_t renamed)
{
    if (renamed == pageRenamesBeforeTheKill)
        killPageChild();
}

// The half of the kill test that runs in a process of its own. It reads its order, sets one hook
// and starts the export, which is expected never to return; coming back from it is the failure.
TEST_F(PhotoPage, ChildWritesItsPageUntilKilled)
{
    long long renames = 0;
    std::string order;
    // In an ordinary run no order is set, so the test steps aside.
    if (!testing_support::killOrderIn(kKilledPageVariable, renames, order))
        GTEST_SKIP() << "runs only as the child of APageKilledOnItsWayLeavesOneWholePage";
    std::istringstream lines(order);
    std::string moment, list;
    // The three lines come in the order the parent joined them: the moment, the list of save
    // folders, the page's folder. The last one replaces this fixture's own web folder, so the
    // child writes over the parent's earlier page.
    std::getline(lines, moment);
    std::getline(lines, list);
    std::getline(lines, web);
    // The list is a file in the parent's folder, so what is noted there survives the child and the
    // parent can hand the same list over again.
    port::rememberSaveFoldersIn(list);
    killedPagesFolder = dir.path();
    useEdition("new");
    addTrip();
    pageRenamesBeforeTheKill = static_cast<size_t>(renames);
    if (moment == kKilledAsProfileAsked)
        events.whenProfileAsked = killPageChild;
    else
        port::afterEachRecordedRename(killPageChildAfterTheRenamesOrdered);
    exportGeosnapPage(web, kTripPath, 160, 120, standInMap());
    ADD_FAILURE() << "the page was written before the kill";
}

// For each case, writes an earlier page, lets a child start a new one over it and be killed,
// checks the half-way state, then triggers the recovery and checks that the folder holds one
// edition throughout. The page's folder must still hold hidden files after the kill and none after
// the recovery.
TEST_F(PhotoPage, APageKilledOnItsWayLeavesOneWholePage)
{
    enum class Next { Start, FileOpened };
    const struct {
        const char* name;
        const char* moment;
        size_t renames; // made before the kill
        Next next;
    } cases[] = {
        {"killed as the host is asked for the profile, then the next start", kKilledAsProfileAsked, 0, Next::Start},
        {"killed after the topographic picture's rename, then the next start", kKilledBetweenRenames, 1, Next::Start},
        {"killed before the rename of index.html, then a file of the folder opened", kKilledBetweenRenames, 4,
            Next::FileOpened},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own page folder and its own list, so what one killed child leaves
        // cannot be taken up in another case.
        web = dir.file("page" + std::to_string(++n));
        const std::string list = dir.file("SaveFolders" + std::to_string(n) + ".txt");
        fs::create_directories(web);
        useEdition("earlier");
        addTrip();
        ASSERT_EQ(exportGeosnapPage(web, kTripPath, 160, 120, standInMap()), kPhotoPageWritten);
        // The next round adds the trip again under the same path, so this one must be gone by
        // then.
        freeAllLayers();
        // Taken while the earlier edition is still in force; after the next useEdition,
        // editionFiles would describe the other one.
        std::map<std::string, std::string> earlier = editionFiles();
        earlier["index.html"] = testing_support::readFile(web + "/index.html");
        const std::string copied = testing_support::readFile(web + "/lake.jpg");

        const int status =
            testing_support::endOfChildCase("PhotoPage.ChildWritesItsPageUntilKilled", kKilledPageVariable,
                testing_support::killOrder(
                    static_cast<long long>(c.renames), std::string(c.moment) + "\n" + list + "\n" + web));
        // The child must have died by SIGKILL. If its export had returned, the process would have
        // ended with an ordinary exit status and nothing would have been tested.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the page ended before the kill: " << status;
        // The two editions differ in each of the four files, so the files whose bytes have changed
        // count the renames made: 0, 1 or 4. index.html is in the list too but comes last, so with
        // 4 renames it is still the earlier one.
        size_t replaced = 0;
        for (const auto& [name, bytes] : earlier)
            replaced += testing_support::readFile(web + "/" + name) != bytes ? 1 : 0;
        EXPECT_EQ(replaced, c.renames) << "the kill came before the renames, or between them";
        EXPECT_EQ(testing_support::readFile(web + "/index.html"), earlier["index.html"]);
        EXPECT_FALSE(testing_support::hiddenNamesIn(web).empty()) << "the killed page left what it staged";

        if (c.next == Next::Start) {
            // Handing over the list the child used plays the part of the next start, which finds
            // the page's folder through it.
            port::rememberSaveFoldersIn(list);
            port::rememberSaveFoldersIn({});
        } else {
            // In this case the list is not handed over. Opening a layer from the page's folder
            // must be enough to finish the renames, so the smallest file with one waypoint will
            // do.
            testing_support::writeFile(web + "/ride.gpx", "<gpx><wpt lat=\"33.5\" lon=\"-111.2\"/></gpx>");
            ASSERT_EQ(AddLayer(web + "/ride.gpx", false, false, true), kOk);
            freeAllLayers();
        }
        EXPECT_EQ(testing_support::hiddenNamesIn(web), std::set<std::string>{});
        // A page killed before its first rename is dropped and the earlier one stands; after one
        // rename it can only go forward, so the new one must be complete. useEdition then sets the
        // fixture's strings to the contents expected in the folder.
        const bool newPage = c.renames > 0;
        useEdition(newPage ? "new" : "earlier");
        for (const auto& [name, bytes] : editionFiles())
            EXPECT_EQ(testing_support::readFile(web + "/" + name), bytes) << name;
        EXPECT_NE(testing_support::readFile(web + "/index.html").find("<title>" + edition + "trip</title>"),
            std::string::npos);
        // The photo's copy was there before the child ran and must come through unchanged in each
        // case.
        EXPECT_EQ(testing_support::readFile(web + "/lake.jpg"), copied);
    }
}

// Fills the layer's texts and two photo names with markup and script addresses, then checks the
// page twice: by its raw bytes here and as Python's parser understands it.
TEST_F(PhotoPage, LayerTextsAndFileNamesStayText)
{
    const std::string odd = fixturePhoto("walk-1.jpg", "a\"<b>'&.jpg");
    // A file name that would read as a script address if it were put into an href unencoded.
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
    // A layer with no texts of its own spans 2 rows; the texts filled in above raise that to 6.
    EXPECT_NE(page.find("<td rowspan = 6 align=center"), std::string::npos);
    // In an address the quote becomes %22, the angle brackets %3C and %3E, the apostrophe %27 and
    // the ampersand %26, while letters and the dot stay.
    EXPECT_NE(page.find("thumb0.src = \"th_a%22%3Cb%3E%27%26.jpg\""), std::string::npos) << page;

    const std::string python = testing_support::findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "no python3 to parse the page";
    const auto run = testing_support::runTool({python, "-c", kPageReader, web + "/index.html"});
    // The reader's own assertions end it with a status other than 0, so this line covers the
    // single script element, the absent b and iframe elements and the schemes of the links.
    ASSERT_EQ(run.status, 0) << run.output;
    // The parser turns character references back into characters, so finding the layer's text
    // exactly as it was set shows that it was escaped once, neither left raw nor escaped twice.
    EXPECT_NE(run.output.find("TEXT Trip <script>alert(\"name\")</script> & co|"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("|Line <b>bold</b> <iframe src=x>|"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mailto:ann@example.org\"><script>alert(2)</script>\n"), std::string::npos);
    // With its colon encoded the name has no scheme, so the link stays relative to the page.
    EXPECT_NE(run.output.find("javascript%3Aalert%281%29.jpg\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("javascript:alert(3)"), std::string::npos) << "the link is shown, not linked";
    EXPECT_NE(run.output.find("|URL:|home|"), std::string::npos) << run.output;
}

// Tries each kind of link first on mayCopyPagePhoto alone, then all of them together in one
// export, to see that the export keeps to the same rule.
TEST_F(PhotoPage, OnlyRegularJpegFilesInsideThePictureFolderAreCopied)
{
    fs::create_directories(dir.file("elsewhere"));
    const std::string outside = dir.file("elsewhere/secret.jpg");
    fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/walk-1.jpg"), outside);
    std::ofstream(pictures + "/notes.txt") << "not a photo";
    // The target is a real JPEG, so this entry is refused for being a link and not for its
    // contents.
    fs::create_symlink(outside, pictures + "/link.jpg");
    fs::create_directories(pictures + "/folder.jpg");
    struct CopyCase {
        std::string link;
        bool copied;
    };
    // The accepted name ends in .JPEG, so neither the longer ending nor capitals matter. The third
    // link begins with the picture folder's path but climbs out of it, so comparing the beginnings
    // of the paths would not be enough.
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
    // One rectangle, well inside the view, serves for all of them, so whether a photo is copied
    // depends on its link alone.
    for (const CopyCase& c : cases)
        photos.push_back({c.link, {10, 10, 20, 20}});
    addPageLayer("/trips/copies.gpx", photos);
    // Refused photos do not fail the export; the page is still written.
    ASSERT_EQ(exportGeosnapPage(web, "/trips/copies.gpx", 100, 80, standInMap()), kPhotoPageWritten);
    EXPECT_TRUE(fs::exists(web + "/inside.JPEG"));
    for (const char* name : {"secret.jpg", "link.jpg", "notes.txt", "folder.jpg", "p.jpg"})
        EXPECT_FALSE(fs::exists(web + "/" + name)) << name;
}

// Both slashes and backslashes separate folders. A link ending in a separator, "." or ".." gives
// an empty name, so the result never stands for a folder.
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
    // The rectangle's right side equals the view's width of 1000, which already puts the photo out
    // of view.
    addPageLayer("/trips/none.gpx", {{fixturePhoto("walk-1.jpg", "w.jpg"), {10, 10, 1000, 30}}});
    PhotoPageMap map = standInMap();
    ASSERT_EQ(exportGeosnapPage(web, "/trips/none.gpx", 160, 120, map), kPhotoPageWritten);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("No images are displayed in current map view.", 0), 0u);
    EXPECT_EQ(host.boxes[0].style, unsigned(MB_ICONWARNING));
    EXPECT_TRUE(thumbnails.empty());
    // With no photo to work through there are no percentages, just the closing event, sent twice.
    EXPECT_EQ(
        eventTexts(EventId::geosnapProgress), (std::vector<std::string>{"/trips/none.gpx -1", "/trips/none.gpx -1"}));
    EXPECT_NE(testing_support::readFile(web + "/index.html").find("<TABLE><TR>\r\n</TABLE>"), std::string::npos);
}

// Makes two exports fail at opposite ends: at the first picture, and at index.html after the
// pictures.
TEST_F(PhotoPage, PicturesOrAPageThatCannotBeSavedAnswerMinusOne)
{
    addPageLayer("/trips/fail.gpx", {});
    topoSaves = false;
    EXPECT_EQ(exportGeosnapPage(web, "/trips/fail.gpx", 160, 120, standInMap()), kPhotoPageFailed);
    EXPECT_EQ(saved.size(), 1u) << "nothing after the topographic picture";
    // The layer has no photos, yet the warning about that is absent: the export stopped at the
    // topographic picture before it got that far.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Geosnap: Error writing out topo.jpg, check Mapwright.log for more details.");
    EXPECT_FALSE(fs::exists(web + "/index.html"));

    host.boxes.clear();
    topoSaves = true;
    // A folder that bears the page's name cannot be replaced by a file.
    fs::create_directories(web + "/index.html");
    EXPECT_EQ(exportGeosnapPage(web, "/trips/fail.gpx", 160, 120, standInMap()), kPhotoPageFailed);
    // The first box is the warning that no images are in view, which this export does reach; the
    // error follows it.
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "Geosnap: Error writing out index.html, check Mapwright.log for more details.");
    EXPECT_EQ(host.boxes[1].style, unsigned(MB_ICONERROR));
}

// A page that cannot be written whole replaces nothing: the earlier page stays as it was, the
// user is told which file failed, and nothing staged is left. A folder that is gone, a read-only
// index.html (refused as opening it for writing would be), a full disk.
TEST_F(PhotoPage, APageThatCannotBeWrittenWholeLeavesTheEarlierPage)
{
    enum class Failure { FolderGone, ReadOnlyPage, FullDisk };
    const struct {
        const char* name;
        Failure failure;
        // The file the message has to name. A missing folder and a full disk already stop the
        // first file, topo.jpg, while a read-only page is met at index.html.
        const char* said;
    } cases[] = {
        {"the folder is gone", Failure::FolderGone, "topo.jpg"},
        {"index.html is read-only", Failure::ReadOnlyPage, "index.html"},
        {"the disk is full", Failure::FullDisk, "topo.jpg"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.boxes.clear();
        web = dir.file("failed" + std::to_string(++n));
        fs::create_directories(web);
        useEdition("earlier");
        addTrip();
        ASSERT_EQ(exportGeosnapPage(web, kTripPath, 160, 120, standInMap()), kPhotoPageWritten);
        std::map<std::string, std::string> earlier = editionFiles();
        earlier["index.html"] = testing_support::readFile(web + "/index.html");

        if (c.failure == Failure::FolderGone)
            fs::remove_all(web);
        // Replaces the file's permissions with reading by its owner, which takes away the right to
        // write.
        if (c.failure == Failure::ReadOnlyPage)
            fs::permissions(web + "/index.html", fs::perms::owner_read);
        // With 0 bytes allowed, the first write already fails; -1 below switches the injected
        // failure off again.
        if (c.failure == Failure::FullDisk)
            port::SafeFileWriter::injectFailureAfterBytes(0);
        // The layer from the first export is still loaded and keeps the name "earlier trip". The
        // map pictures, chart and thumbnail are what would betray a file replaced by the second
        // export.
        useEdition("new");
        int result = kPhotoPageWritten;
        {
            testing_support::WithoutPermissionOverride unprivileged;
            result = exportGeosnapPage(web, kTripPath, 160, 120, standInMap());
        }
        // Switched off before the first assertion that can leave the test, or the failure would
        // carry over into whatever writes next.
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        freeAllLayers();
        EXPECT_EQ(result, kPhotoPageFailed);
        ASSERT_FALSE(host.boxes.empty());
        // The last box is compared because other messages may come before the error.
        EXPECT_EQ(host.boxes.back().text,
            std::string("Geosnap: Error writing out ") + c.said + ", check Mapwright.log for more details.");
        if (c.failure == Failure::FolderGone) {
            EXPECT_FALSE(fs::exists(web)) << "nothing made for a folder that is not there";
            continue;
        }
        for (const auto& [name, bytes] : earlier)
            EXPECT_EQ(testing_support::readFile(web + "/" + name), bytes) << name;
        EXPECT_EQ(testing_support::hiddenNamesIn(web), std::set<std::string>{});
    }
}

TEST(PhotoPageHtml, EscapesAndAddresses)
{
    // Both kinds of quote are escaped as well as the brackets and the ampersand, so the result can
    // stand inside an attribute as well as in text.
    EXPECT_EQ(htmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    // The slash is encoded too, because the argument is one file name and not a path. The accented
    // letter becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(relativeFileAddress("my photo:1/é.jpg"), "my%20photo%3A1%2F%C3%A9.jpg");
    // The scheme is compared without regard to case. A colon counts only where a scheme could
    // stand, so the one in the query of page.html?a=b:c does no harm. The tab inside java\tscript
    // is refused because browsers drop tabs from addresses and would still see the scheme.
    const std::vector<std::pair<const char*, bool>> links = {{"https://example.org", true}, {"HTTP://x", true},
        {"mailto:a@b", true}, {"trip/page.html", true}, {"page.html?a=b:c", true}, {"javascript:alert(1)", false},
        {"JavaScript:x", false}, {"data:text/html,x", false}, {"java\tscript:x", false}, {"file:///etc", false}};
    for (const auto& [link, allowed] : links)
        EXPECT_EQ(isAllowedPageLink(link), allowed) << link;
}

// Six thumbnails of 160 pixels take 960 of the 1000; a seventh would need 1120, so it starts a
// second row.
TEST(PhotoPageHtml, SixThumbnailsARowInAThousandPixels)
{
    PhotoPageContent page;
    page.title = "t";
    page.viewWidth = 1000;
    page.viewHeight = 500;
    page.thumbWidth = 160;
    page.thumbHeight = 120;
    // Seven photos, p0 to p6, are the fewest that need a second row.
    for (int i = 0; i < 7; ++i)
        page.photos.push_back({i, "p" + std::to_string(i) + ".jpg", {1, 1, 2, 2}});
    page.link = "https://example.org/trip";
    const std::string html = geosnapPageHtml(page);
    // The text still has bare line feeds at this point; the carriage returns are found in the
    // written file.
    const size_t rowBreak = html.find("</TR><TR>\n");
    ASSERT_NE(rowBreak, std::string::npos);
    // The thumbnails' names also appear in the script that preloads them, so the search includes
    // the ALT that follows the name in the image element. The sixth photo, p5, must come before
    // the break and p6 must not.
    EXPECT_NE(html.substr(0, rowBreak).find("th_p5.jpg\" ALT"), std::string::npos);
    EXPECT_EQ(html.substr(0, rowBreak).find("th_p6.jpg\" ALT"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.org/trip\">https://example.org/trip</a>"), std::string::npos)
        << "the link twice when its text is empty";
    EXPECT_NE(html.find("<table border=0 cellpadding=\"3\" cellspacing=\"5\" width=\"1000\">"), std::string::npos);
}

} // namespace
} // namespace terrakit
