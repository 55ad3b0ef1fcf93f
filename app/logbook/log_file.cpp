#include "app/logbook/log_file.h"

#include <cerrno>

#include "platform/forms/msgbox.h"
#include "platform/port/regular_file.h"
#include "platform/port/safe_file.h"
#include "platform/port/text_encoding.h"

#include "app/logbook/log_entries.h"
#include "app/logbook/log_file_format.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

struct LogFileState {
    // Replacing the file would lose nothing that was not read.
    bool readWhole = true;
    // The file as it was read when it was not read whole: kept as the backup before the first
    // write replaces it.
    std::string damagedText;
    bool damagedTextKnown = false;
};

LogFileState& logFileState()
{
    static LogFileState state;
    return state;
}

enum class LogSlurp { Ok, Missing, Failed };

LogSlurp readWholeLogFile(const std::string& path, std::string& text)
{
    struct stat info { };
    const int fd = port::openRegularFile(path, O_RDONLY, 0, info);
    if (fd < 0)
        return errno == ENOENT ? LogSlurp::Missing : LogSlurp::Failed;
    text.clear();
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return got < 0 ? LogSlurp::Failed : LogSlurp::Ok;
}

// Keeps the file as it was read before it is replaced; false when the backup could not be made.
bool backUpDamagedLogFile(const std::string& path)
{
    LogFileState& state = logFileState();
    if (state.readWhole)
        return true;
    if (!state.damagedTextKnown)
        return false;
    if (!port::saveFileSafely(path + ".bak", state.damagedText))
        return false;
    state = {};
    return true;
}

} // namespace

std::string LogFilePath() { return DefaultTrackDirectory + "/MWLog.csv"; }

LogReadResult ReadLogFile()
{
    LogFileState& state = logFileState();
    std::string text;
    const LogSlurp slurp = readWholeLogFile(LogFilePath(), text);
    if (slurp == LogSlurp::Missing) {
        state = {};
        return LogReadResult::Missing;
    }
    if (slurp == LogSlurp::Failed) {
        state.readWhole = false;
        state.damagedTextKnown = false;
        return LogReadResult::Unreadable;
    }
    const std::string utf8 = port::isValidUtf8(text) ? text : port::windows1252ToUtf8(text);
    ParsedLog parsed = ParseLogText(utf8);
    ReplaceLogEntries(std::move(parsed.entries));
    LogChanged = false;
    state.readWhole = parsed.skippedRecords == 0;
    state.damagedTextKnown = !state.readWhole;
    state.damagedText = state.readWhole ? std::string() : text;
    return LogReadResult::Read;
}

bool writeLogfile()
{
    const std::string path = LogFilePath();
    if (!backUpDamagedLogFile(path) || !port::saveFileSafely(path, LogTextOf(LogBook, static_cast<size_t>(LogCount)))) {
        forms::MsgBox(kLogWriteError, forms::vbCritical);
        return false;
    }
    LogChanged = false;
    return true;
}

void RefreshLogFromFile()
{
    if (LogChanged && !writeLogfile())
        return;
    ReadLogFile();
}

void ForgetLogFileState() { logFileState() = {}; }

} // namespace mapwright
