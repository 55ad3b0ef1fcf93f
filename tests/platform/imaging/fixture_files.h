#pragma once
// Reads the committed fixtures beside these tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace imaging::testing {

inline std::string fixturePath(const std::string& name)
{
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/fixtures/" + name;
}

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace imaging::testing
