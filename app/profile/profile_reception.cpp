// The main window's side of a profile: the control's ranges and samples arrive as events while
// GetProfile runs; the last sample opens the profile window. Also the photo page's request for
// a picture of the chart, and the commands that open the profile and the shading scale.
#include "app/profile/profile_reception.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/port/huge_pages.h"
#include "platform/port/pages_made_ahead.h"

#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/profile/frmProfile.h"
#include "app/profile/frmScale.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_state.h"
#include "app/profile/profile_units.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr double kFlagsMarker = -999999;
constexpr int kNoReading = 255;
constexpr double kKmhToMetresPerSecond = 1000.0 / 3600.0;

struct ProfileRunningTotals {
    double HeartRateSum = 0, CadenceSum = 0;
    int32_t HeartRateCount = 0, CadenceCount = 0;
    double HeartRateMax = 0;
    // The last elevation the track measured: a point without one takes no part in the climb.
    std::optional<double> lastElevation;
    // The chart's timevalid as the header found it (the flags come before it): asked of the window
    // at every point it would cost more than the point's own statistics.
    bool timeValid = false;
    // The profile's ranges, each point taken in as the sample after it comes, while the records
    // are at hand; used when the samples came in order, one after another.
    ProfileRangeScan ranges;
    int32_t nextSample = 0;
    bool inOrder = true;
};
ProfileRunningTotals ProfileTotals;
// The records' fresh pages, made on another processor while the samples come.
port::PagesMadeAhead profilePages;

// The elevation range of the chart over the measured elevations; a profile without any keeps
// the value that stands for none.
void widenElevationRange(double ele)
{
    if (!MeasuredElevation(ele))
        return;
    PointsMinElevation = std::min(PointsMinElevation, ele);
    PointsMaxElevation = std::max(PointsMaxElevation, ele);
}

void closeElevationRange()
{
    if (PointsMinElevation > PointsMaxElevation)
        PointsMinElevation = PointsMaxElevation = kMissingValue;
}

// The control sends unsigned seconds in a signed 32-bit value; read past 2038 they stay positive.
int64_t secondsOf(int32_t sent) { return static_cast<int64_t>(static_cast<uint32_t>(sent)); }

void fillRunningValues(ProfilePoint& p, const ProfilePoint& q, int hr, int cad)
{
    const double dt = std::abs(static_cast<double>(p.Time - q.Time));
    const bool moving =
        !ProfileTotals.timeValid || dt == 0 || (p.Dist - q.Dist) / dt > MinSpeed * kKmhToMetresPerSecond;
    p.ClimbSoFar = q.ClimbSoFar;
    p.DescentSoFar = q.DescentSoFar;
    if (MeasuredElevation(p.Ele)) {
        const std::optional<double> from = ProfileTotals.lastElevation;
        if (moving && from && p.Ele > *from)
            p.ClimbSoFar = q.ClimbSoFar + (p.Ele - *from);
        else if (moving && from)
            p.DescentSoFar = q.DescentSoFar + (*from - p.Ele);
        ProfileTotals.lastElevation = p.Ele;
    }
    if (hr > ProfileTotals.HeartRateMax) {
        p.MaxHeartRate = hr;
        ProfileTotals.HeartRateMax = hr;
    } else {
        p.MaxHeartRate = ProfileTotals.HeartRateMax;
    }
    if (hr == kNoReading) {
        p.AvgHeartRate = q.AvgHeartRate;
    } else {
        ProfileTotals.HeartRateSum += hr;
        ProfileTotals.HeartRateCount += 1;
        p.AvgHeartRate = ProfileTotals.HeartRateSum / ProfileTotals.HeartRateCount;
    }
    if (cad == kNoReading || cad < 1) {
        p.AvgCadence = q.AvgCadence;
    } else {
        ProfileTotals.CadenceSum += cad;
        ProfileTotals.CadenceCount += 1;
        p.AvgCadence = ProfileTotals.CadenceSum / ProfileTotals.CadenceCount;
    }
    p.MovingTimeSoFar = moving ? q.MovingTimeSoFar + static_cast<double>(p.Time - q.Time) : q.MovingTimeSoFar;
}

void startProfile(const EventArgs& a)
{
    ProfileReady = false;
    const int32_t n = -a.i4(0);
    // Each record is written once, as its sample arrives: room for them all is made now, in huge
    // pages, and the records follow one another into it.
    profilePages.stop();
    ProfilePoints.clear();
    ProfileTimeTexts.clear();
    port::reserveInHugePages(ProfilePoints, static_cast<size_t>(n) + 1);
    profilePages.start(ProfilePoints.data(), ProfilePoints.capacity() * sizeof(ProfilePoint));
    ProfilePointCount = n;
    ProfileSamplesChanged();
    ProfilePoint& first = ProfilePoints.emplace_back();
    first.Ele = a.number(1);
    first.Time = secondsOf(a.i4(3));
    ProfileTimeTexts.set(0, first.Time, a.view(4));
    frmProfile->playbutton.Enabled(a.i4(3) != 0);
    frmProfile->stopbutton.Enabled(a.i4(3) != 0);
    if (!a.text(4).empty())
        frmProfile->Caption("Profile - " + a.text(4));
    PointsMinElevation = std::numeric_limits<double>::infinity();
    PointsMaxElevation = -std::numeric_limits<double>::infinity();
    widenElevationRange(first.Ele);
    ProfileTotals = {};
    ProfileTotals.timeValid = frmProfile->timevalid;
}

void showFinishedProfile(double dist)
{
    profilePages.stop();
    ProfileSamplesChanged();
    HeldChartDrawing held(*frmProfile);
    ProfileTotalDistance = dist;
    ProfileZoom = 1.0;
    frmProfile->findMinMaxProfile(ProfileTotals.inOrder ? &ProfileTotals.ranges : nullptr);
    frmProfile->ShowProfile();
    frmProfile->ShowMasterProfile();
    frmProfile->Show(forms::vbModeless, MainWindow());
    frmProfile->WindowState(forms::vbNormal);
}

// Puts the record of sample num in its place: after the records before it as the control sends
// them, written whole at once into the room kept for it, or over the one a sample sent again made.
void placeRecord(int32_t num, const ProfilePoint& record)
{
    const auto at = static_cast<size_t>(num);
    if (at < ProfilePoints.size())
        ProfilePoints[at] = record;
    else
        ProfilePoints.push_back(record);
}

// The point before sample num has the step after it now; the last sample's own has none.
void takeInRanges(int32_t num)
{
    ProfileTotals.inOrder = ProfileTotals.inOrder && num == ProfileTotals.nextSample;
    ProfileTotals.nextSample = num + 1;
    if (!ProfileTotals.inOrder)
        return;
    if (num >= 2)
        ProfileTotals.ranges.add(num - 1);
    if (num >= 1 && num == ProfilePointCount - 1)
        ProfileTotals.ranges.add(num);
}

void storePoint(const EventArgs& a)
{
    const int32_t num = a.i4(0);
    if (num >= ProfilePointCount)
        return;
    ProfileReady = true;
    // One out of order finds the records before it made, all zero.
    if (static_cast<size_t>(num) > ProfilePoints.size())
        ProfilePoints.resize(static_cast<size_t>(num));
    ProfilePoint p;
    const int hr = a.i2(5), cad = a.i2(6);
    p.Ele = a.number(1);
    p.Dist = a.number(2);
    p.Time = secondsOf(a.i4(3));
    ProfileTimeTexts.set(static_cast<size_t>(num), p.Time, a.view(4));
    p.Temperature = a.r4(8);
    p.HeartRate = hr == kNoReading ? 0 : hr;
    p.Cadence = cad;
    p.Power = a.r4(7);
    if (num == 0) {
        p.ClimbSoFar = p.DescentSoFar = p.MovingTimeSoFar = 0;
        p.AvgHeartRate = hr;
        p.MaxHeartRate = hr;
        if (MeasuredElevation(p.Ele))
            ProfileTotals.lastElevation = p.Ele;
    } else {
        fillRunningValues(p, ProfilePoints[static_cast<size_t>(num) - 1], hr, cad);
    }
    placeRecord(num, p);
    widenElevationRange(p.Ele);
    takeInRanges(num);
    if (num == ProfilePointCount - 1) {
        closeElevationRange();
        CompleteProfilePoints();
        showFinishedProfile(p.Dist);
    }
}

void storeRanges(const EventArgs& a)
{
    RangeSpeedMin = a.number(2) * kSecondsPerHour;
    RangeSpeedMax = a.number(3) * kSecondsPerHour;
    RangeElevMin = a.number(0);
    RangeElevMax = a.number(1);
    RangeGradeMin = a.number(4);
    RangeGradeMax = a.number(5);
    RangeHRMin = a.i2(6);
    RangeHRMax = a.i2(7);
    RangeCadMin = a.i2(8);
    RangeCadMax = a.i2(9);
    RangePowerMin = a.number(10);
    RangePowerMax = a.number(11);
    RangeTempMin = a.r4(12);
    RangeTempMax = a.r4(13);
    const int pairs[][3] = {{0, 0, 1}, {1, 4, 5}, {2, 2, 3}, {4, 6, 7}, {5, 8, 9}, {6, 10, 11}, {7, 12, 13}};
    for (const auto& pair : pairs) {
        RangeMinima[pair[0]] = a.number(static_cast<unsigned>(pair[1]));
        RangeMaxima[pair[0]] = a.number(static_cast<unsigned>(pair[2]));
    }
    RangePaceMin = 0;
    RangePaceMax = RangeSpeedMin > 0 ? kMinutesPerHourMetresPerKm / RangeSpeedMin : kNoPaceLimit;
    if (RangePaceMax > kSlowestPace)
        RangePaceMax = kNoPaceLimit;
}

void storeValidity(const EventArgs& a)
{
    frmProfileForm& profile = *frmProfile;
    profile.elevvalid = a.number(1) > 0;
    profile.timevalid = a.number(2) > 0;
    profile.hrvalid = a.number(3) > 0;
    profile.cadvalid = a.number(4) > 0;
    profile.powervalid = a.number(5) > 0;
    profile.tempvalid = a.number(6) > 0;
    profile.XCombo.Enabled(profile.timevalid);
}

const RoomConnection kProfileRoom{[](frmMainForm& main) {
    main.events().on(ControlEvent::returnMinMax, [](const EventArgs& a) { GPS_returnMinMax(a); });
    main.events().on(ControlEvent::ReturnProfile, [](const EventArgs& a) { GPS_ReturnProfile(a); });
    main.events().on(ControlEvent::exportProfile,
        [](const EventArgs& a) { GPS_exportProfile(a.text(0), a.i4(1), a.i4(2), a.i4(3)); });
    main.menus().wire(
        MenuId::mnuRight_Profile, [] { ShowTrackProfile(RightClickLayer, RightClickTrack, RightClickSegment); });
    main.menus().wire(MenuId::mnuScale, [] { mnuScale_Click(); });
    // The shading-scale window shows the range and the map scale.
    main.handOffs().zoomChanged.add("profile", [] { RepaintShadingScale(); });
    main.handOffs().pointerMoved.add("profile", [] { FollowMapInShadingScale(); });
    main.handOffs().shadingRangeChanged.add("profile", [] { RepaintShadingScale(); });
    main.handOffs().profileStreamEnded.set(CompleteProfilePoints);
    main.handOffs().profileChartPicture.set([](int widthPixels) {
        frmProfileForm* profile = frmProfile.loaded();
        return profile && profile->Visible() ? profile->chartPictureAbout(widthPixels) : QImage();
    });
    main.handOffs().profileTrackChosen.set([](const std::string& layer, int32_t track) {
        frmProfile->StaticRightClick_Layer = layer;
        frmProfile->StaticRightClick_track = track;
    });
}};

} // namespace

void GPS_returnMinMax(const EventArgs& a)
{
    if (a.number(0) == kFlagsMarker)
        storeValidity(a);
    else
        storeRanges(a);
}

void GPS_ReturnProfile(const EventArgs& a)
{
    if (a.i4(0) < 0)
        startProfile(a);
    else
        storePoint(a);
}

void GPS_exportProfile(const std::string& filename, int32_t width, int32_t /*height*/, int32_t /*options*/)
{
    // Only a chart on the screen holds a profile to picture; asking a window that is not loaded
    // would load an empty one.
    if (!forms::IsFormLoaded(frmProfile) || !frmProfile->Visible())
        return;
    frmProfile->Width(static_cast<float>((width + 10) * forms::Screen.TwipsPerPixelX()));
    frmProfile->Refresh();
    frmProfile->withCursorHidden([&] { frmProfile->picProfile.SavePicture(filename); });
    frmProfile->Hide();
}

void ShowTrackProfile(const std::string& layer, int32_t track, int32_t segment)
{
    // The samples asked for replace those held: until they come they are not ready, so that a
    // window loaded now neither draws the profile it showed last, unseen, nor repaints the map to
    // hide that profile's marker. When none come (the file is not loaded) the held ones stay.
    const bool wasReady = ProfileReady;
    const uint64_t samplesBefore = ProfileSamplesVersion();
    ProfileReady = false;
    frmProfile->StaticRightClick_Layer = layer;
    frmProfile->StaticRightClick_track = track;
    for (int i = 0; i < LayerCount; ++i)
        if (Layers[static_cast<size_t>(i)].Path == layer)
            frmProfile->Caption("Profile - " + Layers[static_cast<size_t>(i)].Name);
    CallControl("GetProfile", {TextArg(layer), I4Arg(track), I4Arg(segment)});
    if (ProfileSamplesVersion() == samplesBefore)
        ProfileReady = wasReady;
    CompleteProfilePoints();
}

} // namespace mapwright
