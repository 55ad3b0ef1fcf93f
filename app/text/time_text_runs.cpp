#include "app/text/time_text_runs.h"

#include <algorithm>
#include <cstring>

namespace mapwright {
namespace {

// Where a clock text in the C library's form shows its seconds' two digits, after a colon.
constexpr size_t kSecondsAt = 17;
constexpr int64_t kSecondsPerMinute = 60;

int64_t secondOfMinute(int64_t seconds)
{
    return (seconds % kSecondsPerMinute + kSecondsPerMinute) % kSecondsPerMinute;
}

char tensDigit(int64_t second) { return static_cast<char>('0' + second / 10); }
char unitsDigit(int64_t second) { return static_cast<char>('0' + second % 10); }

bool showsSeconds(std::string_view text, int64_t seconds)
{
    const int64_t second = secondOfMinute(seconds);
    return text.size() >= kSecondsAt + 2 && text[kSecondsAt - 1] == ':' && text[kSecondsAt] == tensDigit(second) &&
        text[kSecondsAt + 1] == unitsDigit(second);
}

} // namespace

void TimeTextRuns::clear()
{
    runs_.clear();
    givenAgain_.clear();
}

bool TimeTextRuns::fits(const Run& run, int64_t seconds, std::string_view text)
{
    if (!run.withSamplesSeconds)
        return text == run.text;
    // The run's text shows seconds, so both are long enough to hold them.
    const std::string& kept = run.text;
    const size_t tail = kSecondsAt + 2;
    return text.size() == kept.size() && showsSeconds(text, seconds) &&
        std::memcmp(text.data(), kept.data(), kSecondsAt) == 0 &&
        std::memcmp(text.data() + tail, kept.data() + tail, kept.size() - tail) == 0;
}

void TimeTextRuns::set(size_t index, int64_t seconds, std::string_view text)
{
    if (!runs_.empty() && index < runs_.back().end) {
        Run& last = runs_.back();
        // The last sample alone in its run given again (the first record also holds the header's
        // text until its own sample comes): its run starts anew.
        if (index == last.first && last.end == index + 1) {
            runs_.pop_back();
        } else {
            givenAgain_[index] = std::string(text);
            return;
        }
    }
    if (!runs_.empty() && index == runs_.back().end && fits(runs_.back(), seconds, text)) {
        ++runs_.back().end;
        return;
    }
    runs_.push_back({index, index + 1, std::string(text), showsSeconds(text, seconds)});
}

std::string TimeTextRuns::at(size_t index, int64_t seconds) const
{
    if (const auto again = givenAgain_.find(index); again != givenAgain_.end())
        return again->second;
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), index, [](size_t i, const Run& run) { return i < run.first; });
    if (after == runs_.begin())
        return {};
    const Run& run = *(after - 1);
    if (index >= run.end)
        return {};
    std::string text = run.text;
    if (run.withSamplesSeconds) {
        const int64_t second = secondOfMinute(seconds);
        text[kSecondsAt] = tensDigit(second);
        text[kSecondsAt + 1] = unitsDigit(second);
    }
    return text;
}

} // namespace mapwright
