/*
 * Turns a fixture's name into a path in the source tree and loads the whole file as bytes; a
 * missing file gives an empty vector, not an error.
 */
#pragma once
// Reads the committed fixtures beside these tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"

namespace imaging::testing {

inline std::string fixturePath(const std::string& name)
{
    return testing_support::sourcePath("tests/platform/imaging/fixtures/" + name);
}

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace imaging::testing
