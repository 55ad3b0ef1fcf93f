#pragma once
// The log book's file "MWLog.csv" in the default tracks folder, read into the table and written
// from it. A save never destroys the previous file, and a file that was not read whole is never
// replaced before the file as read is kept beside it as "MWLog.csv.bak".
#include <string>

namespace mapwright {

std::string LogFilePath();

enum class LogReadResult { Read, Missing, Unreadable };

// Replaces the table with the file's entries. A missing or unreadable file leaves the table as it
// was. Records that cannot be read are left out; the others are kept.
LogReadResult ReadLogFile();
// Writes the whole table; false when it could not be written, after a message box naming the
// file and the system's reason.
bool writeLogfile();
// Writes the table when it holds changes that are not in the file yet; then re-reads the file.
// When that write fails the table is kept, since reading would throw the changes away.
void RefreshLogFromFile();

// Test seam: forgets what is known about the file (as at the program's start).
void ForgetLogFileState();

} // namespace mapwright
