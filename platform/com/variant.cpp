/*
 * Implements the host strings and the conversions between tagged values. A BSTR points just past a
 * length field at the start of its malloc block, so the code that frees, measures or rewrites one
 * steps back by the size of that field. coerce reads numbers through numericValue and sends
 * integer targets through toInteger, which rounds and checks the range. Converted strings and
 * references are passed on as the same pointer, so ownership stays where it was.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace com {
namespace {

// Indexed by the value of Kind, so the order must follow the enum: RefI4 is 8 and finds "I4&". A
// new kind needs its name at the matching place.
constexpr const char* kKindNames[] = {"none", "I2", "I4", "R4", "R8", "BOOL", "BSTR", "I2&", "I4&", "R8&"};

bool isNumeric(Kind k) { return k == Kind::I2 || k == Kind::I4 || k == Kind::R4 || k == Kind::R8 || k == Kind::Bool; }

// Reals become integers rounded half to even, as the host's own conversions do.
HRESULT toInteger(const Variant& from, double lo, double hi, int64_t& out)
{
    if (from.kind == Kind::I2 || from.kind == Kind::I4 || from.kind == Kind::Bool) {
        out = static_cast<int64_t>(numericValue(from));
    } else {
        double v = numericValue(from);
        // A NaN would pass the range test below, since its comparisons are false, and converting
        // it to an integer is undefined.
        if (!std::isfinite(v))
            return DISP_E_OVERFLOW;
        // The range applies to the rounded value: for I2, 32767.4 becomes 32767 and fits, while
        // 32767.5 becomes 32768 and overflows. 2.5 gives 2 and 3.5 gives 4.
        v = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
        if (v < lo || v > hi)
            return DISP_E_OVERFLOW;
        out = static_cast<int64_t>(v);
    }
    return (out < lo || out > hi) ? DISP_E_OVERFLOW : S_OK;
}

} // namespace

BSTR SysAllocStringLen(const char* text, uint32_t length)
{
    // The block holds the length, the text and a closing null that the length does not count.
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + length + 1));
    if (!block)
        return nullptr;
    std::memcpy(block, &length, sizeof length);
    char* chars = block + sizeof(uint32_t);
    if (text && length)
        std::memcpy(chars, text, length);
    chars[length] = '\0';
    return chars;
}

BSTR SysAllocString(const char* text)
{
    // A null text gives an allocated string of length 0, not a null BSTR.
    return SysAllocStringLen(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(text - sizeof(uint32_t));
}

BSTR ReusedBstr::assign(std::string_view text)
{
    const auto length = static_cast<uint32_t>(text.size());
    // Capacity is the longest text the block can take, not the current length. After "abcde",
    // assigning "abc" keeps the block and its capacity of 5; a text of 7 then gets a new block,
    // and pointers returned earlier become invalid.
    if (!text_ || length > capacity_) {
        SysFreeString(text_);
        capacity_ = 0;
        text_ = SysAllocStringLen(text.data(), length);
        if (text_)
            capacity_ = length;
        return text_;
    }
    // The stored length must follow the text, as SysStringLen reads it and not the closing null.
    std::memcpy(text_ - sizeof(uint32_t), &length, sizeof length);
    if (length)
        std::memmove(text_, text.data(), length);
    text_[length] = '\0';
    return text_;
}

uint32_t SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t length;
    std::memcpy(&length, text - sizeof(uint32_t), sizeof length);
    return length;
}

const char* kindName(Kind kind) { return kKindNames[static_cast<int>(kind)]; }

Kind kindFromName(std::string_view name)
{
    for (int i = 1; i < static_cast<int>(std::size(kKindNames)); ++i)
        if (name == kKindNames[i])
            return static_cast<Kind>(i);
    return Kind::Empty;
}

void VariantClear(Variant& value)
{
    if (value.kind == Kind::Bstr)
        SysFreeString(value.bstr);
    // Resetting the whole variant drops the freed pointer, so clearing it a second time frees
    // nothing.
    value = Variant();
}

std::string_view variantText(const Variant& value)
{
    if (value.kind != Kind::Bstr || !value.bstr)
        return {};
    return std::string_view(value.bstr, SysStringLen(value.bstr));
}

HRESULT coerce(const Variant& from, Kind target, Variant& out)
{
    // `out` is reset before `from` is read, so the two must be different objects.
    out = Variant();
    out.kind = target;
    int64_t n = 0;
    HRESULT hr = S_OK;
    switch (target) {
    case Kind::I2:
        if (!isNumeric(from.kind))
            return DISP_E_TYPEMISMATCH;
        hr = toInteger(from, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), n);
        out.i2 = static_cast<int16_t>(n);
        return hr;
    case Kind::I4:
        if (!isNumeric(from.kind))
            return DISP_E_TYPEMISMATCH;
        hr = toInteger(from, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n);
        out.i4 = static_cast<int32_t>(n);
        return hr;
    case Kind::R4:
        if (!isNumeric(from.kind))
            return DISP_E_TYPEMISMATCH;
        out.r4 = static_cast<float>(numericValue(from));
        return S_OK;
    case Kind::R8:
        if (!isNumeric(from.kind))
            return DISP_E_TYPEMISMATCH;
        out.r8 = numericValue(from);
        return S_OK;
    case Kind::Bool:
        // The body sees 1 or 0, whatever the host's spelling of true.
        if (!isNumeric(from.kind))
            return DISP_E_TYPEMISMATCH;
        // There is no rounding here: 0.5 gives 1, as does the host's -1.
        out.boolVal = numericValue(from) != 0 ? 1 : 0;
        return S_OK;
    case Kind::Bstr:
        if (from.kind != Kind::Bstr)
            return DISP_E_TYPEMISMATCH;
        // Both variants now point at one string, so `out` must not be passed to VariantClear while
        // `from` still needs it.
        out.bstr = from.bstr;
        return S_OK;
    case Kind::RefI2:
    case Kind::RefI4:
    case Kind::RefR8:
        if (from.kind != target || !from.refI2)
            return DISP_E_TYPEMISMATCH;
        out = from;
        return S_OK;
    case Kind::Empty: return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace com
