// The profile window's overview strip with its window bars, the cursor cross that follows the
// mouse and its marker on the map, zooming and scrolling the chart.
#include <QImage>
#include <cmath>
#include <vector>

#include "app/profile/frmProfile.h"
#include "app/profile/profile_chart.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_marker.h"
#include "app/profile/profile_state.h"
#include "app/profile/profile_units.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr uint32_t kStripColumnColor = 0x00606060;
constexpr uint32_t kBarColor = 0x00FF00FF;
constexpr double kZoomLimit = 500000;
constexpr int kBarGrip = 3; // pixels either side of a bar that grab it

// The top row of each strip column from column 1 on (the mean of the line's elevations at the
// points the column passes), none past the last point; kept while the samples and the strip's
// size stay, as only its bars move between drawings.
struct StripWalk {
    uint64_t samples = 0;
    int32_t count = -1;
    int MW = -1, MH = -1;
    double T = 0, low = 0, high = 0;
    std::vector<int> tops;
};

const std::vector<int>& stripTops(int MW, int MH)
{
    static StripWalk kept;
    const double T = ProfileTotalDistance;
    const int32_t n = ProfilePointCount;
    if (kept.samples == ProfileSamplesVersion() && kept.count == n && kept.MW == MW && kept.MH == MH && kept.T == T &&
        kept.low == PointsMinElevation && kept.high == PointsMaxElevation)
        return kept.tops;
    kept = {ProfileSamplesVersion(), n, MW, MH, T, PointsMinElevation, PointsMaxElevation, {}};
    const double mx = T / MW;
    double my = (PointsMaxElevation - PointsMinElevation) / MH;
    if (my == 0)
        my = 1;
    double rem = 0;
    int32_t idx = 0;
    for (int c = 1; c <= MW; ++c) {
        rem += mx;
        int count = 1;
        double sum = LineElevation(idx);
        while (rem > 0 && idx < n) {
            if (idx == n - 1) {
                idx = n;
            } else {
                rem -= ProfilePoints[static_cast<size_t>(idx) + 1].Dist - ProfilePoints[static_cast<size_t>(idx)].Dist;
                ++idx;
                ++count;
                sum += LineElevation(idx);
            }
        }
        if (idx >= n)
            break;
        kept.tops.push_back(std::max(0, RoundPixel(MH - (sum / count - PointsMinElevation) / my)));
    }
    return kept.tops;
}

// The strip's columns in grey, row by row through the image's own memory (asking the image for
// each pixel's row checks its sharing every time).
void drawStripColumns(QImage& image, int MW, int MH)
{
    image.fill(PixelOf(kProfileBackColor));
    const uint32_t grey = PixelOf(kStripColumnColor);
    const std::vector<int>& tops = stripTops(MW, MH);
    const int columns = std::min(static_cast<int>(tops.size()) + 1, image.width());
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    for (int row = 0; row < std::min(MH, image.height()); ++row) {
        auto* line = reinterpret_cast<uint32_t*>(bits + row * rowBytes);
        for (int c = 1; c < columns; ++c)
            if (row >= tops[static_cast<size_t>(c) - 1])
                line[c] = grey;
    }
}

} // namespace

void frmProfileForm::ShowMasterProfile()
{
    if (drawingHolds_ > 0) {
        stripWanted_ = true;
        return;
    }
    // Until the samples asked for have come, those held are the last profile's (or only the first
    // of the new one's): the strip is drawn when they are all in.
    if (ProfilePointCount == 0 || !ProfileReady)
        return;
    const double T = ProfilePoints[static_cast<size_t>(ProfilePointCount) - 1].Dist;
    ProfileTotalDistance = T;
    if (T == 0)
        return;
    const int inner = masterInnerWidth();
    if (MasterWindowLeft == -1) {
        MasterWindowStart = 0;
        MasterWindowEnd = T;
        MasterWindowLeft = RoundPixel(0 / T * (inner - 2) + 1);
        MasterWindowRight = RoundPixel(T / T * (inner - 2) + 1);
    }
    const int MW = std::max(1, inner);
    const int MH = std::max(1, RoundPixel(picMasterProfile.ScaleHeight()));
    QImage image(MW, MH, QImage::Format_RGB32);
    drawStripColumns(image, MW, MH);
    ++StripDrawings;
    picMasterProfile.DrawMode(forms::vbCopyPen);
    picMasterProfile.Picture(image);
    picMasterProfile.DrawMode(forms::vbXorPen);
    for (int column : {MasterWindowLeft, MasterWindowRight})
        for (int dx = -1; dx <= 1; ++dx)
            picMasterProfile.Line(static_cast<float>(column + dx), 0, static_cast<float>(column + dx),
                picMasterProfile.ScaleHeight(), kBarColor);
}

double frmProfileForm::drawProfileLines(double dist)
{
    const int W = plotWidth(), H = plotHeight();
    const int32_t n = ProfilePointCount;
    if (n <= 0)
        return 0;
    auto X = [&](int32_t i) { return ChartX(i, ProfileXAxis); };
    int32_t lo = 0, hi = n, cur = n - 1;
    // A value at or past the last point is the last point's, whatever points before it share its
    // x (a ride that ends standing still reaches its final distance before its last point).
    bool found = dist >= X(n - 1);
    while (!found && lo <= hi) {
        const int32_t mid = static_cast<int32_t>(std::nearbyint((lo + hi) / 2.0));
        if (mid >= n)
            break;
        const double next = mid + 1 < n ? X(mid + 1) : dist + 1;
        if (next >= dist && X(mid) <= dist) {
            found = true;
            cur = mid;
        }
        if (X(mid) >= dist)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    double r = cur;
    if (cur < n - 1 && X(cur + 1) != X(cur))
        r = cur + (dist - X(cur)) / (X(cur + 1) - X(cur));
    if (ProfileXScale <= 0)
        return r;
    const int px = RoundPixel((dist - ProfileOffset) / ProfileXScale);
    if (px > W)
        return r;
    // The statistics show the point at or after the value: the bracket's own first point when the
    // value stands exactly on it, else the next.
    const int32_t k = X(cur) == dist ? cur : std::min(cur + 1, n - 1);
    writeStatistics(k, px);
    int32_t at = k;
    const double hr = getHeightRatio(at, ProfileYAxis, *this);
    picProfile.DrawMode(forms::vbInvert);
    picProfile.Line(static_cast<float>(px), static_cast<float>(H), static_cast<float>(px), 0);
    picProfile.Line(static_cast<float>(W), static_cast<float>(H * hr), 0, static_cast<float>(H * hr));
    picProfile.DrawMode(forms::vbCopyPen);
    return r;
}

void frmProfileForm::writeStatistics(int32_t k, int px)
{
    const ProfilePoint& p = ProfilePoints[static_cast<size_t>(k)];
    const ProfilePoint& first = ProfilePoints[0];
    const double cursorX = px * ProfileXScale + ProfileOffset;
    const bool hasTime = p.Time != 0;
    const double speed = computeSpeed(k);
    distlabel.Caption(FormatDistance(ProfileXAxis == kAxisTime ? p.Dist : cursorX));
    elevlabel.Caption(FormatElevation(p.Ele));
    movelabel.Caption(hasTime ? FormatDuration(p.MovingTimeSoFar) : kNoTimeData);
    stoplabel.Caption(
        hasTime ? FormatDuration(static_cast<double>(p.Time - first.Time) - p.MovingTimeSoFar) : kNoTimeData);
    timelabel.Text(hasTime ? ProfileTimeText(static_cast<size_t>(k)) : kNoTimeData);
    speedlabel.Caption(hasTime ? FormatSpeed(speed, UsePace) : kNoTimeData);
    pacelabel.Caption(hasTime ? FormatSpeed(speed, true) : kNoTimeData);
    std::string elapsed = kNoTimeData;
    if (hasTime) {
        if (PlaybackActive)
            elapsed = FormatDuration(PlaybackTime - static_cast<double>(first.Time));
        else if (p.Time < first.Time)
            elapsed = "Time before start of track";
        else if (ProfileXAxis == kAxisTime)
            elapsed = FormatDuration(cursorX);
        else
            elapsed = FormatDuration(static_cast<double>(p.Time - first.Time));
    }
    etimelabel.Caption(elapsed);
    // A track without elevations has no climb, descent or grade to show, where a level one has 0;
    // nor has a point before its first or after its last elevation a grade.
    climblabel.Caption(elevvalid ? FormatElevation(p.ClimbSoFar) : kNoData);
    deslabel.Caption(elevvalid ? FormatElevation(p.DescentSoFar) : kNoData);
    gradelabel.Caption(elevvalid && MeasuredElevation(p.Ele) ? FormatPercent(computeGrade(k)) : kNoData);
    // A point without a reading holds 0, never a heart rate anyone had.
    hrlabel.Caption(p.HeartRate == 0 ? std::string(kNoData) : FormatHeartRate(p.HeartRate));
    avhrlabel.Caption(FormatHeartRate(p.AvgHeartRate));
    maxhrlabel.Caption(FormatHeartRate(p.MaxHeartRate));
    powerlabel.Caption(FormatPower(p.Power));
    cadlabel.Caption(FormatCadence(p.Cadence));
    avcalabel.Caption(FormatTemperature(p.Temperature));
}

void frmProfileForm::clearProfileCursor()
{
    if (PlaybackActive || ProfilePointCount <= 0)
        return;
    if (ProfileCursor != -1)
        drawProfileLines(ProfileCursor);
    ProfileCursor = -1;
    const double end = ChartX(ProfilePointCount - 1, ProfileXAxis);
    drawProfileLines(end);
    drawProfileLines(end);
    forms::IgnoreErrors([] { HideProfileMarker(); });
}

void frmProfileForm::withCursorHidden(const std::function<void()>& save)
{
    // The cross is inverted over the chart: drawing it again takes it away.
    const bool crossed = ProfileCursor != -1 && ProfilePointCount > 0;
    if (crossed)
        drawProfileLines(ProfileCursor);
    save();
    if (crossed)
        drawProfileLines(ProfileCursor);
}

void frmProfileForm::picProfile_MouseMove(int, int, float X, float)
{
    if (PlaybackActive || ProfilePointCount <= 0)
        return;
    if (ProfileCursor != -1)
        drawProfileLines(ProfileCursor);
    ProfileCursor = X * ProfileXScale + ProfileOffset;
    const double r = drawProfileLines(ProfileCursor);
    // The control places its marker by metres along the track.
    ShowProfileMarker(StaticRightClick_Layer, StaticRightClick_track, MetresAtPointIndex(r));
    Refresh();
}

void frmProfileForm::picProfile_MouseUp(int Button, int, float X, float)
{
    const double W = plotWidth();
    if (Button == forms::vbLeftButton) {
        if (ProfileZoom < kZoomLimit) {
            ProfileZoom = 2 * ProfileZoom;
            ProfileOffset = ProfileOffset + X * ProfileXScale - W * ProfileXScale / 4;
        }
    } else {
        ProfileZoom = std::max(1.0, ProfileZoom / 2);
        ProfileOffset = ProfileOffset - W * ProfileXScale / 2;
    }
    ShowProfile();
    syncMasterWindow();
}

void frmProfileForm::PScroll_Change()
{
    if (settingScroll_)
        return;
    if (ProfileZoom != 1.0) {
        ProfileOffset = (ProfileTotalDistance - plotWidth() * ProfileXScale) * PScroll.Value() / PScroll.Max();
    } else if (PScroll.Value() != 0) {
        settingScroll_ = true;
        PScroll.Value(0);
        settingScroll_ = false;
    }
    ShowProfile();
    syncMasterWindow();
}

void frmProfileForm::moveMasterBar(int oldX, int newX)
{
    picMasterProfile.DrawMode(forms::vbXorPen);
    for (int column : {oldX, newX})
        for (int dx = -1; dx <= 1; ++dx)
            picMasterProfile.Line(static_cast<float>(column + dx), 0, static_cast<float>(column + dx),
                picMasterProfile.ScaleHeight(), kBarColor);
}

void frmProfileForm::picMasterProfile_MouseDown(int, int, float X, float)
{
    if (MasterWindowLeft == -1)
        return;
    if (MasterWindowLeft - kBarGrip < X && X < MasterWindowLeft + kBarGrip)
        MasterDragLeft = true;
    if (MasterWindowRight - kBarGrip < X && X < MasterWindowRight + kBarGrip)
        MasterDragRight = true;
}

void frmProfileForm::picMasterProfile_MouseMove(int, int, float X, float)
{
    const bool nearBar = (MasterWindowLeft - kBarGrip < X && X < MasterWindowLeft + kBarGrip) ||
        (MasterWindowRight - kBarGrip < X && X < MasterWindowRight + kBarGrip);
    if (nearBar) {
        picMasterProfile.MousePointer(forms::vbSizeWE);
    } else if (MasterDragLeft) {
        const int c = RoundPixel(std::max(1.0f, X));
        if (c >= MasterWindowRight)
            return;
        moveMasterBar(MasterWindowLeft, c);
        MasterWindowLeft = c;
    } else if (MasterDragRight) {
        const int c = RoundPixel(std::min(static_cast<float>(masterInnerWidth() - 1), X));
        if (c <= MasterWindowLeft)
            return;
        moveMasterBar(MasterWindowRight, c);
        MasterWindowRight = c;
    } else {
        picMasterProfile.MousePointer(forms::vbDefault);
    }
    clearProfileCursor();
}

void frmProfileForm::picMasterProfile_MouseUp(int, int, float, float)
{
    if ((MasterDragLeft || MasterDragRight) && ProfileTotalDistance != 0) {
        const double inner = masterInnerWidth() - 2;
        MasterWindowStart = (MasterWindowLeft - 1) / inner * ProfileTotalDistance;
        MasterWindowEnd = (MasterWindowRight - 1) / inner * ProfileTotalDistance;
        applyMasterWindow();
    }
    MasterDragLeft = MasterDragRight = false;
}

void frmProfileForm::applyMasterWindow()
{
    const double inner = masterInnerWidth() - 1;
    ProfileOffset = MasterWindowLeft / inner * ProfileTotalDistance;
    ProfileZoom = inner / (MasterWindowRight - MasterWindowLeft);
    ShowProfile();
}

void frmProfileForm::syncMasterWindow()
{
    if (ProfileTotalDistance == 0 || MasterWindowLeft == -1)
        return;
    const double inner = masterInnerWidth() - 2;
    int c = RoundPixel(ProfileOffset / ProfileTotalDistance * inner + 1);
    moveMasterBar(MasterWindowLeft, c);
    MasterWindowLeft = c;
    c = RoundPixel((ProfileOffset + plotWidth() * ProfileXScale) / ProfileTotalDistance * inner + 1);
    moveMasterBar(MasterWindowRight, c);
    MasterWindowRight = c;
}

} // namespace mapwright
