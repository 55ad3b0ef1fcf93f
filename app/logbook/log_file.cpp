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

// Why a file that could not be read at all is not written over.
constexpr const char* kUnreadLogKept = "the file could not be read, so it is not replaced";

// The backup's name: the log book file's with ".bak"; a later backup of other text gets a number
// (backUpDamagedLogFile).
std::string backupNameOf(const std::string& path) { return path + ".bak"; }

// Keeps the file as it was read before it is replaced, under a name of its own: an earlier backup,
// which holds what an earlier damaged file lost, is never written over. False, with the file that
// could not be written and why, when the backup could not be made; keptAs names the backup made.
bool backUpDamagedLogFile(const std::string& path, std::string* failedPath = nullptr, std::string* reason = nullptr,
    std::string* keptAs = nullptr)
{
    LogFileState& state = logFileState();
    if (state.readWhole)
        return true;
    if (!state.damagedTextKnown) {
        if (failedPath)
            *failedPath = path;
        if (reason)
            *reason = kUnreadLogKept;
        return false;
    }
    const std::string kept = port::keepTextUnderFreeName(backupNameOf(path), state.damagedText, reason);
    if (kept.empty()) {
        if (failedPath)
            *failedPath = backupNameOf(path);
        return false;
    }
    if (keptAs)
        *keptAs = kept;
    state = {};
    return true;
}

// The entries left out, named by their dates, and where the file as it was is kept. A line that
// shows no date is told apart: it is often the rest of a damaged entry that ran on.
std::string skippedEntriesMessage(const std::vector<std::string>& dates, const std::string& backup, bool kept)
{
    std::string named;
    size_t dated = 0;
    for (const std::string& date : dates) {
        if (date.empty())
            continue;
        named += (dated++ == 0 ? "" : ", ") + date;
    }
    const size_t undated = dates.size() - dated;
    std::string what;
    if (dated == 1)
        what = "The log book entry of " + named;
    else if (dated > 1)
        what = std::to_string(dated) + " log book entries (" + named + ")";
    if (undated > 0)
        what += (dated > 0 ? " and " : "") + std::to_string(undated) + (undated == 1 ? " line" : " lines") +
            " of the log book without a date";
    std::string message =
        what + (dates.size() == 1 ? " could not be read and was left out." : " could not be read and were left out.");
    if (kept)
        return message + "  The log book file as it was is kept as \"" + backup + "\".";
    return message + "  No copy of the file as it was could be made as \"" + backup +
        "\", so the log book will not be saved over it.";
}

// The damaged file the user was last told of: each later read of the same file is silent.
std::string& toldOfDamagedText()
{
    static std::string text;
    return text;
}

void tellOfSkippedEntries(const ParsedLog& parsed, const std::string& text, const std::string& path)
{
    std::string& toldOf = toldOfDamagedText();
    if (parsed.skippedRecords == 0 || text == toldOf)
        return;
    toldOf = text;
    // The copy is made now, so that the message can name it.
    std::string backup = backupNameOf(path);
    const bool kept = backUpDamagedLogFile(path, nullptr, nullptr, &backup);
    forms::MsgBox(skippedEntriesMessage(parsed.skippedDates, backup, kept), forms::vbExclamation);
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
    tellOfSkippedEntries(parsed, text, LogFilePath());
    return LogReadResult::Read;
}

bool writeLogfile()
{
    const std::string path = LogFilePath();
    std::string failedPath = path, reason;
    if (!backUpDamagedLogFile(path, &failedPath, &reason) ||
        !port::saveFileSafely(path, LogTextOf(LogBook, static_cast<size_t>(LogCount)), &reason)) {
        forms::MsgBox(port::writeFailureMessage(failedPath, reason), forms::vbCritical);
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

void ForgetLogFileState()
{
    logFileState() = {};
    toldOfDamagedText().clear();
}

} // namespace mapwright
