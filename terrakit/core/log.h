#pragma once
// The engine's one log file. Nothing is written before initLogFile opens it or after it is
// closed. Each call writes its whole text at once and it reaches the file before the call
// returns, so lines of different threads never interleave and a line written before a crash
// is on disk.
#include <string>

namespace terrakit {

// printf-style; numbers are formatted in the "C" locale. Adds nothing: no time stamp, no line end.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes "NT: " and the system's text for the calling thread's last error (errno), verbatim.
void logLastError();
// Writes text as it is (never used as a format).
void logText(const std::string& text);

// Opens (replacing) the log and writes the banner "Mapwright 5.800 Log Begin\n".
bool initLogFile(const std::string& path);
// Closes the log; logging does nothing afterwards.
void closeLogFile();
// Closes the log so that its file can be read whole (the crash reporter's upload), and
// reopens it for appending.
void suspendLogFile();
bool resumeLogFile();
std::string logFilePath();
bool logIsOpen();

// The engine's version, as getVersion answers it.
inline constexpr float kEngineVersion = 5.8f;

} // namespace terrakit
