// A text kept inside its record while short, on the heap when longer.
#include "app/text/short_text.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

using mapwright::ShortText;

TEST(ShortText, HoldsEveryTextWhetherItFitsInsideOrNot)
{
    const std::string rows[] = {"", "Sat Jul 12 08:00:00 2025", "valley-ride.gpx - Morning ride over the pass",
        std::string("a\0b", 3), std::string(ShortText::kInline, 'x'), std::string(ShortText::kInline + 1, 'y')};
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        ShortText held(text);
        EXPECT_EQ(held.str(), text);
        EXPECT_EQ(held.empty(), text.empty());
        ShortText copy(held);
        ShortText moved(std::move(held));
        EXPECT_EQ(copy.str(), text);
        EXPECT_EQ(moved.str(), text);
        EXPECT_TRUE(held.empty());
        for (const std::string& other : rows) {
            ShortText target(other);
            target = copy;
            EXPECT_EQ(target.str(), text);
            ShortText moveTarget(other);
            moveTarget = std::move(target);
            EXPECT_EQ(moveTarget.str(), text);
        }
    }
}

// A text may be given part of itself: what it had is read before it is let go.
TEST(ShortText, TakesAPartOfItself)
{
    ShortText longText(std::string(40, 'a') + "tail");
    longText = longText.view().substr(40);
    EXPECT_EQ(longText.str(), "tail");
    ShortText alsoLong(std::string(30, 'b') + std::string(30, 'c'));
    alsoLong = alsoLong.view().substr(25);
    EXPECT_EQ(alsoLong.str(), std::string(5, 'b') + std::string(30, 'c'));
    ShortText shortText("Sat Jul 12");
    shortText = shortText.view().substr(4);
    EXPECT_EQ(shortText.str(), "Jul 12");
}

} // namespace
