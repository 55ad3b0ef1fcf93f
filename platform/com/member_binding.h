#pragma once
// Ties a member function to a dispatch row: the argument and result kinds are read from the
// function's own signature, and one small generated function unpacks converted arguments, calls
// it and stores its result. No hand-written switch over members.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/com/variant.h"

namespace com {

// A BOOL parameter as the body receives it: 1 or 0.
struct Bool {
    int32_t value;
    explicit operator bool() const { return value != 0; }
};

// A BSTR result: the text, or no text (the null string, which the host reads as empty).
using Text = std::optional<std::string>;

template <typename T>
struct ArgTraits;
template <>
struct ArgTraits<int16_t> {
    static constexpr Kind kind = Kind::I2;
    static int16_t get(const Variant& v) { return v.i2; }
};
template <>
struct ArgTraits<int32_t> {
    static constexpr Kind kind = Kind::I4;
    static int32_t get(const Variant& v) { return v.i4; }
};
template <>
struct ArgTraits<float> {
    static constexpr Kind kind = Kind::R4;
    static float get(const Variant& v) { return v.r4; }
};
template <>
struct ArgTraits<double> {
    static constexpr Kind kind = Kind::R8;
    static double get(const Variant& v) { return v.r8; }
};
template <>
struct ArgTraits<Bool> {
    static constexpr Kind kind = Kind::Bool;
    static Bool get(const Variant& v) { return Bool{v.boolVal}; }
};
// Narrow text valid for the duration of the call; a null string arrives as "".
template <>
struct ArgTraits<const char*> {
    static constexpr Kind kind = Kind::Bstr;
    static const char* get(const Variant& v) { return v.bstr ? v.bstr : ""; }
};
template <>
struct ArgTraits<int16_t*> {
    static constexpr Kind kind = Kind::RefI2;
    static int16_t* get(const Variant& v) { return v.refI2; }
};
template <>
struct ArgTraits<int32_t*> {
    static constexpr Kind kind = Kind::RefI4;
    static int32_t* get(const Variant& v) { return v.refI4; }
};
template <>
struct ArgTraits<double*> {
    static constexpr Kind kind = Kind::RefR8;
    static double* get(const Variant& v) { return v.refR8; }
};

template <typename T>
struct ResultTraits;
template <>
struct ResultTraits<void> {
    static constexpr Kind kind = Kind::Empty;
};
template <>
struct ResultTraits<int16_t> {
    static constexpr Kind kind = Kind::I2;
    static void put(Variant& out, int16_t v) { out = Variant::fromI2(v); }
};
template <>
struct ResultTraits<int32_t> {
    static constexpr Kind kind = Kind::I4;
    static void put(Variant& out, int32_t v) { out = Variant::fromI4(v); }
};
template <>
struct ResultTraits<float> {
    static constexpr Kind kind = Kind::R4;
    static void put(Variant& out, float v) { out = Variant::fromR4(v); }
};
template <>
struct ResultTraits<double> {
    static constexpr Kind kind = Kind::R8;
    static void put(Variant& out, double v) { out = Variant::fromR8(v); }
};
// A new string that the host then owns; no text gives the null string.
template <>
struct ResultTraits<Text> {
    static constexpr Kind kind = Kind::Bstr;
    static void put(Variant& out, const Text& v) { out = Variant::fromBstr(v ? SysAllocString(*v) : nullptr); }
};

// A member body reduced to data: how to call it and the kinds its signature has.
template <typename Object>
struct Binding {
    void (*call)(Object& object, const Variant* args, Variant* result) = nullptr;
    const Kind* params = nullptr;
    unsigned count = 0;
    Kind result = Kind::Empty;

    explicit operator bool() const { return call != nullptr; }
};

namespace detail {

template <auto Member, typename C, typename R, typename... A, size_t... I>
void callMember(C& object, const Variant* args, Variant* result, std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>)
        (object.*Member)(ArgTraits<A>::get(args[I])...);
    else
        ResultTraits<R>::put(*result, (object.*Member)(ArgTraits<A>::get(args[I])...));
}

template <typename... A>
struct KindList {
    static constexpr Kind kinds[sizeof...(A) + 1] = {ArgTraits<A>::kind..., Kind::Empty};
};

template <auto Member, typename C, typename R, typename... A>
Binding<C> makeBinding(R (C::*)(A...))
{
    Binding<C> b;
    b.call = [](C& object, const Variant* args, Variant* result) {
        callMember<Member, C, R, A...>(object, args, result, std::index_sequence_for<A...>{});
    };
    b.params = KindList<A...>::kinds;
    b.count = sizeof...(A);
    b.result = ResultTraits<R>::kind;
    return b;
}

} // namespace detail

template <auto Member>
auto bind()
{
    return detail::makeBinding<Member>(Member);
}

} // namespace com
