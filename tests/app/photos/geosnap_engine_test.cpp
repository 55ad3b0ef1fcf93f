// Photo geotagging on the real engine, through the Geosnap window's own controls: JPEGs made by
// cjpeg and dated by ExifTool are placed on a walk's times, the positions written into them are
// read back by ExifTool, the window's closing text names every photo that was not placed or not
// written, the thumbnails of placed photos show on the drawn map once the photo toggle is on, and
// the HTML page links only the photos it has copied.
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "tests/app/photos/geosnap_fixture.h"
#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/main_menus.h"
#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace {

namespace fs = std::filesystem;

using mapwright::frmGeosnap;

// How long a step of the engine may take on a loaded machine.
constexpr int kPatienceMs = 60000;
// The flat colour of the photos whose thumbnails the map shows: a magenta no map, track or
// waypoint icon of the view has.
constexpr int kPhotoRed = 200, kPhotoGreen = 40, kPhotoBlue = 200;
constexpr int kSmallPhotoSide = 4;
// Large enough for a thumbnail of many pixels at the map's scale of a fifth.
constexpr int kThumbnailPhotoWidth = 400, kThumbnailPhotoHeight = 300;

// A walk north along 8.5 E from 47.25 N, one point a minute from 10:00 to 10:30 UTC, 500 m up to
// 530 m.
std::string walkGpx()
{
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>walk</name><trkseg>\n";
    for (int i = 0; i <= 30; ++i)
        gpx += "<trkpt lat=\"" + std::to_string(47.25 + i * 0.0005) + "\" lon=\"8.5\"><ele>" + std::to_string(500 + i) +
            "</ele><time>2024-07-14T10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00Z</time></trkpt>\n";
    return gpx + "</trkseg></trk></gpx>\n";
}

// A pixel of a photo thumbnail as the map draws it: its magenta, whatever it is blended with.
bool photoColoured(QRgb p)
{
    return qRed(p) > 120 && qBlue(p) > 120 && qGreen(p) + 60 < qRed(p) && std::abs(qRed(p) - qBlue(p)) < 50;
}

int photoPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += photoColoured(picture.pixel(x, y)) ? 1 : 0;
    return count;
}

// With MW_GEOSNAP_SHOTS naming a folder, the picture is kept there for a look.
void keepPicture(const QImage& picture, const char* name)
{
    if (const char* keep = std::getenv("MW_GEOSNAP_SHOTS"))
        picture.save(QString(keep) + "/" + name + ".png");
}

class GeosnapWithEngine : public apptest::GeosnapWindowTest {
protected:
    void SetUp() override
    {
        GeosnapWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        photos = dir.file("photos");
        fs::create_directories(photos);
        if (!mapwright::ExifToolInstalled())
            GTEST_SKIP() << mapwright::kExifToolProgram << " is not installed (libimage-exiftool-perl)";
    }
    void TearDown() override
    {
        GeosnapWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
    static bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(kPatienceMs) || tool.exitCode() != 0)
            return false;
        if (output)
            *output = tool.readAllStandardOutput();
        return true;
    }
    // A JPEG of one flat colour at path, with the Exif tags ExifTool sets from `tags`
    // ("-DateTimeOriginal=2024:07:14 11:10:00").
    void makePhoto(
        const std::string& path, const QStringList& tags, int width = kSmallPhotoSide, int height = kSmallPhotoSide)
    {
        const std::string picture = dir.file("scene.ppm");
        std::string pixels;
        for (int i = 0; i < width * height; ++i)
            pixels += {char(kPhotoRed), char(kPhotoGreen), char(kPhotoBlue)};
        testing_support::writeFile(
            picture, "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n" + pixels);
        const QString photo = QString::fromStdString(path);
        ASSERT_TRUE(run("cjpeg", {"-outfile", photo, QString::fromStdString(picture)}));
        QStringList arguments{"-q", "-overwrite_original"};
        arguments << tags << photo;
        ASSERT_TRUE(run(mapwright::kExifToolProgram, arguments));
    }
    static QString takenAt(const char* localTime) { return QString("-DateTimeOriginal=2024:07:14 ") + localTime; }
    // The latitude, longitude and altitude ExifTool reads from the photo; none when it holds none.
    static std::optional<std::vector<double>> gpsOf(const std::string& photo)
    {
        QByteArray read;
        if (!run(mapwright::kExifToolProgram,
                {"-n", "-s3", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", QString::fromStdString(photo)}, &read))
            return std::vector<double>{};
        const QList<QByteArray> values = read.trimmed().split('\n');
        if (read.trimmed().isEmpty())
            return std::nullopt;
        std::vector<double> numbers;
        for (const QByteArray& value : values)
            numbers.push_back(value.trimmed().toDouble());
        return numbers;
    }
    // The main window with the walk loaded on the engine and the Geosnap window open on it.
    mapwright::frmMainForm* openWalk()
    {
        const std::string track = dir.file("walk.gpx");
        testing_support::writeFile(track, walkGpx());
        mapwright::frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        EXPECT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(track), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
            0);
        EXPECT_GE(mapwright::LayerCount, 1);
        mapwright::ShowGeosnap(false);
        return form;
    }
    // A run started with "Begin Geosnap", the camera clock `offset` from GMT.
    void beginGeosnap(const std::string& offset, bool placeWaypoints, bool writeExif)
    {
        frmGeosnap->txtPicDir.Text(photos);
        frmGeosnap->txtOffset.Text(offset);
        frmGeosnap->placeWaypointsCheck.Value(placeWaypoints ? forms::vbChecked : forms::vbUnchecked);
        frmGeosnap->writeEXIFCheck.Value(writeExif ? forms::vbChecked : forms::vbUnchecked);
        frmGeosnap->cmdPlacePics.Click();
        EXPECT_FALSE(mapwright::GeosnapBusy);
    }
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> texts;
        for (const auto& asked : boxes->asked())
            texts.push_back(asked.prompt);
        return texts;
    }
    std::string photo(const std::string& name) const { return photos + "/" + name; }

    std::string photos;
};

TEST_F(GeosnapWithEngine, PositionsWrittenIntoThePhotosAreReadBackByExiftool)
{
    // Cameras at GMT+1: 11:10 and 11:20 local are 10:10 and 10:20 on the walk.
    makePhoto(photo("a.jpg"), {takenAt("11:10:00")});
    makePhoto(photo("b.jpg"), {takenAt("11:20:00")});
    openWalk();
    beginGeosnap("1:00:00", true, true);
    EXPECT_NE(frmGeosnap->progressText.Text().find("Wrote headers for 2 of 2"), std::string::npos)
        << frmGeosnap->progressText.Text();

    for (const auto& [name, latitude] : {std::pair{"a.jpg", 47.255}, {"b.jpg", 47.26}}) {
        const auto gps = gpsOf(photo(name));
        ASSERT_TRUE(gps);
        ASSERT_EQ(gps->size(), 3u) << name;
        EXPECT_NEAR((*gps)[0], latitude, 1e-4) << name;
        EXPECT_NEAR((*gps)[1], 8.5, 1e-4) << name;
        EXPECT_NEAR((*gps)[2], latitude == 47.255 ? 510 : 520, 0.5) << name;
    }
}

// The count is of the headers ExifTool wrote; each photo it refused, and each one that was not
// placed, is named with the reason.
TEST_F(GeosnapWithEngine, TheCountIsOfHeadersWrittenAndEachPhotoLeftAsItWasIsNamed)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        makePhoto(photo(name), {takenAt("11:05:00")});
    makePhoto(photo("broken.jpg"), {takenAt("11:25:00")});
    // Cut inside its quantisation tables: the Exif block stands whole, the image does not.
    const std::string whole = testing_support::readFile(photo("broken.jpg"));
    const std::string broken = whole.substr(0, whole.find("\xff\xdb") + 30);
    testing_support::writeFile(photo("broken.jpg"), broken);
    makePhoto(photo("early.jpg"), {takenAt("09:00:00")});
    makePhoto(photo("undated.jpg"), {"-Artist=Walker"});
    const std::string undatedBefore = testing_support::readFile(photo("undated.jpg"));
    openWalk();
    beginGeosnap("1:00:00", false, true);

    EXPECT_EQ(frmGeosnap->progressText.Text(),
        "Geosnap complete.  Wrote headers for 4 of 7 photos\r\n"
        "broken.jpg: header not written: Corrupted JPEG image\r\n"
        "early.jpg: not placed: taken outside the track's time\r\n"
        "undated.jpg: not placed: it has no capture date");
    keepPicture(frmGeosnap->window()->grab().toImage(), "geosnap_report");
    EXPECT_TRUE(prompts().empty()) << prompts().at(0);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        const auto gps = gpsOf(photo(name));
        ASSERT_TRUE(gps && gps->size() == 3u) << name;
        EXPECT_NEAR((*gps)[0], 47.2525, 1e-4) << name;
    }
    for (const char* name : {"early.jpg", "undated.jpg"})
        EXPECT_FALSE(gpsOf(photo(name))) << name;
    EXPECT_EQ(testing_support::readFile(photo("broken.jpg")), broken);
    EXPECT_EQ(testing_support::readFile(photo("undated.jpg")), undatedBefore);
}

// Photos placed by the positions they already carry are not written at all: the count says so,
// and so does a line for each.
TEST_F(GeosnapWithEngine, PhotosPlacedByTheirOwnPositionsCountAsNoHeaderWritten)
{
    const QStringList ownPosition{"-GPSLatitude=47.3", "-GPSLatitudeRef=N", "-GPSLongitude=8.6", "-GPSLongitudeRef=E"};
    for (const char* name : {"a.jpg", "b.jpg"})
        makePhoto(photo(name), QStringList{takenAt("11:10:00")} << ownPosition);
    const std::string before = testing_support::readFile(photo("a.jpg"));
    openWalk();
    boxes->answer(forms::vbNo); // the cameras' own coordinates, not the walk's times
    beginGeosnap("1:00:00", true, true);

    EXPECT_EQ(frmGeosnap->progressText.Text(),
        "Geosnap complete.  Wrote headers for 0 of 2 photos\r\n"
        "a.jpg: header left as it was: placed by the GPS position it already carried\r\n"
        "b.jpg: header left as it was: placed by the GPS position it already carried");
    EXPECT_EQ(testing_support::readFile(photo("a.jpg")), before);
    EXPECT_FALSE(fs::exists(photo("a.jpg_original")));
}

// A first run with the camera's offset wrong writes a position into a photo; the run with the
// offset put right finds it outside the walk and says that it keeps that earlier position.
TEST_F(GeosnapWithEngine, ARunWithACorrectedOffsetNamesPhotosThatKeepTheirEarlierPosition)
{
    makePhoto(photo("misplaced.jpg"), {takenAt("10:20:00")});
    makePhoto(photo("placed.jpg"), {takenAt("11:10:00")});
    openWalk();
    beginGeosnap("0:00:00", false, true);
    const auto first = gpsOf(photo("misplaced.jpg"));
    ASSERT_TRUE(first && first->size() == 3u) << frmGeosnap->progressText.Text();
    EXPECT_NEAR((*first)[0], 47.26, 1e-4);

    boxes->clear();
    beginGeosnap("1:00:00", false, true);
    EXPECT_EQ(frmGeosnap->progressText.Text(),
        "Geosnap complete.  Wrote headers for 1 of 2 photos\r\n"
        "misplaced.jpg: not placed: taken outside the track's time; the GPS position it already carried is left "
        "as it was");
    const auto second = gpsOf(photo("misplaced.jpg"));
    ASSERT_TRUE(second && second->size() == 3u);
    EXPECT_EQ(*second, *first) << "left as it was";
    const auto placed = gpsOf(photo("placed.jpg"));
    ASSERT_TRUE(placed && placed->size() == 3u);
    EXPECT_NEAR((*placed)[0], 47.255, 1e-4);
}

// Photos with Exif data but no capture date cannot be placed by time: the window says that of
// the photos, not of the track, which has times.
TEST_F(GeosnapWithEngine, PhotosWithoutACaptureDateAreSaidToHaveNone)
{
    makePhoto(photo("a.jpg"), {"-Artist=Walker"});
    makePhoto(photo("b.jpg"), {"-Model=Pocket camera"});
    openWalk();
    beginGeosnap("1:00:00", true, false);

    EXPECT_EQ(prompts(),
        std::vector<std::string>{"None of the photos has a capture date (Exif DateTimeOriginal), so "
                                 "none can be placed by time on the track."});
    EXPECT_EQ(frmGeosnap->progressText.Text(), "Error: none of the photos has a capture date.");
    EXPECT_TRUE(frmGeosnap->cmdPlacePics.Enabled());
}

// With the photo toggle on, placed photos show as thumbnails beside their positions: the map's
// own redraws fetch and draw them. The HTML page then finds both in view.
TEST_F(GeosnapWithEngine, ThumbnailsOfPlacedPhotosShowOnTheMapWithThePhotoToggleOn)
{
    makePhoto(photo("a.jpg"), {takenAt("11:10:00")}, kThumbnailPhotoWidth, kThumbnailPhotoHeight);
    makePhoto(photo("b.jpg"), {takenAt("11:20:00")}, kThumbnailPhotoWidth, kThumbnailPhotoHeight);
    mapwright::frmMainForm* form = openWalk();
    beginGeosnap("1:00:00", true, false);
    ASSERT_EQ(frmGeosnap->progressText.Text(), "Geosnap complete.  Found positions for 2 of 2 photos");

    auto& toggle = form->menus()[mapwright::MenuId::mnuShowPhotos];
    if (mapwright::ShowPhotos)
        toggle.action()->trigger();
    ASSERT_FALSE(mapwright::ShowPhotos);
    toggle.action()->trigger();
    ASSERT_TRUE(mapwright::ShowPhotos);
    form->TimerReDraw.Enabled(true);

    QWidget* map = form->GPS.widget();
    QImage picture;
    // Two thumbnails of 80 x 60 pixels, fading in over a few frames.
    constexpr int kThumbnailPixels = 2 * 80 * 60 * 3 / 4;
    const bool drawn = forms_test::pumpUntil(
        [&] {
            picture = map->grab().toImage();
            return photoPixels(picture) >= kThumbnailPixels;
        },
        kPatienceMs);
    keepPicture(picture, "photo_thumbnails");
    EXPECT_TRUE(drawn) << photoPixels(picture) << " thumbnail pixels";

    const std::string web = dir.file("web");
    fs::create_directories(web);
    frmGeosnap->txtGeosnapDest.Text(web);
    frmGeosnap->cmdGeosnap.Click();
    EXPECT_TRUE(prompts().empty()) << prompts().at(0);
    const std::string page = testing_support::readFile(web + "/index.html");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        EXPECT_NE(page.find(std::string("href=\"") + name + "\""), std::string::npos) << name;
        EXPECT_TRUE(fs::exists(web + "/" + name)) << name;
    }
}

// A photo waypoint whose photo lies outside the current photo folder is not copied, so the page
// neither links it nor shows its thumbnail, and the window says which and why.
TEST_F(GeosnapWithEngine, ThePageLeavesOutPhotosOutsideThePhotoFolderAndNamesThem)
{
    makePhoto(photo("lake.jpg"), {takenAt("11:10:00")});
    mapwright::frmMainForm* form = openWalk();
    beginGeosnap("1:00:00", true, false);
    ASSERT_EQ(frmGeosnap->progressText.Text(), "Geosnap complete.  Found positions for 1 of 1 photos");
    // Without thumbnails each photo's camera icon is what lies in view.
    if (mapwright::ShowPhotos)
        form->menus()[mapwright::MenuId::mnuShowPhotos].action()->trigger();
    ASSERT_FALSE(mapwright::ShowPhotos);

    const std::string otherFolder = dir.file("other photos"), web = dir.file("web");
    fs::create_directories(otherFolder);
    fs::create_directories(web);
    frmGeosnap->txtPicDir.Text(otherFolder);
    frmGeosnap->txtGeosnapDest.Text(web);
    frmGeosnap->cmdGeosnap.Click();

    EXPECT_TRUE(prompts().empty()) << prompts().at(0);
    EXPECT_EQ(frmGeosnap->progressText.Text(),
        dir.file("walk.gpx") + "\r\nlake.jpg: left out of the page, it is not a JPEG in the photo folder " +
            otherFolder);
    const std::string page = testing_support::readFile(web + "/index.html");
    EXPECT_EQ(page.find("lake.jpg"), std::string::npos) << page;
    EXPECT_FALSE(fs::exists(web + "/lake.jpg"));
    EXPECT_FALSE(fs::exists(web + "/th_lake.jpg"));
}

} // namespace
