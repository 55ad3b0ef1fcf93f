#pragma once
// Where the formats' fixture files lie.
#include <filesystem>

#include "tests/support/source_tree.h"

namespace testing_support {

// Files made by other programs, with the commands that made them in MADE_WITH.txt.
inline const std::filesystem::path kOutsideFixtures = sourcePath("tests/terrakit/formats/data/outside");
// FIT files of make_fit_fixtures.py, each with GPSBabel's reading beside it.
inline const std::filesystem::path kFitFixtures = sourcePath("tests/terrakit/formats/data/fit");

} // namespace testing_support
