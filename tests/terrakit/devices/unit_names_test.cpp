#include "terrakit/devices/unit_names.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace terrakit {
namespace {

// Every text the units' code page holds comes back from a unit as it was sent, those whose bytes
// there would also read as UTF-8 sequences among them.
TEST(UnitCodePage, EveryTextTheCodePageHoldsComesBackAsItWas)
{
    const struct {
        std::string text, bytes;
    } rows[] = {
        {"«ÉTÉ»", "\xAB\xC9T\xC9\xBB"},
        {"ÄÖ·Ü", "\xC4\xD6\xB7\xDC"},
        {"Ã©", "\xC3\xA9"},
        {"Ã¼ber",
            "\xC3\xBC"
            "ber"},
        {"â€™", "\xE2\x80\x99"},
        {"ðŸ™‚", "\xF0\x9F\x99\x82"},
        {"€ Bar", "\x80 Bar"},
        {"Grüße",
            "Gr\xFC\xDF"
            "e"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(unitText(row.text), row.bytes);
        EXPECT_EQ(textFromUnit(row.bytes), row.text);
    }
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    EXPECT_EQ(unitText(textFromUnit(everyByte)), everyByte);
}

// Two records of the same text are two names on the unit; a text named for the same record again
// keeps its name.
TEST(UnitNames, RecordsOfTheSameTextGetNamesOfTheirOwn)
{
    UnitNames names(6);
    EXPECT_EQ(names.nameForRecord("Spring"), "Spring");
    EXPECT_EQ(names.nameForRecord("Spring"), "Spri 2");
    EXPECT_EQ(names.nameForRecord("Springs"), "Spri 3");
    EXPECT_EQ(names.nameFor("Spring"), "Spri 4");
    EXPECT_EQ(names.nameFor("Spring"), "Spri 4");
}

} // namespace
} // namespace terrakit
