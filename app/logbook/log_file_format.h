#pragma once
// The text of the log book's file: a line of the 25 column names, then one line per entry, each
// line ending in CR LF. Texts are quoted, a double quote inside one doubled; reals are plain
// decimals with a period; the point count is an integer. Files of the older form have 23 columns
// (no "Type", no "Notes"). Reading takes quotes both doubled and, as older files hold them, left
// single inside a text.
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_records.h"

namespace mapwright {

struct ParsedLog {
    std::vector<LayerRecord> entries;
    // Records that could not be read (a wrong number of values, a number that is not one) and
    // were left out.
    int skippedRecords = 0;
    // The date each left-out record's line shows ("" where it shows none), in file order.
    std::vector<std::string> skippedDates;
    // The file had the 23 columns of the older form.
    bool olderForm = false;
};

ParsedLog ParseLogText(std::string_view text);
// The whole file for the first `count` entries.
std::string LogTextOf(const std::vector<LayerRecord>& entries, size_t count);

} // namespace mapwright
