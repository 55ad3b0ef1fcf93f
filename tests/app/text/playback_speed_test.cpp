// The playback speed buttons' steps, in the user's number syntax.
#include "app/text/playback_speed.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using mapwright::FasterSpeed;
using mapwright::ReversedSpeed;
using mapwright::SlowerSpeed;

// Only tear-down is needed, because each test sets the locale it wants first.
class PlaybackSpeed : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

struct StepRow {
    const char* from;
    const char* faster;
    const char* slower;
    const char* reversed;
};

TEST_F(PlaybackSpeed, FasterDoublesSlowerHalvesAndBothJumpBetweenMinusOneAndOne)
{
    QLocale::setDefault(QLocale::c());
    // Faster means towards forward play, so a reverse speed of -4 goes to -2 and slower takes it
    // to -8. Between 1 and -1 the step jumps over the fractions, while 0.5 still halves to 0.25.
    // Zero stays zero in all three. The last row checks that small steps are written out in full,
    // not with an exponent.
    const StepRow rows[] = {
        {"32", "64", "16", "-32"},
        {"1", "2", "-1", "-1"},
        {"-1", "1", "-2", "1"},
        {"-4", "-2", "-8", "4"},
        {"0.5", "1", "0.25", "-0.5"},
        {"1.5", "3", "0.75", "-1.5"},
        {"0", "0", "0", "0"},
        {"0.0009765625", "0.001953125", "0.00048828125", "-0.0009765625"},
    };
    for (const StepRow& row : rows) {
        SCOPED_TRACE(row.from);
        EXPECT_EQ(FasterSpeed(row.from), row.faster);
        EXPECT_EQ(SlowerSpeed(row.from), row.slower);
        EXPECT_EQ(ReversedSpeed(row.from), row.reversed);
    }
    // Text that is no number gives no speed at all, distinct from the speed "0".
    EXPECT_EQ(FasterSpeed("fast"), std::nullopt);
    EXPECT_EQ(SlowerSpeed(""), std::nullopt);
}

TEST_F(PlaybackSpeed, AStepIsWrittenWithTheUsersDecimalComma)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The comma must work in both directions: 1.5 is read, halved and written as "0,75".
    EXPECT_EQ(SlowerSpeed("1,5"), "0,75");
    EXPECT_EQ(FasterSpeed("0,25"), "0,5");
}

} // namespace
