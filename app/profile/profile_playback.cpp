// Replaying the profile in time: a clock in the track's own seconds that runs at a chosen
// multiple of real time, measured on a 64-bit steady clock, moving the chart cursor from point
// to point and the map marker smoothly between them.
#include <cmath>

#include "platform/forms/conversions.h"
#include "platform/forms/format.h"

#include "app/profile/frmProfile.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_marker.h"
#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/playback_speed.h"

namespace mapwright {
namespace {

constexpr double kPlaybackMsPerSecond = 1000;
constexpr int kBarPercent = 100;
constexpr int kBarMiddle = 50;

double pointTime(int32_t i) { return static_cast<double>(ProfilePoints[static_cast<size_t>(i)].Time); }

} // namespace

// Text that FasterSpeed has no answer for comes back unchanged.
std::string DoubledSpeed(const std::string& text) { return FasterSpeed(text).value_or(text); }

std::string HalvedSpeed(const std::string& text) { return SlowerSpeed(text).value_or(text); }

void frmProfileForm::playbutton_Click()
{
    if (ProfilePointCount <= 0)
        return;
    // A clock of 0 has not been set yet, so the first press starts it at the first sample's time;
    // any other value is kept, and a resumed replay goes on from where it stood.
    if (PlaybackTime == 0) {
        PlaybackTime = pointTime(0);
        PlaybackTick = tickCount();
    }
    // A pause leaves PlaybackActive true, so the next press passes this branch and resumes.
    if (PlaybackActive && !PlaybackPaused) {
        PlaybackPaused = true;
        PlaybackTick = tickCount();
        Timer1.Enabled(false);
        playbutton.Caption("Begin Playback");
        return;
    }
    // Counting restarts here, or the first tick would add the whole time spent paused.
    PlaybackTick = tickCount();
    Timer1.Enabled(true);
    PlaybackPaused = false;
    PlaybackActive = true;
    playbutton.Caption("Pause");
    HideProfileMarkerUntilPlaybackMoves(StaticRightClick_Layer, StaticRightClick_track);
}

void frmProfileForm::Timer1_Timer()
{
    if (PlaybackPaused)
        return;
    const std::optional<double> speed = forms::ParseUserNumber(speedBox.Text());
    if (!speed)
        return;
    const int64_t now = tickCount();
    // The elapsed time is measured, not taken from the timer's interval, so a late tick loses
    // nothing: at speed 10, 250 ms add 2.5 track seconds.
    PlaybackTime += *speed * static_cast<double>(now - PlaybackTick) / kPlaybackMsPerSecond;
    PlaybackTick = now;
    showPlaybackPosition(true);
}

// Leaves PlaybackTime as it is; a caller that wants a rewind sets it itself.
void frmProfileForm::stopPlaybackClock()
{
    PlaybackActive = false;
    PlaybackPaused = false;
    playbutton.Caption("Begin Playback");
    Timer1.Enabled(false);
}

void frmProfileForm::showPlaybackPosition(bool updateBar)
{
    const int32_t n = ProfilePointCount;
    if (n <= 0)
        return;
    // Finds the first point at or after the clock; i reaches n once the clock has passed the last
    // sample.
    int32_t i = 0;
    while (i < n && pointTime(i) < PlaybackTime)
        ++i;
    // Outside the samples the replay ends and rewinds; a clock exactly on the last sample is still
    // drawn.
    if (PlaybackTime < pointTime(0) || i == n) {
        PlaybackActive = false;
        PlaybackPaused = false;
        PlaybackTime = pointTime(0);
        playbar.Value(0);
        clearProfileCursor();
        stopPlaybackClock();
        return;
    }
    if (ProfileCursor != -1)
        drawProfileLines(ProfileCursor);
    // The cursor is kept in the units of the chart's x axis: seconds from the first sample, or
    // metres.
    ProfileCursor =
        ProfileXAxis == kAxisTime ? pointTime(i) - pointTime(0) : ProfilePoints[static_cast<size_t>(i)].Dist;
    drawProfileLines(ProfileCursor);
    if (updateBar) {
        const double whole = pointTime(n - 1) - pointTime(0);
        // The bar stays in the middle when first and last sample share one time, which would
        // otherwise divide by zero.
        int v = kBarMiddle;
        if (whole != 0)
            v = std::clamp(
                static_cast<int>(std::trunc(kBarPercent * (PlaybackTime - pointTime(0)) / whole)), 0, kBarPercent);
        playbar.Value(v);
    }
    Refresh();
    double m = 0;
    // The marker's place is a fractional index: with points 4 and 5 at 100 s and 104 s, a clock of
    // 101 s gives 4.25.
    if (i > 0) {
        const double before = pointTime(i - 1), at = pointTime(i);
        m = at == before ? i - 1 : (i - 1) + (PlaybackTime - before) / (at - before);
    }
    ShowProfileMarker(StaticRightClick_Layer, StaticRightClick_track, MetresAtPointIndex(m));
}

void frmProfileForm::stopbutton_Click()
{
    if (ProfilePointCount > 0)
        PlaybackTime = pointTime(0);
    playbar.Value(0);
    stopPlaybackClock();
}

void frmProfileForm::playbar_Scroll()
{
    const int32_t n = ProfilePointCount;
    if (n <= 0)
        return;
    // A bar at 25 over a profile of 3600 s puts the clock 900 s after the first sample.
    PlaybackTime =
        playbar.Value() / static_cast<double>(kBarPercent) * (pointTime(n - 1) - pointTime(0)) + pointTime(0);
    showPlaybackPosition(false);
}

// Redraws from the clock without reading the bar, whose whole percents would round the time.
void frmProfileForm::playbar_Change() { showPlaybackPosition(false); }

void frmProfileForm::pluscmd_Click() { speedBox.Text(DoubledSpeed(speedBox.Text())); }

void frmProfileForm::minuscmd_Click() { speedBox.Text(HalvedSpeed(speedBox.Text())); }

void frmProfileForm::followCheck_Click() { SetAutoFollow(followCheck.Value() == forms::vbChecked); }

} // namespace mapwright
