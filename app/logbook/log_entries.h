#pragma once
// The log book's table in memory: LogBook with its count LogCount, the selected entry, and the operations that add, find and remove entries. The table grows as entries are
// added, so no count of entries is ever refused or lost.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app_records.h"

namespace mapwright {

extern std::vector<LayerRecord> LogBook;
// The entries of LogBook: positions 0 to LogCount - 1.
extern int32_t LogCount;
// The selected entry: -1 none; LogCount while the editor builds a new hand-made entry.
extern int32_t CurrentLogEntry;
// Changes whenever entries may stand at other positions than before (a re-read, a removal), so
// that a position kept across such a change is known to be stale.
extern uint64_t LogGeneration;
// The table holds changes that are not yet in the file.
extern bool LogChanged;

// The path of a hand-made entry, which has no file behind it.
inline constexpr const char* kHandMadePath = "NULL";

// Appends a copy at position LogCount, growing the table when it is full; answers the position.
int32_t AppendLogEntry(const LayerRecord& entry);
// Empties the table (a new run of the main window).
void ClearLogEntries();
// Whether an entry's date text ("07-06-2010") is that one.
bool LoggedOn(const std::string& date);
// Replaces the whole table (positions 0 to count - 1 valid).
void ReplaceLogEntries(std::vector<LayerRecord> entries);
// Moves every later entry one position down; false outside 0 to LogCount - 1.
bool RemoveLogEntry(int32_t position);
// The entry at that position, or nullptr outside 0 to LogCount - 1.
LayerRecord* LogEntryAt(int32_t position);

// A loaded file counts as already logged when an entry below `countBefore` has its path, or
// both its moving and total time texts.
bool IsAlreadyLogged(const LayerRecord& record, int32_t countBefore);

// The activity type of the setting Icon's code; empty for a code without one.
std::string ActivityOfIconCode(int code);

// Seconds of a duration text ("0:08:30", "1 day 2:03:04", "45:00"); 0 for an empty text, "No
// time data" or a text in none of the duration forms.
double convElapsedToSeconds(const std::string& text);

} // namespace mapwright
