// The photo tools through the dispatch interface as the geotagging window calls them: setPicProps
// placing the photos of tests/fixtures/photos (made by make_photos.sh there) on walk-track.gpx,
// with the camera offset, the question about photos that carry positions, the URL prefix, and
// ExifTool writing the positions back: Debian's exiftool, whose result exiftool -n reads again,
// and a stand-in script that records its argument vector. Below them, the folder scan on its own:
// which files it reads, and a folder that gains photos while it is being read.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/geotag.h"
#include "terrakit/analysis/geotag_exiftool.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_store.h"

#include "tests/terrakit/control/control_methods_files_host.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

namespace fs = std::filesystem;

// Runs setPicProps on a copied track and copied photos and checks the waypoints, the message
// boxes, the progress events and the positions written into the files. The fixture puts a scripted
// site in the control's place for questions, so a test queues its answers before the call and
// reads the recorded boxes after it. Helpers that open a layer empty the event sink, which leaves
// progress() with just the events of the call under test. The GeotagScan tests call
// scanPhotoFolder directly, with host services or an event sink installed for the length of the
// scan.
constexpr com::DISPID kSetPicProps = 94;
// 2024-07-14 10:00:00 UTC, the track's first point: calendar.timegm((2024, 7, 14, 10, 0, 0)).
constexpr int64_t kWalkStart = 1720951200;

// A site that answers questions from a script and notes whether an engine lock was held.
class ScriptedPhotoSite : public shelltest::RecordingSite {
public:
    // Replies are used up from the front, one per box; once the list is empty every box is
    // answered with IDOK.
    std::vector<int> answers;
    bool askedUnderLock = false;
    int messageBox(const std::string& text, const std::string& title, unsigned style) override
    {
        RecordingSite::messageBox(text, title, style);
        // The flag is sticky: one box shown under a lock keeps it true for the rest of the test.
        askedUnderLock = askedUnderLock || engineLocksHeldByThisThread() > 0;
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Common ground for the setPicProps tests: a private photo folder, a site that can answer
// questions, and helpers that read the results back from the layer, the sink and the site.
class PhotoMethods : public filetest::FileMethodsHost {
protected:
    void SetUp() override
    {
        FileMethodsHost::SetUp();
        host.control->setClientSite(&site);
        photos = dir_.file("photos");
        fs::create_directory(photos);
        // exiftoolSettings is global and some tests point it at another program, so it is saved
        // here and put back in TearDown.
        savedExiftool = exiftoolSettings;
    }
    void TearDown() override
    {
        exiftoolSettings = savedExiftool;
        // The scripted site is a member of this class and is destroyed before the base class's
        // host, so the control is given back the host's own site first.
        host.control->setClientSite(&host.site);
        FileMethodsHost::TearDown();
    }
    void addPhoto(const std::string& fixture, const std::string& as = "")
    {
        // copy_file fails if the target exists, so adding the same fixture twice needs a different
        // name in the second argument.
        fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/" + fixture),
            photos + "/" + (as.empty() ? fixture : as));
    }
    std::string openedWalk()
    {
        const std::string path = dir_.file("walk-track.gpx");
        fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/walk-track.gpx"), path);
        Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(87, {file.arg(), Variant::fromI2(0), Variant::fromI2(0)}, result.get()), com::S_OK);
        EXPECT_EQ(result->i2, 0);
        // Drops the events of opening the track, so that progress() and stream() in the tests see
        // later ones.
        host.sink.take();
        return path;
    }
    std::string emptyLayer(const std::string& name)
    {
        const std::string path = dir_.file(name);
        EXPECT_EQ(createEmptyLayer(path), 0);
        host.sink.take();
        return path;
    }
    // The defaults describe a plain call: old photo waypoints kept, links without a prefix, no
    // headers written. Place 0 stores the settings, 1 runs the placement without adding waypoints,
    // and 2 adds them.
    int32_t setPicProps(const std::string& layer, int32_t offset, int16_t place, int16_t removeOld = 0,
        const std::string& urlPrefix = "", int16_t writeExif = 0, const std::string& folder = "")
    {
        // An empty folder argument stands for the photos folder, so a test that wants to pass an
        // empty folder to the control has to make the call itself.
        Bstr file(layer), pics(folder.empty() ? photos : folder), html(dir_.file("web")), prefix(urlPrefix);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kSetPicProps,
                      {file.arg(), pics.arg(), html.arg(), Variant::fromI4(offset), Variant::fromI2(place),
                          Variant::fromI2(removeOld), prefix.arg(), Variant::fromI2(writeExif)},
                      result.get()),
            com::S_OK);
        return result->i4;
    }
    std::vector<Waypoint> photoWaypoints(const std::string& layer)
    {
        // The waypoints are copied out under the scene lock, so the caller can inspect them
        // without holding it. A layer that is not loaded gives an empty list, just like one
        // without photos.
        EngineGuard lock(sceneLock);
        std::vector<Waypoint> out;
        const int index = findLayerByPath(layer.c_str());
        if (index >= 0)
            for (const Waypoint& w : layers[static_cast<size_t>(index)].waypoints)
                if (w.isPhoto())
                    out.push_back(w);
        return out;
    }
    // The geosnapProgress events: text and value.
    std::vector<std::pair<std::string, int32_t>> progress()
    {
        std::vector<std::pair<std::string, int32_t>> out;
        // Taking the events empties the sink: events with other ids are dropped, and a second call
        // returns just what was fired since the first.
        for (const auto& f : host.sink.take())
            if (f.id == 18)
                out.emplace_back(std::get<std::string>(f.args.at(0)), std::get<int32_t>(f.args.at(1)));
        return out;
    }
    std::vector<std::string> boxTexts()
    {
        // The boxes stay recorded after this, so tests that make a second call clear site.boxes in
        // between.
        std::vector<std::string> out;
        for (const auto& b : site.boxes)
            out.push_back(b.text);
        return out;
    }

    ScriptedPhotoSite site;
    std::string photos;
    ExiftoolSettings savedExiftool;
};

TEST_F(PhotoMethods, SettingsAloneAreStoredAndAnEmptyFolderSwitchesPhotosOff)
{
    // A layer that is not loaded is refused with -1 even when there is nothing to place.
    EXPECT_EQ(setPicProps("/no/such/file.gpx", 0, 0), -1);
    const std::string layer = openedWalk();
    // -3725 is minus 1 hour, 2 minutes and 5 seconds, which shows that the sign and the odd
    // seconds survive being stored.
    EXPECT_EQ(setPicProps(layer, -3725, 0), 0);
    {
        // The block ends the lock before the next call goes through the control.
        EngineGuard lock(sceneLock);
        const Layer& l = layers[static_cast<size_t>(findLayerByPath(layer.c_str()))];
        EXPECT_EQ(l.picDirectory, photos);
        EXPECT_EQ(l.picHTMLDirectory, dir_.file("web"));
        EXPECT_EQ(l.picOffset, -3725);
        EXPECT_EQ(l.modified, 1);
    }
    const std::string events = stream();
    EXPECT_NE(events.find("updateLayer("), std::string::npos) << events;
    EXPECT_NE(events.find("updateLayerP2("), std::string::npos) << events;

    Bstr file(layer), none(""), html("");
    com::ScopedVariant result;
    // Place 2 with an empty folder still answers 0, whereas a folder that exists but has no jpegs
    // answers -1.
    ASSERT_EQ(host.call(kSetPicProps,
                  {file.arg(), none.arg(), html.arg(), Variant::fromI4(0), Variant::fromI2(2), Variant::fromI2(0),
                      none.arg(), Variant::fromI2(0)},
                  result.get()),
        com::S_OK);
    EXPECT_EQ(result->i4, 0);
    EngineGuard lock(sceneLock);
    EXPECT_TRUE(layers[static_cast<size_t>(findLayerByPath(layer.c_str()))].picDirectory.empty());
}

// The first photo's camera time is 11:05; less the hour it is 10:05, which is 300 seconds into a
// track with a point every 600 seconds. It therefore lands midway between the first two points,
// and the next two photos follow at ten-minute steps.
TEST_F(PhotoMethods, AnHourOfCameraOffsetPlacesThreePhotosBetweenTrackPoints)
{
    for (int n = 1; n <= 3; ++n)
        addPhoto("walk-" + std::to_string(n) + ".jpg");
    const std::string layer = openedWalk();
    ASSERT_EQ(setPicProps(layer, 3600, 2), 0);
    EXPECT_TRUE(boxTexts().empty());
    const std::vector<Waypoint> placed = photoWaypoints(layer);
    ASSERT_EQ(placed.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Waypoint& w = placed[static_cast<size_t>(n)];
        const std::string name = "walk-" + std::to_string(n + 1) + ".jpg";
        // Halfway between points n and n + 1 of the track, which lie 0.01 degrees apart.
        EXPECT_EQ(w.name.view(), name);
        // 2e-5 degrees is about 2 m on the ground, which leaves room for rounding in the position;
        // the time below is compared exactly.
        EXPECT_NEAR(w.position.lat, 47.25, 2e-5);
        EXPECT_NEAR(w.position.lon, 8.505 + 0.01 * n, 2e-5);
        EXPECT_NEAR(w.position.ele, 505 + 10 * n, 1e-9);
        EXPECT_EQ(w.position.time, kWalkStart + 300 + 600 * n);
        // The track runs due east along one latitude, hence 90 degrees from true north.
        EXPECT_EQ(w.cmt.view(), "Bearing 90.0\u00B0 TN.");
        EXPECT_EQ(w.desc, "Photo placed by Geosnap using track " + layer + ".");
        EXPECT_EQ(w.url.view(), photos + "/" + name);
        EXPECT_EQ(w.urlname.view(), name);
        EXPECT_TRUE(w.type.empty());
    }
    const auto events = progress();
    ASSERT_FALSE(events.empty());
    // The value is the share of photos already done, in whole percent: 0 of 3 is 0 and 1 of 3 is
    // 33. The closing event carries -1 instead.
    EXPECT_EQ(events.front(), std::make_pair(std::string("Proccessing photo 1 of 3 - walk-1.jpg"), int32_t(0)));
    EXPECT_EQ(events[1], std::make_pair(std::string("Proccessing photo 2 of 3 - walk-2.jpg"), int32_t(33)));
    EXPECT_EQ(events.back(),
        std::make_pair(std::string("Geosnap complete.  Found positions for 3 of 3 photos"), int32_t(-1)));
    EngineGuard lock(sceneLock);
    // The photo list read for the placement is not left behind in the layer; loadLayerPhotos fills
    // it when it is wanted.
    EXPECT_TRUE(layers[static_cast<size_t>(findLayerByPath(layer.c_str()))].photos.empty());
}

TEST_F(PhotoMethods, WithoutTheOffsetEveryPhotoLiesAfterTheTrack)
{
    for (int n = 1; n <= 3; ++n)
        addPhoto("walk-" + std::to_string(n) + ".jpg");
    const std::string layer = openedWalk();
    // Placing nothing is not a failure of the call: it answers 0, and the box and the closing
    // event tell why. The first photo's 11:05 is already past the last track point at 10:30.
    EXPECT_EQ(setPicProps(layer, 0, 2), 0);
    EXPECT_TRUE(photoWaypoints(layer).empty());
    EXPECT_EQ(boxTexts(),
        std::vector<std::string>{"All of the picture times were AFTER the GPS data, adjust the time "
                                 "offset to compensate.\n\nEarliest Picture: 2024-07-14 - 11:05:00\n"
                                 "Latest Trackpoint: 2024-07-14 - 10:30:00 GMT"});
    EXPECT_EQ(site.boxes.at(0).style, unsigned(MB_ICONERROR));
    // The closing event adds one line per photo that was left out, in photo order, separated by CR
    // LF.
    EXPECT_EQ(progress().back(),
        std::make_pair(std::string("Geosnap complete.  Found positions for 0 of 3 photos\r\n"
                                   "walk-1.jpg: not placed: taken outside the track's time\r\n"
                                   "walk-2.jpg: not placed: taken outside the track's time\r\n"
                                   "walk-3.jpg: not placed: taken outside the track's time"),
            int32_t(-1)));
    // Seven hours the other way puts them all before it.
    site.boxes.clear();
    // The offset is subtracted from the camera time: the last photo, taken at 11:25, becomes
    // 04:25, well before the track starts at 10:00.
    EXPECT_EQ(setPicProps(layer, 7 * 3600, 2), 0);
    ASSERT_EQ(site.boxes.size(), 1u);
    EXPECT_EQ(site.boxes[0].text.rfind("All of the picture times were BEFORE the GPS data", 0), 0u);
    EXPECT_NE(site.boxes[0].text.find("Latest Picture: 2024-07-14 - 04:25:00\nEarliest Trackpoint: 2024-07-14 - "
                                      "10:00:00 GMT"),
        std::string::npos)
        << site.boxes[0].text;
}

TEST_F(PhotoMethods, PhotosWithPositionsAskOnceAndTheAnswerChoosesThePlacement)
{
    addPhoto("ii-date-gps.jpg");
    addPhoto("gps-only-south-west.jpg");
    // The layer has no track at all, so a placement by time cannot succeed here and the carried
    // positions are the sole source.
    const std::string layer = emptyLayer("no-times.gpx");

    // No keeps the positions that the photos carry; Yes, used further down, places them by track
    // time.
    site.answers = {IDNO};
    ASSERT_EQ(setPicProps(layer, 0, 2), 0);
    ASSERT_EQ(site.boxes.size(), 1u) << "asked once, and no time check after it";
    EXPECT_EQ(site.boxes[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
    // The question waits for the user, so no engine lock may be held while it is open.
    EXPECT_FALSE(site.askedUnderLock);
    const std::vector<Waypoint> placed = photoWaypoints(layer);
    ASSERT_EQ(placed.size(), 2u);
    // The southern and western references must turn into negative degrees. This photo comes first
    // although it was copied second.
    EXPECT_NEAR(placed[0].position.lat, -33.5, 1e-7);
    EXPECT_NEAR(placed[0].position.lon, -70.75, 1e-7);
    EXPECT_EQ(placed[0].cmt.view(), "Bearing 0.0\u00B0 TN.");
    EXPECT_NEAR(placed[1].position.lat, 47.25, 1e-7);
    EXPECT_NEAR(placed[1].position.ele, 512.5, 1e-9);
    EXPECT_EQ(progress().back(),
        std::make_pair(std::string("Geosnap complete.  Found positions for 2 of 2 photos"), int32_t(-1)));

    // Yes: placing by track time finds no track with times; removeOld takes the old ones away.
    site.boxes.clear();
    site.answers = {IDYES};
    EXPECT_EQ(setPicProps(layer, 0, 2, 1), -1);
    // The first expected entry is the question's own text, so what this really pins down is that
    // there are two boxes and that the second is the error.
    EXPECT_EQ(boxTexts(),
        (std::vector<std::string>{site.boxes.at(0).text, "No time data found in tracks, can't place pictures!"}));
    EXPECT_EQ(progress().back(), std::make_pair(std::string("Error: no time data."), int32_t(-1)));
    // removeOld takes effect even though the call ends with -1: both waypoints of the first round
    // are gone.
    EXPECT_TRUE(photoWaypoints(layer).empty());
}

TEST_F(PhotoMethods, TheUrlPrefixGetsOneSlash)
{
    addPhoto("walk-1.jpg");
    const std::string layer = openedWalk();
    for (const char* prefix : {"https://example.org/trip", "https://example.org/trip/"}) {
        SCOPED_TRACE(prefix);
        // removeOld is 1 so that the second round replaces the first round's waypoint; otherwise
        // the size check below would find two.
        ASSERT_EQ(setPicProps(layer, 3600, 2, 1, prefix), 0);
        const std::vector<Waypoint> placed = photoWaypoints(layer);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].url.view(), "https://example.org/trip/walk-1.jpg");
    }
}

TEST_F(PhotoMethods, FoldersWithoutReadablePhotosAreReported)
{
    const std::string layer = openedWalk();
    EXPECT_EQ(setPicProps(layer, 0, 2), -1);
    // A folder without jpegs and one whose jpegs have no EXIF data both answer -1 but are told
    // apart by the text of the box.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"No jpegs found in directory."});
    site.boxes.clear();
    addPhoto("no-exif.jpg");
    addPhoto("no-exif.jpg", "SECOND.JPEG");
    EXPECT_EQ(setPicProps(layer, 0, 2), -1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"No proper EXIF headers in jpegs."});
    EXPECT_EQ(progress().back(), std::make_pair(std::string("Error: no time data."), int32_t(-1)));
}

// Writes a stand-in for ExifTool that appends its arguments, one a line, to a record file.
std::string recordingExiftool(const std::string& folder)
{
    const std::string script = folder + "/exiftool";
    // The stream is a temporary, closed at the end of the statement, so the script is complete
    // before it is made executable and run. The word end closes each run, which lets the record
    // show how many times the program was started.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << folder
                          << "/arguments.txt\"; done\necho end >> \"" << folder << "/arguments.txt\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST_F(PhotoMethods, TheStandInRecordsOneArgumentVectorPerPhotoPlacedByTime)
{
    // A file name a shell would act on: it must reach the program as one argument, untouched.
    const std::string odd = "-walk '$(touch pwned)' \"1\".jpg";
    // The name has a leading dash, quotes, spaces and a command substitution. The program gets it
    // behind the folder's path, so the dash does not open the argument and cannot pass for an
    // option.
    addPhoto("walk-1.jpg", odd);
    addPhoto("ii-date-gps.jpg");
    const std::string layer = openedWalk();
    exiftoolSettings.program = recordingExiftool(dir_.path());
    // Place 1 with header writing on. No answers are scripted, so a question about carried
    // positions would get IDOK.
    ASSERT_EQ(setPicProps(layer, 3600, 1, 0, "", 1), 0);
    // A single end line means a single run: one photo was written, with one argument per line and
    // no added quoting.
    const std::string expected = "-m\n-GPSLatitude=47.250000\n-GPSLongitude=8.505000\n-GPSLatitudeRef=N\n"
                                 "-GPSLongitudeRef=E\n-GPSAltitude=505.000000\n-GPSAltitudeRef=Above Sea Level\n" +
        photos + "/" + odd + "\nend\n";
    // The photo with its own position is placed by time too and is not on the track (10:30 UTC
    // less an hour): only the walk photo is written.
    EXPECT_EQ(shelltest::readFile(dir_.file("arguments.txt")), expected);
    EXPECT_FALSE(fs::exists(dir_.file("pwned")));
    EXPECT_FALSE(fs::exists(photos + "/pwned"));
    EXPECT_TRUE(photoWaypoints(layer).empty()) << "placeWaypoints 1 places none";
    // With header writing on, the closing text counts headers written instead of positions found,
    // and the skipped photo's line says that its own position was kept.
    EXPECT_EQ(progress().back(),
        std::make_pair(std::string("Geosnap complete.  Wrote headers for 1 of 2 photos\r\n"
                                   "ii-date-gps.jpg: not placed: taken outside the track's time; the GPS position it "
                                   "already carried is left as it was"),
            int32_t(-1)));
}

TEST_F(PhotoMethods, AMissingExiftoolIsNamedOnceAndNoHeaderCountsAsWritten)
{
    for (int n = 1; n <= 3; ++n)
        addPhoto("walk-" + std::to_string(n) + ".jpg");
    const std::string layer = openedWalk();
    exiftoolSettings.program = dir_.file("no-such-exiftool");
    // The call still answers 0 and the waypoints are placed; the missing program costs just the
    // headers.
    ASSERT_EQ(setPicProps(layer, 3600, 2, 0, "", 1), 0);
    // Three photos fail to be written but the user sees one box; the details for each photo are in
    // the closing event.
    ASSERT_EQ(site.boxes.size(), 1u);
    EXPECT_NE(site.boxes[0].text.find("libimage-exiftool-perl"), std::string::npos) << site.boxes[0].text;
    EXPECT_EQ(photoWaypoints(layer).size(), 3u);
    const std::string notStarted =
        ": header not written: ExifTool could not be started (" + exiftoolSettings.program + ")";
    EXPECT_EQ(progress().back(),
        std::make_pair("Geosnap complete.  Wrote headers for 0 of 3 photos\r\nwalk-1.jpg" + notStarted +
                "\r\nwalk-2.jpg" + notStarted + "\r\nwalk-3.jpg" + notStarted,
            int32_t(-1)));
}

TEST_F(PhotoMethods, ExiftoolWritesTheInterpolatedPositionsThatItReadsBack)
{
    if (!fs::exists(exiftoolProgram()))
        GTEST_SKIP() << exiftoolProgram() << " is not installed (Debian package libimage-exiftool-perl)";
    for (int n = 1; n <= 3; ++n)
        addPhoto("walk-" + std::to_string(n) + ".jpg");
    const std::string layer = openedWalk();
    ASSERT_EQ(setPicProps(layer, 3600, 2, 0, "", 1), 0);
    EXPECT_TRUE(site.boxes.empty()) << site.boxes.at(0).text;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string photo = photos + "/walk-" + std::to_string(n) + ".jpg";
        // -n asks for plain signed numbers and -s3 for bare values without tag names, so the
        // output is three numbers that sscanf can read across the line breaks.
        const auto run = testing_support::runTool(
            {exiftoolProgram(), "-n", "-s3", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", photo});
        ASSERT_EQ(run.status, 0) << run.output;
        double lat = 0, lon = 0, ele = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "%lf %lf %lf", &lat, &lon, &ele), 3) << run.output;
        EXPECT_NEAR(lat, 47.25, 2e-5);
        // n starts at 1 here, so the base is 8.495: photo 1 gives 8.505, the same place as in the
        // waypoint test.
        EXPECT_NEAR(lon, 8.495 + 0.01 * n, 2e-5);
        EXPECT_NEAR(ele, 495 + 10 * n, 1e-6);
        // ExifTool keeps the untouched file under this name, so the folder now holds six files for
        // three photos.
        EXPECT_TRUE(fs::exists(photo + "_original"));
    }
    // A second run reads the photos, not the copies ExifTool kept.
    ASSERT_EQ(setPicProps(layer, 3600, 1), 0);
    // Place 1 without header writing produces neither positions nor headers to count, so the
    // closing text is empty.
    EXPECT_EQ(progress().back(), std::make_pair(std::string(""), int32_t(-1)));
    EXPECT_EQ(loadLayerPhotos(layer), 0);
    EngineGuard lock(sceneLock);
    const Layer& l = layers[static_cast<size_t>(findLayerByPath(layer.c_str()))];
    // Three and not six: the _original copies are passed over by the scan.
    ASSERT_EQ(l.photos.size(), 3u);
    EXPECT_TRUE(l.photos[0].hasGps) << "read back from the rewritten photo";
    EXPECT_NEAR(l.photos[0].latitude, 47.25, 2e-5);
}

void copyWalkPhoto(const std::string& fixture, const std::string& target)
{
    fs::copy_file(testing_support::sourcePath("tests/fixtures/photos/" + fixture), target);
}

// Adds a photo to the folder each time the scan reports that it loads one.
class GrowingFolderSink : public EventSink {
public:
    explicit GrowingFolderSink(std::string folder) : folder_(std::move(folder)) { }
    void fire(const EngineEvent& event) override
    {
        // The scan announces each photo it loads through the status bar text; other events, and
        // the empty text, must not add a file.
        if (event.id != EventId::updateStatusBar)
            return;
        const std::string text = std::get<std::string>(event.args.at(0));
        if (text.empty())
            return;
        loaded.push_back(text);
        // The counter gives every added file a new name, late-0.jpg, late-1.jpg and so on, because
        // copying onto an existing file would fail.
        copyWalkPhoto("walk-2.jpg", folder_ + "/late-" + std::to_string(added++) + ".jpg");
    }
    std::vector<std::string> loaded;
    int added = 0;

private:
    std::string folder_;
};

TEST(GeotagScan, ReadsJpegsOfEitherCaseAndSkipsExiftoolsCopies)
{
    testing_support::TempDir dir;
    ScriptedHost host;
    setHostServices(&host);
    copyWalkPhoto("walk-1.jpg", dir.file("b.JPG"));
    copyWalkPhoto("walk-2.jpg", dir.file("a.jpeg"));
    copyWalkPhoto("walk-3.jpg", dir.file("b.JPG_original"));
    copyWalkPhoto("walk-3.jpg", dir.file("c.png"));
    // A folder with a .jpg name must not be taken for a photo.
    fs::create_directory(dir.file("folder.jpg"));
    const auto photos = scanPhotoFolder(dir.path());
    // Reset before the assertions: a failing ASSERT leaves the function at once, and the global
    // pointer would outlive the local host.
    setHostServices(nullptr);
    ASSERT_TRUE(photos.has_value());
    ASSERT_EQ(photos->size(), 2u);
    EXPECT_EQ((*photos)[0].fileName, "b.JPG") << ".jpg files come before .jpeg files";
    EXPECT_EQ((*photos)[1].fileName, "a.jpeg");
    EXPECT_EQ((*photos)[1].link, dir.file("a.jpeg"));
    EXPECT_TRUE(host.boxes.empty());
}

TEST(GeotagScan, PhotosThatAppearWhileTheFolderIsReadDoNotOverrunTheList)
{
    testing_support::TempDir dir;
    for (int n = 1; n <= 3; ++n)
        copyWalkPhoto("walk-" + std::to_string(n) + ".jpg", dir.file("walk-" + std::to_string(n) + ".jpg"));
    GrowingFolderSink sink(dir.path());
    win::SetUiThread(); // events fire at once, inside the scan
    setEventSink(&sink);
    const auto photos = scanPhotoFolder(dir.path());
    // Cleared ahead of the assertions because the sink is a local object and ASSERT may return
    // early.
    setEventSink(nullptr);
    ASSERT_TRUE(photos.has_value());
    // Three additions prove that the folder really grew during the scan; it then holds six jpegs,
    // yet the list has the three it started with.
    EXPECT_EQ(sink.added, 3);
    EXPECT_EQ(photos->size(), 3u) << "the files listed when the scan began";
}

} // namespace
