#pragma once
// The engine's transfers beside GPSBabel's, with the project's fake units between them: what a
// fake Garmin unit holds and serves, GPSBabel run against a unit or a file, and the GPX GPSBabel
// wrote read back. The fixtures GPSBabel made are in tests/terrakit/devices/data/gpsbabel/.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/model/records.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"

extern char** environ;

namespace terrakit::testing {

using Bytes = std::vector<uint8_t>;

inline std::string peerFixture(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/devices/data/gpsbabel/" + name);
}

// ---- What a fake unit holds ----------------------------------------------------------------

struct UnitRecord {
    uint8_t id;
    Bytes data;
};

struct UnitContents {
    std::string name;                   // of the fixture
    std::vector<std::string> gpsbabel;  // GPSBabel's options before "-i garmin"
    std::vector<std::string> protocols; // the unit's protocol array
    uint16_t command;                   // the transfer the host asks for
    std::vector<UnitRecord> records;
};

// The unit's start-up exchange, then the transfer the host asks for: its count, its records and
// the closing packet. The unit has no extended product data, which GPSBabel does not take.
inline void answerStartUp(FakeGarminReceiver& unit, const std::vector<std::string>& protocols)
{
    // Every unit names its physical, link and command protocols first.
    std::vector<std::string> array = {"P000", "L001", "A010"};
    array.insert(array.end(), protocols.begin(), protocols.end());
    unit.answerProductQuery("Peer Unit", array, false);
}

inline void serve(FakeGarminReceiver& unit, const UnitContents& contents)
{
    answerStartUp(unit, contents.protocols);
    unit.expect(10);
    const size_t count = contents.records.size();
    unit.send(27, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    for (const UnitRecord& r : contents.records)
        unit.send(r.id, r.data);
    unit.send(12, {static_cast<uint8_t>(contents.command), static_cast<uint8_t>(contents.command >> 8)});
}

// ---- GPSBabel's output, read back ---------------------------------------------------------

struct PeerPoint {
    double lat = 0, lon = 0;
    bool hasEle = false;
    double ele = 0;
    int64_t time = kNoTime;
    std::string name, comment;
    bool segmentStart = false;
};
struct PeerTrack {
    std::string name;
    std::vector<PeerPoint> points;
};

inline std::string tagText(const std::string& block, const std::string& tag, bool& found)
{
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t at = block.find(open);
    found = at != std::string::npos;
    if (!found)
        return {};
    const size_t from = at + open.size();
    return block.substr(from, block.find(close, from) - from);
}

inline double attribute(const std::string& block, const std::string& name)
{
    const size_t at = block.find(name + "=\"");
    return std::strtod(block.c_str() + at + name.size() + 2, nullptr);
}

inline int64_t isoSeconds(const std::string& text)
{
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    return timegm(&tm);
}

// The point in a <wpt>, <trkpt> or <rtept> element (its inner text, attributes included).
inline PeerPoint peerPoint(const std::string& element)
{
    PeerPoint p;
    p.lat = attribute(element, "lat");
    p.lon = attribute(element, "lon");
    bool found = false;
    const std::string ele = tagText(element, "ele", found);
    p.hasEle = found;
    p.ele = found ? std::strtod(ele.c_str(), nullptr) : 0;
    const std::string time = tagText(element, "time", found);
    p.time = found ? isoSeconds(time) : kNoTime;
    p.name = tagText(element, "name", found);
    p.comment = tagText(element, "cmt", found);
    return p;
}

// The elements named tag in text, each from its start tag to its end tag.
inline std::vector<std::string> elements(const std::string& text, const std::string& tag)
{
    std::vector<std::string> found;
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const char after = text[at + open.size()];
        if (after != ' ' && after != '>')
            continue;
        const size_t end = text.find(close, at);
        found.push_back(text.substr(at, end - at));
    }
    return found;
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<PeerPoint> peerWaypoints(const std::string& path)
{
    std::vector<PeerPoint> points;
    for (const std::string& w : elements(fileText(path), "wpt"))
        points.push_back(peerPoint(w));
    return points;
}

inline std::vector<PeerTrack> peerTracks(
    const std::string& path, const std::string& trackTag, const std::string& pointTag)
{
    std::vector<PeerTrack> tracks;
    for (const std::string& t : elements(fileText(path), trackTag)) {
        PeerTrack track;
        bool found = false;
        track.name = tagText(t.substr(0, t.find("<" + pointTag)), "name", found);
        for (const std::string& segment : trackTag == "trk" ? elements(t, "trkseg") : std::vector<std::string>{t}) {
            bool first = true;
            for (const std::string& point : elements(segment, pointTag)) {
                track.points.push_back(peerPoint(point));
                track.points.back().segmentStart = first;
                first = false;
            }
        }
        tracks.push_back(track);
    }
    return tracks;
}

// ---- GPSBabel and the cases ---------------------------------------------------------------

inline bool runGpsBabel(std::vector<std::string> args)
{
    args.insert(args.begin(), "gpsbabel");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gpsbabel", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each case talks to its own fake units on pseudo-terminals that port 1 is mapped to.
class GarminPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        savedPaths_ = serial::serialPortPaths();
        setGarminSerialTimeouts(patientTimeouts());
        setHostServices(&host);
    }
    void TearDown() override
    {
        setHostServices(nullptr);
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
    }
    ScriptedHost host;

private:
    std::vector<std::string> savedPaths_;
};

} // namespace terrakit::testing
