/*
 * Checks the values passed between a host and the members it calls. coerce turns a value into the
 * kind a parameter declares or reports why it can't, and host strings carry their own length, so
 * they may hold zero characters or be null.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

using namespace com;

namespace {

struct CoerceCase {
    const char* name;
    Variant from;
    Kind target;
    HRESULT hr;
    // Compared only when hr is S_OK; the 0 in failing rows is a filler.
    double expected; // the value read in the target kind
};

TEST(Variant, ArgumentsConvertToTheParameterKind)
{
    // The rows sit on the edges: 32767 is the largest I2, so 32768 overflows, and halves go to the
    // even neighbour, 2.5 to 2 and 3.5 to 4.
    const CoerceCase cases[] = {
        {"host true is 1", Variant::fromBool(true), Kind::Bool, S_OK, 1},
        {"host false is 0", Variant::fromBool(false), Kind::Bool, S_OK, 0},
        {"any non-zero number is true", Variant::fromI4(-7), Kind::Bool, S_OK, 1},
        {"I2 widens", Variant::fromI2(-3), Kind::I4, S_OK, -3},
        {"I4 narrows when it fits", Variant::fromI4(32767), Kind::I2, S_OK, 32767},
        {"I4 too large for I2", Variant::fromI4(32768), Kind::I2, DISP_E_OVERFLOW, 0},
        {"real rounds half to even", Variant::fromR8(2.5), Kind::I2, S_OK, 2},
        {"real rounds half to even up", Variant::fromR8(3.5), Kind::I4, S_OK, 4},
        {"real out of range", Variant::fromR8(1e12), Kind::I4, DISP_E_OVERFLOW, 0},
        {"integer to real", Variant::fromI4(5), Kind::R8, S_OK, 5},
        {"R8 to R4", Variant::fromR8(0.25), Kind::R4, S_OK, 0.25},
        {"text is not a number", Variant::fromBstr(nullptr), Kind::I4, DISP_E_TYPEMISMATCH, 0},
        {"nothing is not a number", Variant(), Kind::R8, DISP_E_TYPEMISMATCH, 0},
    };
    for (const CoerceCase& c : cases) {
        Variant out;
        EXPECT_EQ(coerce(c.from, c.target, out), c.hr) << c.name;
        if (c.hr == S_OK) {
            EXPECT_EQ(out.kind, c.target) << c.name;
            // Exact comparison is fine here because every expected value, 0.25 included, is exact
            // in binary.
            EXPECT_EQ(numericValue(out), c.expected) << c.name;
        }
    }
}

TEST(Variant, ReferencesMustMatchExactlyAndNeverBeNull)
{
    double r8 = 0;
    int32_t i4 = 0;
    Variant out;
    EXPECT_EQ(coerce(Variant::refTo(&r8), Kind::RefR8, out), S_OK);
    // The same pointer must come out, so that a write through it reaches the caller's variable.
    EXPECT_EQ(out.refR8, &r8);
    EXPECT_EQ(coerce(Variant::refTo(&i4), Kind::RefR8, out), DISP_E_TYPEMISMATCH);
    // A plain value is refused even when its number type fits, since it offers no variable to
    // write to.
    EXPECT_EQ(coerce(Variant::fromR8(1), Kind::RefR8, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(coerce(Variant::refTo(static_cast<double*>(nullptr)), Kind::RefR8, out), DISP_E_TYPEMISMATCH);
}

TEST(Variant, HostStringsKeepTheirLengthAndANullOneReadsEmpty)
{
    // The length is given outright, because a plain C string would end at the zero after the a.
    BSTR text = SysAllocString(std::string_view("a\0b", 3));
    EXPECT_EQ(SysStringLen(text), 3u);
    Variant v = Variant::fromBstr(text);
    EXPECT_EQ(variantText(v), std::string_view("a\0b", 3));
    VariantClear(v); // frees the string
    EXPECT_EQ(v.kind, Kind::Empty);
    EXPECT_EQ(variantText(Variant::fromBstr(nullptr)), "");
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    Variant out;
    EXPECT_EQ(coerce(Variant::fromBstr(nullptr), Kind::Bstr, out), S_OK);
    // A null string converts, but stays null and isn't replaced by an empty one.
    EXPECT_EQ(out.bstr, nullptr);
}

// A string rewritten for call after call keeps its place while the texts fit and always reads
// back as the last text, its length with it.
TEST(Variant, AReusedHostStringReadsAsItsLastText)
{
    ReusedBstr reused;
    const BSTR first = reused.assign("Sat Jul 12 08:00:00 2025");
    // The order matters: the first text has 24 characters and the last row 36, so only that one
    // outgrows the place. It comes last because every row is compared with the first address.
    const struct {
        std::string_view text;
        bool samePlace;
    } rows[] = {
        {"Sat Jul 12 08:00:15 2025", true},
        {"short", true},
        {"", true},
        {std::string_view("a\0b", 3), true},
        {"a text longer than the first one was", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const BSTR now = reused.assign(row.text);
        EXPECT_EQ(now == first, row.samePlace);
        EXPECT_EQ(SysStringLen(now), row.text.size());
        EXPECT_EQ(variantText(Variant::fromBstr(now)), row.text);
        // A shorter text written over a longer one needs its own terminator, or C readers would
        // run on into the old characters.
        EXPECT_EQ(now[row.text.size()], '\0');
    }
}

TEST(Variant, KindNamesRoundTrip)
{
    for (Kind k :
        {Kind::I2, Kind::I4, Kind::R4, Kind::R8, Kind::Bool, Kind::Bstr, Kind::RefI2, Kind::RefI4, Kind::RefR8})
        EXPECT_EQ(kindFromName(kindName(k)), k);
    EXPECT_EQ(kindFromName("VARIANT"), Kind::Empty);
}

} // namespace
