#pragma once
// A table of automation calls as a host makes them: each row names a method, gives its arguments
// and what it must answer and fire. callByName converts the row's arguments, calls the method
// through the dispatch interface and reports the answer and the events the call fired.
#include <deque>
#include <string>
#include <vector>

#include "terrakit/control/dispatch_map.h"

#include "tests/support/control_host.h"

namespace method_table {

struct Arg {
    enum class Kind { I2, I4, R4, R8, R8Ref, I2Ref, I4Ref, Bool, Text } kind;
    double number = 0;
    std::string text;
};
inline Arg i2(int v) { return {Arg::Kind::I2, double(v), {}}; }
inline Arg i4(int v) { return {Arg::Kind::I4, double(v), {}}; }
inline Arg r4(double v) { return {Arg::Kind::R4, v, {}}; }
inline Arg r8(double v) { return {Arg::Kind::R8, v, {}}; }
inline Arg r8ref(double v = 0) { return {Arg::Kind::R8Ref, v, {}}; }
inline Arg i2ref() { return {Arg::Kind::I2Ref, 0, {}}; }
inline Arg i4ref() { return {Arg::Kind::I4Ref, 0, {}}; }
inline Arg yes(bool v) { return {Arg::Kind::Bool, v ? 1.0 : 0.0, {}}; }
inline Arg text(std::string v) { return {Arg::Kind::Text, 0, std::move(v)}; }

inline shelltest::Value callByName(
    shelltest::ControlHost& host, const char* method, const std::vector<Arg>& given, std::vector<com::DISPID>& fired)
{
    std::deque<shelltest::Bstr> texts; // deques never move what they hold
    std::deque<double> reals;
    std::deque<int32_t> integers;
    std::deque<int16_t> shorts;
    std::vector<com::Variant> args;
    for (const Arg& a : given) {
        switch (a.kind) {
        case Arg::Kind::I2: args.push_back(com::Variant::fromI2(static_cast<int16_t>(a.number))); break;
        case Arg::Kind::I4: args.push_back(com::Variant::fromI4(static_cast<int32_t>(a.number))); break;
        case Arg::Kind::R4: args.push_back(com::Variant::fromR4(static_cast<float>(a.number))); break;
        case Arg::Kind::R8: args.push_back(com::Variant::fromR8(a.number)); break;
        case Arg::Kind::Bool: args.push_back(com::Variant::fromBool(a.number != 0)); break;
        case Arg::Kind::R8Ref: args.push_back(com::Variant::refTo(&reals.emplace_back(a.number))); break;
        case Arg::Kind::I2Ref:
            args.push_back(com::Variant::refTo(&shorts.emplace_back(static_cast<int16_t>(a.number))));
            break;
        case Arg::Kind::I4Ref:
            args.push_back(com::Variant::refTo(&integers.emplace_back(static_cast<int32_t>(a.number))));
            break;
        case Arg::Kind::Text:
            texts.emplace_back(a.text);
            args.push_back(texts.back().arg());
            break;
        }
    }
    host.sink.take();
    com::ScopedVariant result;
    EXPECT_EQ(host.call(terrakit::dispatchMap().idOfName(method), std::move(args), result.get()), com::S_OK) << method;
    for (const auto& f : host.sink.take())
        fired.push_back(f.id);
    return shelltest::copyOf(*result.get());
}

} // namespace method_table
