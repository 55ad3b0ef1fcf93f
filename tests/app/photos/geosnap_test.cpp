// Photo geotagging: the offset text, the window's calls against the recording control, and the
// real engine writing positions into JPEGs made by cjpeg and dated by exiftool, read back with
// exiftool -n.
#include <QProcess>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"

#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"

namespace {

using mapwright::frmGeosnap;
using mapwright::kInvalidTimeOffset;
using mapwright::ParseTimeOffset;
using mapwright::TimeOffsetText;

TEST(GeosnapOffset, TextAndSeconds)
{
    struct Case {
        const char* text;
        int32_t seconds;
    };
    const std::vector<Case> cases{{"-7:00:00", -25200}, {"5:30:00", 19800}, {"7:00", kInvalidTimeOffset},
        {"7:00:00:00", kInvalidTimeOffset}, {"7:60:00", kInvalidTimeOffset}, {"7:-5:00", kInvalidTimeOffset},
        {"x:00:00", 0}, {"-0:30:00", -1800}, {"-7:30:00", -27000}, {"+7:00:00", 25200},
        {"999999:00:00", kInvalidTimeOffset}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeOffset(c.text), c.seconds) << c.text;
    EXPECT_EQ(TimeOffsetText(-1800), "-0:30:00");
    EXPECT_EQ(TimeOffsetText(19800), "5:30:00");
    EXPECT_EQ(TimeOffsetText(0), "0:00:00");
}

std::vector<apptest::RecordedCall> geosnapCallsTo(const std::string& member)
{
    std::vector<apptest::RecordedCall> found;
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == member)
            found.push_back(call);
    return found;
}

class GeosnapWindow : public apptest::MainWindowTest {
protected:
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmGeosnap))
            forms::Unload(*frmGeosnap);
        if (forms::IsFormLoaded(mapwright::frmExifTool))
            forms::Unload(*mapwright::frmExifTool);
        mapwright::GeosnapBusy = false;
        mapwright::Layers.clear();
        MainWindowTest::TearDown();
    }
    void openWithOneFile()
    {
        mapwright::frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        form->Show();
        mapwright::LayerRecord walk;
        walk.Path = "/tracks/walk.gpx";
        walk.Name = "walk.gpx";
        if (mapwright::Layers.empty())
            mapwright::Layers.resize(1);
        mapwright::Layers[0] = walk;
        mapwright::LayerCount = 1;
        apptest::resetRecordingControl();
        mapwright::ShowGeosnap(false);
        ASSERT_TRUE(frmGeosnap->Visible());
    }
};

TEST_F(GeosnapWindow, NoFileNoWindow)
{
    start()->Show();
    mapwright::ShowGeosnap(false);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Please load a GPS file before selecting Geosnap.");
    EXPECT_FALSE(forms::IsFormLoaded(frmGeosnap));
}

TEST_F(GeosnapWindow, ExifWritingAloneSendsModeOneAndARefusedRunEndsTheBusyState)
{
    if (!mapwright::ExifToolInstalled())
        GTEST_SKIP() << mapwright::kExifToolProgram << " is not installed";
    openWithOneFile();
    EXPECT_EQ(frmGeosnap->pathlabel.Caption(), "Path: /tracks/walk.gpx");
    ASSERT_EQ(geosnapCallsTo("getLayerPicProps").size(), 1u);
    frmGeosnap->txtPicDir.Text("/photos");
    frmGeosnap->cmbTimeZone.ListIndex(1);
    EXPECT_EQ(frmGeosnap->txtOffset.Text(), "-7:00:00");
    frmGeosnap->placeWaypointsCheck.Value(forms::vbUnchecked);
    EXPECT_FALSE(frmGeosnap->removeCheck.Enabled());
    frmGeosnap->writeEXIFCheck.Value(forms::vbChecked);
    apptest::scriptAnswer("setPicProps", -1);
    frmGeosnap->cmdPlacePics.Click();
    const auto runs = geosnapCallsTo("setPicProps");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args[3], "-25200");
    EXPECT_EQ(runs[0].args[4], "1");
    EXPECT_EQ(runs[0].args[7], "1");
    EXPECT_FALSE(mapwright::GeosnapBusy);
    EXPECT_TRUE(frmGeosnap->cmdPlacePics.Enabled());
}

TEST_F(GeosnapWindow, AnOffsetItCannotReadStartsNothing)
{
    openWithOneFile();
    frmGeosnap->txtPicDir.Text("/photos");
    frmGeosnap->placeWaypointsCheck.Value(forms::vbChecked);
    frmGeosnap->writeEXIFCheck.Value(forms::vbUnchecked);
    frmGeosnap->txtOffset.Text("7:00");
    frmGeosnap->cmdPlacePics.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Invalid time offset.  Format is hh:mm:ss, and can be negative or positive.");
    EXPECT_TRUE(geosnapCallsTo("setPicProps").empty());
    frmGeosnap->cmdOK.Click();
    EXPECT_TRUE(frmGeosnap->Visible()) << "the window stays open";
}

TEST_F(GeosnapWindow, TheControlsPropsFillTheBoxes)
{
    openWithOneFile();
    std::vector<com::Variant> args{com::Variant::fromBstr(com::SysAllocString("/photos/trip")),
        com::Variant::fromBstr(com::SysAllocString("")), com::Variant::fromI4(-1800)};
    ASSERT_TRUE(apptest::raiseRecordedControlEvent(13, args));
    for (com::Variant& v : args)
        com::VariantClear(v);
    EXPECT_EQ(frmGeosnap->txtPicDir.Text(), "/photos/trip");
    EXPECT_EQ(frmGeosnap->txtGeosnapDest.Text(), "/photos/trip");
    EXPECT_EQ(frmGeosnap->txtOffset.Text(), "-0:30:00");
}

// The real engine places photos dated by the camera against a walk's times.
class GeosnapWithEngine : public GeosnapWindow {
protected:
    void SetUp() override
    {
        GeosnapWindow::SetUp();
        apptest::registerEngineControl(iniPath);
    }
    void TearDown() override
    {
        GeosnapWindow::TearDown();
        apptest::unregisterEngineControl();
    }
    static bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return false;
        if (output)
            *output = tool.readAllStandardOutput();
        return true;
    }
};

TEST_F(GeosnapWithEngine, PositionsWrittenIntoThePhotosAreReadBackByExiftool)
{
    if (!mapwright::ExifToolInstalled())
        GTEST_SKIP() << mapwright::kExifToolProgram << " is not installed (libimage-exiftool-perl)";
    // A walk north along 8.5 E from 47.25 N, one point a minute, 500 m up to 530 m.
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>walk</name><trkseg>\n";
    for (int i = 0; i <= 30; ++i)
        gpx += "<trkpt lat=\"" + std::to_string(47.25 + i * 0.0005) + "\" lon=\"8.5\"><ele>" + std::to_string(500 + i) +
            "</ele><time>2024-07-14T10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00Z</time></trkpt>\n";
    gpx += "</trkseg></trk></gpx>\n";
    const std::string track = dir.file("walk.gpx");
    testing_support::writeFile(track, gpx);
    const std::string photos = dir.file("photos");
    std::filesystem::create_directories(photos);
    testing_support::writeFile(dir.file("scene.ppm"), std::string("P6 4 4 255\n") + std::string(48, '\x80'));
    // Cameras at GMT+1: 11:10 and 11:20 local are 10:10 and 10:20 on the walk.
    for (const auto& [name, stamp] : {std::pair{"a.jpg", "2024:07:14 11:10:00"}, {"b.jpg", "2024:07:14 11:20:00"}}) {
        const QString photo = QString::fromStdString(photos + "/" + name);
        ASSERT_TRUE(run("cjpeg", {"-outfile", photo, QString::fromStdString(dir.file("scene.ppm"))}));
        ASSERT_TRUE(run(
            mapwright::kExifToolProgram, {"-q", "-overwrite_original", QString("-DateTimeOriginal=") + stamp, photo}));
    }

    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    ASSERT_EQ(
        mapwright::CallControl("addTrack",
            {com::Variant::fromBstr(com::SysAllocString(track)), com::Variant::fromI2(-1), com::Variant::fromI2(0)}),
        0);
    ASSERT_GE(mapwright::LayerCount, 1);
    mapwright::ShowGeosnap(false);
    frmGeosnap->txtPicDir.Text(photos);
    frmGeosnap->txtOffset.Text("1:00:00");
    frmGeosnap->placeWaypointsCheck.Value(forms::vbChecked);
    frmGeosnap->writeEXIFCheck.Value(forms::vbChecked);
    frmGeosnap->cmdPlacePics.Click();
    EXPECT_FALSE(mapwright::GeosnapBusy);
    EXPECT_NE(frmGeosnap->progressText.Text().find("Wrote headers for 2 of 2"), std::string::npos)
        << frmGeosnap->progressText.Text();

    for (const auto& [name, latitude] : {std::pair{"a.jpg", 47.255}, {"b.jpg", 47.26}}) {
        QByteArray read;
        ASSERT_TRUE(run(mapwright::kExifToolProgram,
            {"-n", "-s3", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", QString::fromStdString(photos + "/" + name)},
            &read));
        const QList<QByteArray> values = read.trimmed().split('\n');
        ASSERT_EQ(values.size(), 3) << read.toStdString();
        EXPECT_NEAR(values[0].trimmed().toDouble(), latitude, 1e-4) << name;
        EXPECT_NEAR(values[1].trimmed().toDouble(), 8.5, 1e-4) << name;
        EXPECT_NEAR(values[2].trimmed().toDouble(), latitude == 47.255 ? 510 : 520, 0.5) << name;
    }
}

} // namespace
