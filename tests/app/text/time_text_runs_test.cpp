// The time texts of a series of samples, kept a run of samples to a text: each reads back as it
// was given, whatever the texts are, and a minute of clock texts one second apart keeps one text.
#include "app/text/time_text_runs.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mapwright::TimeTextRuns;

struct Given {
    size_t index;
    int64_t seconds;
    std::string text;
};

// The C library's clock text of a time in UTC, as the control writes a sample's.
std::string clockText(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &utc);
    return text;
}

// What each sample reads back: the last text given for it, or none.
void expectEachAsLastGiven(const TimeTextRuns& runs, const std::vector<Given>& given, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        std::string expected;
        int64_t seconds = 0;
        for (const Given& g : given)
            if (g.index == i) {
                expected = g.text;
                seconds = g.seconds;
            }
        EXPECT_EQ(runs.at(i, seconds), expected) << "sample " << i;
    }
}

TEST(TimeTextRuns, AMinuteOfClockTextsKeepsOneText)
{
    TimeTextRuns runs;
    std::vector<Given> given;
    const int64_t start = 1700000000 - 1700000000 % 60; // on a whole minute
    for (size_t i = 0; i < 180; ++i)
        given.push_back({i, start + static_cast<int64_t>(i), clockText(start + static_cast<int64_t>(i))});
    for (const Given& g : given)
        runs.set(g.index, g.seconds, g.text);
    expectEachAsLastGiven(runs, given, 181);
    EXPECT_EQ(runs.textsKept(), 3u);
}

// Texts that do not follow their samples' seconds (a zone whose offset has seconds, a time text
// of another form, none at all) read back as given, each sample's own.
TEST(TimeTextRuns, TextsThatDoNotShowTheirSecondsReadBackAsGiven)
{
    const int64_t t = 1700000040;
    const std::vector<std::vector<Given>> cases = {
        // Local mean time of an old zone: the seconds shown are not the time's.
        {{0, t, "Tue Nov 14 22:05:07 2023"}, {1, t + 1, "Tue Nov 14 22:05:08 2023"},
            {2, t + 2, "Tue Nov 14 22:05:09 2023"}},
        {{0, 0, ""}, {1, 0, ""}, {2, t, clockText(t)}, {3, 0, ""}},
        {{0, t, "14.11.2023 22:14:00"}, {1, t + 1, "14.11.2023 22:14:01"}},
        {{0, t, clockText(t) + " and a longer tail than any clock text has"},
            {1, t + 1, clockText(t + 1) + " and a longer tail than any clock text has"},
            {2, t + 2, clockText(t + 2) + " and another tail"}},
        // The same seconds shown with another minute, hour or year.
        {{0, t, clockText(t)}, {1, t + 61, clockText(t + 1)}, {2, t + 2, clockText(t + 3602)}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        TimeTextRuns runs;
        for (const Given& g : cases[c])
            runs.set(g.index, g.seconds, g.text);
        expectEachAsLastGiven(runs, cases[c], cases[c].size() + 1);
    }
}

// The first sample's record holds the title until its own sample comes; a sample given again, one
// given after a gap and one before the last read back as last given, and the gap as none.
TEST(TimeTextRuns, SamplesGivenAgainOrOutOfOrderReadBackAsLastGiven)
{
    const int64_t t = 1700000000;
    const std::vector<Given> given = {{0, t, "valley-ride.gpx - Morning ride"}, {0, t, clockText(t)},
        {1, t + 1, clockText(t + 1)}, {2, t + 2, clockText(t + 2)}, {1, t + 1, "said again"},
        {5, t + 5, clockText(t + 5)}, {6, t + 6, clockText(t + 6)}, {3, t + 3, clockText(t + 3)},
        {6, t + 7, clockText(t + 7)}};
    TimeTextRuns runs;
    for (const Given& g : given)
        runs.set(g.index, g.seconds, g.text);
    expectEachAsLastGiven(runs, given, 8);

    runs.clear();
    EXPECT_EQ(runs.at(0, t), "");
    EXPECT_EQ(runs.textsKept(), 0u);
}

} // namespace
