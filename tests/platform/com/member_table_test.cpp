/*
 * Checks what a call by name or number rests on: parameter lists parsed from text, names looked up
 * regardless of case, and arguments converted to the declared kinds.
 */
#include "platform/com/member_table.h"

#include <gtest/gtest.h>

using namespace com;

TEST(MemberTable, ParametersParseAndPrintBack)
{
    auto params = parseParams("x R8&, gZone I2&, show BOOL, name BSTR");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0], (Param{"x", Kind::RefR8}));
    EXPECT_EQ(params[2], (Param{"show", Kind::Bool}));
    EXPECT_EQ(formatParams(params), "x R8&, gZone I2&, show BOOL, name BSTR");
    EXPECT_TRUE(parseParams("").empty());
    // A kind the parser doesn't know keeps its parameter but prints as a question mark, so this
    // text doesn't come back unchanged.
    EXPECT_EQ(formatParams(parseParams("y WORD")), "y ?");
    EXPECT_EQ(describeMember(MemberInfo{11, "getUTMPos", parseParams("x R8&"), Kind::I2}), "11 getUTMPos(x R8&) -> I2");
}

TEST(MemberTable, NamesAreFoundIgnoringLetterCase)
{
    NameIndex index;
    index.add("SetZoom", 1);
    index.add("getVersion", 56);
    EXPECT_EQ(index.find("setzoom"), 1);
    EXPECT_EQ(index.find("GETVERSION"), 56);
    EXPECT_EQ(index.find("getVersion2"), DISPID_UNKNOWN);
}

TEST(MemberTable, ArgumentsAreCountedAndTheFirstBadOneIsNamed)
{
    auto params = parseParams("a I2, b R8, c BSTR");
    Variant out[3];
    Variant args[3] = {Variant::fromI4(1), Variant::fromI2(2), Variant::fromI2(3)};
    unsigned bad = 99;
    // Two arguments for three parameters fail on the count, though both would convert.
    EXPECT_EQ(convertArguments(params, args, 2, out, &bad), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(convertArguments(params, args, 3, out, &bad), DISP_E_TYPEMISMATCH);
    // The index counts from zero: 2 is the number given for the BSTR parameter c. Starting bad at
    // 99 shows that the call set it.
    EXPECT_EQ(bad, 2u);
    args[2] = Variant::fromBstr(nullptr);
    EXPECT_EQ(convertArguments(params, args, 3, out, &bad), S_OK);
    EXPECT_EQ(out[1].kind, Kind::R8);
    EXPECT_EQ(out[1].r8, 2.0);
}
