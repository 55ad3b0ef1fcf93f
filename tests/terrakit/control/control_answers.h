#pragma once
// The answer of a dispatch call whose result is a 16-bit or 32-bit integer.
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/control_host.h"

namespace shelltest {

inline int16_t answerI2(ControlHost& host, com::DISPID id, std::vector<com::Variant> args)
{
    com::ScopedVariant result;
    EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
    return result->i2;
}

inline int32_t answerI4(ControlHost& host, com::DISPID id, std::vector<com::Variant> args)
{
    com::ScopedVariant result;
    EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
    return result->i4;
}

} // namespace shelltest
