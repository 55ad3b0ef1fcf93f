// What the transfer window sends to a receiver comes back as it was sent: a file's waypoints and
// route uploaded through the window to a fake Garmin or Magellan unit (the bytes it received
// read one by one), served back by the unit, downloaded through the window into a new file and
// read as GPX by an XML reader.
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/numbers.h"

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"
#include "tests/terrakit/devices/unit_text_marks.h"

#include "app/gps/frmGPSDialog.h"
#include "app/gps/gps_choices.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace apptest::gps::receiver_round_trip_test {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;
using terrakit::testing::FakeMagellanUnit;
using terrakit::testing::GarminWireFrame;
using terrakit::testing::recordText;

constexpr uint8_t kRouteHeader = 29, kRoutePoint = 30;
// How near a position comes back: within a thousandth of a minute (1.7e-5 degrees), the step
// of the Magellan sentences, and of a GPX file's six decimals.
constexpr double kDegreesKept = 1e-5;
// Where a newer unit's waypoint record (D108) holds its name, then its comment.
constexpr size_t kD108Texts = 48;

// A waypoint of the file: its texts as the file has them, as the unit keeps them (windows-1252
// bytes) and as they come back.
struct Mark {
    std::string name, comment;
    double lat, lon;
    std::string unitName, unitComment;
    std::string nameBack, commentBack;
};

// Texts the code page holds, among them pairs of bytes that also form UTF-8 sequences (c9 bb,
// d6 b7, c3 a9); two places called "Spring"; letters written decomposed (e and U+0301, u and
// U+0308); two names that become one in the code page.
const std::vector<Mark> kMarks = {
    {"«ÉTÉ»", "ÄÖ·Ü", 52.0, 20.0, "\xAB\xC9T\xC9\xBB", "\xC4\xD6\xB7\xDC", "«ÉTÉ»", "ÄÖ·Ü"},
    {"Ã©", "€ Bar", 51.0, 19.0, "\xC3\xA9", "\x80 Bar", "Ã©", "€ Bar"},
    {"Spring", "upper spring", 51.5, 19.5, "Spring", "upper spring", "Spring", "upper spring"},
    {"Spring", "lower spring", 51.4, 19.6, "Spring 2", "lower spring", "Spring 2", "lower spring"},
    {"Cafe\xCC\x81 Zu\xCC\x88rich", "Cre\xCC\x80me bru\xCC\x82le\xCC\x81", 52.2, 21.0, "Caf\xE9 Z\xFCrich",
        "Cr\xE8me br\xFBl\xE9", "Café Zürich", "Crème brûlé"},
    {"Łódź", "Stare Miasto", 51.76, 19.45,
        "?\xF3"
        "d?",
        "Stare Miasto", "?ód?", "Stare Miasto"},
    {"Żódź", "", 51.77, 19.46,
        "?\xF3"
        "d? 2",
        "", "?ód? 2", ""},
};
// The route of the file's track, by the marks it passes (one twice), and a point on none.
const std::vector<size_t> kRouteMarks = {6, 5, 2, 6};
constexpr double kOffRouteLat = 51.9, kOffRouteLon = 19.9;
constexpr const char* kTrackName = "Out/back";

std::string xmlEscaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

std::string gpxPoint(const char* tag, double lat, double lon, const std::string& inside = {})
{
    return port::cformat("<%s lat=\"%.6f\" lon=\"%.6f\">", tag, lat, lon) + inside + "</" + tag + ">\n";
}

// The file the user loads: the marks and one track along the route.
std::string markedFile()
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const Mark& m : kMarks)
        gpx += gpxPoint(
            "wpt", m.lat, m.lon, "<name>" + xmlEscaped(m.name) + "</name><cmt>" + xmlEscaped(m.comment) + "</cmt>");
    gpx += "<trk><name>" + xmlEscaped(kTrackName) + "</name><trkseg>\n";
    for (size_t mark : kRouteMarks)
        gpx += gpxPoint("trkpt", kMarks[mark].lat, kMarks[mark].lon);
    gpx += gpxPoint("trkpt", kOffRouteLat, kOffRouteLon);
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

// The name and comment of a D108 waypoint record.
std::pair<std::string, std::string> recordTexts(const Bytes& record)
{
    size_t at = kD108Texts;
    std::string name = recordText(record, at);
    return {name, recordText(record, at)};
}

// Degrees as a Magellan sentence writes them, ddmm.mmm: whole degrees, then the minutes to a
// thousandth (every mark lies on a whole thousandth of a minute).
std::string ddmm(double degrees)
{
    constexpr double kMinutesPerDegree = 60;
    const double whole = std::floor(degrees);
    return port::cformat("%.3f", whole * 100 + std::round((degrees - whole) * kMinutesPerDegree * 1000) / 1000);
}

std::vector<std::string> sentenceFields(const std::string& sentence)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma = sentence.find(','); comma != std::string::npos; comma = sentence.find(',', start)) {
        fields.push_back(sentence.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(sentence.substr(start));
    return fields;
}

class ReceiverRoundTrip : public GpsOnTheEngine {
protected:
    // The engine started, the marked file loaded.
    void SetUp() override
    {
        GpsOnTheEngine::SetUp();
        startEngine();
        file = dir.file("marks.gpx");
        testing_support::writeFile(file, markedFile());
        ASSERT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(file), mapwright::I2Arg(0), mapwright::I2Arg(0)}),
            0);
        ASSERT_TRUE(loaded(file));
        mapwright::GPSPort = 1;
    }
    // The transfer window on the receiver kind the user chooses and the option the user clicks, the
    // loaded file chosen for an upload.
    void transfer(int receiver, forms::OptionButton& option, forms::OptionButton* target = nullptr)
    {
        mapwright::GPSxfer_Click();
        GPSDialog->GPSCombo.ListIndex(receiver);
        QTest::mouseClick(option.widget(), Qt::LeftButton);
        ASSERT_TRUE(option.Value());
        if (target)
            QTest::mouseClick(target->widget(), Qt::LeftButton);
        begin();
    }
    // A waypoint download through the window into a new file, read back as GPX.
    std::vector<apptest::SavedMark> downloadIntoNewFile(int receiver, const std::string& name)
    {
        const std::string saved = dir.file(name);
        dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
        transfer(receiver, GPSDialog->WayPointOpt);
        EXPECT_TRUE(loaded(saved)) << "saved and loaded as a new file";
        return apptest::readSavedGpx(saved).marks;
    }
    // A Garmin unit that names the given protocols and takes whatever it is sent.
    std::vector<GarminWireFrame> garminUpload(
        const std::vector<std::string>& protocols, forms::OptionButton& option, forms::OptionButton* target = nullptr)
    {
        FakeGarminReceiver unit;
        unit.answerProductQuery("Test Unit", protocols);
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        transfer(mapwright::kGarminSerial, option, target);
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        return unit.received;
    }

    // A unit holding what was uploaded gives it back to a download into a new file: every mark
    // as the file had it, its texts as the code page holds them.
    template <class Unit>
    void expectMarksGivenBack(Unit& unit, int receiver)
    {
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        const std::vector<apptest::SavedMark> back = downloadIntoNewFile(receiver, "back.gpx");
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        ASSERT_EQ(back.size(), kMarks.size()) << "no waypoint lost to another's name";
        for (size_t i = 0; i < kMarks.size(); ++i) {
            SCOPED_TRACE(kMarks[i].nameBack);
            EXPECT_EQ(back[i].name, kMarks[i].nameBack);
            EXPECT_EQ(back[i].comment, kMarks[i].commentBack);
            EXPECT_NEAR(back[i].lat, kMarks[i].lat, kDegreesKept);
            EXPECT_NEAR(back[i].lon, kMarks[i].lon, kDegreesKept);
        }
    }

    std::string file;
};

TEST_F(ReceiverRoundTrip, AGarminUnitGetsEveryWaypointUnderANameOfItsOwnAndGivesItBackAsSent)
{
    const std::vector<GarminWireFrame> frames = garminUpload({"A100", "D108"}, GPSDialog->UWayPointOpt);
    std::vector<GarminWireFrame> records;
    for (const GarminWireFrame& f : frames)
        if (f.id == kWaypointRecord)
            records.push_back(f);
    ASSERT_EQ(records.size(), kMarks.size());
    for (size_t i = 0; i < kMarks.size(); ++i) {
        SCOPED_TRACE(kMarks[i].nameBack);
        EXPECT_EQ(recordTexts(records[i].data), std::make_pair(kMarks[i].unitName, kMarks[i].unitComment));
    }

    // The unit gives back what it holds.
    FakeGarminReceiver unit;
    unit.answerProductQuery("Test Unit", {"A100", "D108"});
    unit.expect(kCommand).send(kRecords, {static_cast<uint8_t>(records.size()), 0});
    for (const GarminWireFrame& r : records)
        unit.send(kWaypointRecord, r.data);
    unit.send(kTransferDone, {7, 0});
    expectMarksGivenBack(unit, mapwright::kGarminSerial);
}

// A route names the waypoints it passes as the waypoint upload of the same file does, one name
// however often it passes one; the track's own name keeps its '/' part.
TEST_F(ReceiverRoundTrip, ARouteNamesItsWaypointsAsTheWaypointUploadDoes)
{
    const std::vector<std::string> protocols = {"A100", "D108", "A201", "D202", "D108", "D210"};
    std::vector<std::string> waypointNames;
    for (const GarminWireFrame& f : garminUpload(protocols, GPSDialog->UWayPointOpt))
        if (f.id == kWaypointRecord)
            waypointNames.push_back(recordTexts(f.data).first);
    ASSERT_EQ(waypointNames.size(), kMarks.size());

    std::vector<std::string> headers, points;
    for (const GarminWireFrame& f : garminUpload(protocols, GPSDialog->UTrackOpt, &GPSDialog->routeOpt)) {
        if (f.id == kRouteHeader) {
            size_t at = 0;
            headers.push_back(recordText(f.data, at));
        } else if (f.id == kRoutePoint) {
            points.push_back(recordTexts(f.data).first);
        }
    }
    EXPECT_EQ(headers, std::vector<std::string>{"Out back"});
    std::vector<std::string> expected;
    for (size_t mark : kRouteMarks)
        expected.push_back(waypointNames[mark]);
    expected.push_back("marks.gpx 5");
    EXPECT_EQ(points, expected);
}

TEST_F(ReceiverRoundTrip, AMagellanUnitGetsTheCodePageAndWholeMinutesAndGivesItBackAsSent)
{
    mapwright::GPSBaud = mapwright::kBaud9600;
    FakeMagellanUnit unit;
    unit.start();
    serial::setSerialPortPaths({unit.path()});
    transfer(mapwright::kMagellan, GPSDialog->UWayPointOpt);
    unit.finish();
    EXPECT_EQ(unit.error(), "");
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    const std::vector<std::string> uploaded = unit.uploaded();
    ASSERT_EQ(uploaded.size(), kMarks.size());
    for (size_t i = 0; i < kMarks.size(); ++i) {
        SCOPED_TRACE(kMarks[i].nameBack);
        const std::vector<std::string> f = sentenceFields(uploaded[i]);
        ASSERT_GE(f.size(), 9u) << uploaded[i];
        EXPECT_EQ(f[7], kMarks[i].unitName);
        EXPECT_EQ(f[8], kMarks[i].unitComment);
        EXPECT_EQ(f[1], ddmm(kMarks[i].lat));
        EXPECT_EQ(f[3], ddmm(kMarks[i].lon));
    }

    FakeMagellanUnit holding;
    holding.waypoints = uploaded;
    expectMarksGivenBack(holding, mapwright::kMagellan);
}

} // namespace apptest::gps::receiver_round_trip_test
