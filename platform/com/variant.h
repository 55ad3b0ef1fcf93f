#pragma once
// Host strings and the tagged values that carry automation arguments and results.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace com {

// A host string: UTF-8 text with its length stored before it, allocated by SysAllocString and
// owned by whoever the call contract names. A null BSTR is the empty string.
using BSTR = char*;

BSTR SysAllocString(const char* text);
BSTR SysAllocStringLen(const char* text, uint32_t length);
inline BSTR SysAllocString(std::string_view text)
{
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// A host string its owner passes [in] call after call, rewritten in place while the text fits:
// a stream of calls with texts of like length allocates once. A callee that keeps an [in] string
// copies it, so the owner may rewrite it once the call has returned; never while one that was
// given it still runs.
class ReusedBstr {
public:
    ReusedBstr() = default;
    ~ReusedBstr() { SysFreeString(text_); }
    ReusedBstr(const ReusedBstr&) = delete;
    ReusedBstr& operator=(const ReusedBstr&) = delete;
    // The string holding text now (null when it could not be allocated).
    BSTR assign(std::string_view text);

private:
    BSTR text_ = nullptr;
    uint32_t capacity_ = 0;
};

// The host's boolean: true is -1.
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The kinds of argument and result the automation interface uses. Empty is "no value" (a method
// without result, an omitted argument).
enum class Kind : uint8_t { Empty, I2, I4, R4, R8, Bool, Bstr, RefI2, RefI4, RefR8 };

// "I2", "I4", "R4", "R8", "BOOL", "BSTR", "I2&", "I4&", "R8&"; "none" for Empty.
const char* kindName(Kind kind);
// The inverse of kindName; Empty for an unknown name.
Kind kindFromName(std::string_view name);

// A tagged value. Trivially copyable: copying never duplicates the string. A variant whose kind
// is Bstr owns its string only where the contract says so (a result); VariantClear frees it.
struct Variant {
    Kind kind = Kind::Empty;
    union {
        int16_t i2;
        int32_t i4;
        float r4;
        double r8;
        VARIANT_BOOL boolVal;
        BSTR bstr;
        int16_t* refI2;
        int32_t* refI4;
        double* refR8;
    };

    Variant() : r8(0) { }
    static Variant fromI2(int16_t v)
    {
        Variant x;
        x.kind = Kind::I2;
        x.i2 = v;
        return x;
    }
    static Variant fromI4(int32_t v)
    {
        Variant x;
        x.kind = Kind::I4;
        x.i4 = v;
        return x;
    }
    static Variant fromR4(float v)
    {
        Variant x;
        x.kind = Kind::R4;
        x.r4 = v;
        return x;
    }
    static Variant fromR8(double v)
    {
        Variant x;
        x.kind = Kind::R8;
        x.r8 = v;
        return x;
    }
    static Variant fromBool(bool v)
    {
        Variant x;
        x.kind = Kind::Bool;
        x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return x;
    }
    // Does not copy: the variant refers to the caller's string.
    static Variant fromBstr(BSTR v)
    {
        Variant x;
        x.kind = Kind::Bstr;
        x.bstr = v;
        return x;
    }
    static Variant refTo(int16_t* p)
    {
        Variant x;
        x.kind = Kind::RefI2;
        x.refI2 = p;
        return x;
    }
    static Variant refTo(int32_t* p)
    {
        Variant x;
        x.kind = Kind::RefI4;
        x.refI4 = p;
        return x;
    }
    static Variant refTo(double* p)
    {
        Variant x;
        x.kind = Kind::RefR8;
        x.refR8 = p;
        return x;
    }
};

// Frees an owned string and leaves the variant Empty.
void VariantClear(Variant& value);

// The number a numeric or Bool variant holds; 0 for any other kind. Inline: a host reads every
// argument of every event through it.
inline double numericValue(const Variant& v)
{
    switch (v.kind) {
    case Kind::I2: return v.i2;
    case Kind::I4: return v.i4;
    case Kind::R4: return v.r4;
    case Kind::R8: return v.r8;
    case Kind::Bool: return v.boolVal;
    default: return 0;
    }
}

// The text of a Bstr variant; a null string reads as empty.
std::string_view variantText(const Variant& value);

// Converts `from` to `target` the way the automation frame converts arguments: numbers between
// the numeric kinds (reals rounded half to even when an integer is wanted, with a range check),
// any boolean or number to a Bool of 1 or 0, a string only to a string, a reference only to a
// reference of the same kind (and never a null one). The result never owns a string.
HRESULT coerce(const Variant& from, Kind target, Variant& out);

// A variant that frees its string when it goes (what a host holds a result in).
class ScopedVariant {
public:
    ScopedVariant() = default;
    ~ScopedVariant() { VariantClear(value_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    Variant* get() { return &value_; }
    const Variant& operator*() const { return value_; }
    const Variant* operator->() const { return &value_; }

private:
    Variant value_;
};

} // namespace com
