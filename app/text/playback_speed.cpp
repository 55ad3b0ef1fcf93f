#include "app/text/playback_speed.h"

#include <cmath>
#include <limits>

#include "platform/forms/conversions.h"

#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// The slowest factor each way: a step from one goes to the other, never to 0.
constexpr double kSlowestForward = 1;
constexpr double kSlowestBackward = -1;
// The fastest factor each way: the largest number the box takes (a doubling past it would be
// infinite, which the box does not take for a number).
constexpr double kFastest = std::numeric_limits<double>::max();

double doubledWithinTheBox(double v) { return std::isfinite(v * 2) ? v * 2 : std::copysign(kFastest, v); }

std::optional<std::string> stepped(const std::string& text, double (*step)(double))
{
    const std::optional<double> speed = forms::ParseUserNumber(text);
    if (!speed)
        return std::nullopt;
    return FormatStoredNumber(step(*speed));
}

double faster(double v)
{
    if (v == kSlowestBackward)
        return kSlowestForward;
    return v >= 0 ? doubledWithinTheBox(v) : v / 2;
}

double slower(double v)
{
    if (v == kSlowestForward)
        return kSlowestBackward;
    return v >= 0 ? v / 2 : doubledWithinTheBox(v);
}

// 0 stays 0, not "-0".
double reversed(double v) { return v == 0 ? 0 : -v; }

} // namespace

std::optional<std::string> FasterSpeed(const std::string& text) { return stepped(text, faster); }

std::optional<std::string> SlowerSpeed(const std::string& text) { return stepped(text, slower); }

std::optional<std::string> ReversedSpeed(const std::string& text) { return stepped(text, reversed); }

} // namespace mapwright
