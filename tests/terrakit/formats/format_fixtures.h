#pragma once
// Where the formats' fixture files lie.
#include <filesystem>

#include "tests/support/source_tree.h"

namespace testing_support {

// Files made by other programs, with the commands that made them in MADE_WITH.txt.
inline const std::filesystem::path kOutsideFixtures = sourcePath("tests/terrakit/formats/data/outside");
// Small files of other programs and of devices' formats for the readers' tests, with the commands
// that made them in MADE_WITH.txt; GPSBabel's own reading of each beside it.
inline const std::filesystem::path kReaderFixtures = sourcePath("tests/terrakit/formats/data/readers");
// FIT files of make_fit_fixtures.py, each with GPSBabel's reading beside it.
inline const std::filesystem::path kFitFixtures = sourcePath("tests/terrakit/formats/data/fit");

} // namespace testing_support
