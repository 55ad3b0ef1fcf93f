#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/garmin_live.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/magellan.h"
#include "terrakit/formats/nmea_sentence.h"

namespace terrakit {
namespace {

constexpr int kNmeaMostFailures = 5;
// From this many unreadable sentences in a row, before any fix, the unit's output is restarted.
constexpr int kNmeaRestartAfter = 4;
// Sentences past this count are no longer logged.
constexpr int kNmeaLoggedSentences = 1000;
// A coordinate this close to 0 (degrees, or ddmm.mmm as sent) is a unit without a fix.
constexpr double kNmeaNullCoordinate = 0.000005;
// The field of GGA and RMC that holds the fix's time of day.
constexpr size_t kNmeaTimeField = 1;
// The field of the latitude in a GGA and in an RMC.
constexpr size_t kGgaLatField = 2, kRmcLatField = 3;
// An RMC's speed over ground (knots) and course over ground (degrees clockwise from true north).
constexpr size_t kRmcSpeedField = 7, kRmcCourseField = 8;
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

std::atomic<int> nmeaFailurePauseMs{1000};

// Sleeps in short steps so that a user stop is not kept waiting.
void nmeaPause(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!jobFlags.gpsAbort && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(20),
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())));
}

double nmeaField(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() ? nmeaNumber(f[i]).value_or(0.0) : 0.0;
}

char nmeaLetter(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() && !f[i].empty() ? f[i].front() : '\0';
}

void setLiveSatellites(int16_t count)
{
    EngineGuard live(liveTrackLock);
    liveState.liveNumSats = count;
}

// The fix's velocity east and north from an RMC's speed and course over ground: the speed and
// direction the host shows. NMEA gives no climb rate.
void takeRmcVelocity(const std::vector<std::string_view>& f)
{
    const double speed = nmeaField(f, kRmcSpeedField) * kMetresPerSecondPerKnot;
    const double course = nmeaField(f, kRmcCourseField) * std::numbers::pi / 180.0;
    EngineGuard live(liveTrackLock);
    liveState.liveFix.ve = static_cast<float>(speed * std::sin(course));
    liveState.liveFix.vn = static_cast<float>(speed * std::cos(course));
    liveState.liveFix.vu = 0;
}

// The position fields of a GGA (latField 2) or an RMC (latField 3); false when the sentence holds
// no usable position.
bool nmeaLivePosition(const std::vector<std::string_view>& f, size_t latField, bool logIt, double& lat, double& lon)
{
    const double rawLat = nmeaField(f, latField), rawLon = nmeaField(f, latField + 2);
    if (rawLat <= kNmeaNullCoordinate || rawLon <= kNmeaNullCoordinate)
        return false;
    lat = nmeaDegrees(rawLat);
    lon = nmeaDegrees(rawLon);
    if (nmeaLetter(f, latField + 1) == 'S')
        lat = -lat;
    if (nmeaLetter(f, latField + 3) == 'W')
        lon = -lon;
    if (logIt)
        logPrintf("lat = %f,lon = %f\n", lat, lon);
    return std::fabs(lat) > kNmeaNullCoordinate && std::fabs(lon) > kNmeaNullCoordinate && std::fabs(lat) <= 90 &&
        std::fabs(lon) <= 180;
}

void takeNmeaFix(double lat, double lon, bool record)
{
    bool follow = false;
    {
        EngineGuard live(liveTrackLock);
        TrackPoint& position = liveState.livePosition;
        position.lat = lat;
        position.lon = lon;
        position.time =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        follow = takeLivePosition(record);
    }
    requestRepaint(follow ? 1 : 0);
}

} // namespace

void setNmeaLivePauses(int afterFailureMs, int /*afterFixMs*/) { nmeaFailurePauseMs = afterFailureMs; }

int NmeaLivePosition(int port, int baudRate, bool record)
{
    logPrintf("Initializing COM%d\n", port);
    if (MagellanOpenPort(port, baudRate) < 0) {
        logPrintf("Could not initialize port!!\n");
        gpsJob.gpsTransferActive = false;
        MagellanClosePort();
        setXferStatus(kXferNoLink);
        return -1;
    }
    int sentences = 0, failures = 0;
    std::string lastFixTime; // the time of day the last fix was taken for, as the unit wrote it
    while (!jobFlags.gpsAbort) {
        const bool logIt = ++sentences <= kNmeaLoggedSentences;
        std::string sentence;
        bool checksumOk = false;
        if (MagellanReadSentence(sentence, false, &checksumOk) < 0) {
            if (jobFlags.gpsAbort)
                break;
            nmeaPause(nmeaFailurePauseMs);
            ++failures;
            if (failures >= kNmeaRestartAfter && !gpsJob.livePositionActive) {
                MagellanSendSentence("$PMGNCMD,NMEAOFF", false);
                MagellanSendSentence("$PMGNCMD,NMEAON", false);
            }
            logPrintf("Error reading string from unit\n");
            if (failures >= kNmeaMostFailures) {
                gpsJob.gpsTransferActive = false;
                MagellanClosePort();
                setXferStatus(kXferNoReply);
                return -1;
            }
            continue;
        }
        failures = 0;
        // A sentence damaged on the line could put the position anywhere: it is not used.
        if (!checksumOk) {
            if (logIt)
                logPrintf("invalid checksum on %s\n", sentence.c_str());
            continue;
        }
        if (logIt)
            logPrintf("NMEA: %s\n", sentence.c_str());

        const std::vector<std::string_view> f = nmeaFields(sentence);
        size_t latField = 0;
        if (nmeaHasType(f[0], "GGA")) {
            {
                EngineGuard live(liveTrackLock);
                liveState.liveNumSats = static_cast<int16_t>(nmeaField(f, 7));
                liveState.liveFix.alt = static_cast<float>(nmeaAltitudeMetres(nmeaField(f, 9), nmeaLetter(f, 10)));
            }
            if (nmeaField(f, 6) == 0) {
                setLiveSatellites(0);
                continue;
            }
            latField = kGgaLatField;
        } else if (nmeaHasType(f[0], "RMC")) {
            if (nmeaLetter(f, 2) != 'A') {
                setLiveSatellites(0);
                continue;
            }
            takeRmcVelocity(f);
            latField = kRmcLatField;
        } else {
            continue;
        }
        double lat = 0, lon = 0;
        if (!nmeaLivePosition(f, latField, logIt, lat, lon))
            continue;
        // A unit sends its fix of one second in several sentences (RMC and GGA): they complete
        // one fix, recorded once.
        const std::string_view fixTime = kNmeaTimeField < f.size() ? f[kNmeaTimeField] : std::string_view();
        const bool sameFix = !fixTime.empty() && fixTime == lastFixTime;
        lastFixTime = fixTime;
        takeNmeaFix(lat, lon, record && !sameFix);
        // A unit that sends the RMC first brings the fix's altitude only with its GGA.
        if (record && sameFix && latField == kGgaLatField) {
            EngineGuard live(liveTrackLock);
            setLastLiveFixElevation(liveState.liveFix.alt);
        }
    }
    gpsJob.livePositionActive = false;
    MagellanClosePort();
    return 0;
}

} // namespace terrakit
