/*
 * Holds the log table in memory and the questions asked of it. Entries are reached by position, so
 * the count, the generation number and the changed flag must move together with the table.
 * Elapsed-time texts are also turned into seconds here, for adding up.
 */
#include "app/logbook/log_entries.h"

#include <cctype>
#include <optional>
#include <utility>

#include "platform/forms/conversions.h"

namespace mapwright {

std::vector<LayerRecord> LogBook;
// Entries in use; LogBook may be longer, and its elements from this position on are spare room.
// Loops must stop here, not at LogBook.size().
int32_t LogCount = 0;
int32_t CurrentLogEntry = -1;
// Goes up when entries are replaced or removed, as a remembered position may then mean another
// entry. Appending leaves it alone because earlier positions keep their entries.
uint64_t LogGeneration = 0;
bool LogChanged = false;

namespace {

constexpr double kLogSecondsPerMinute = 60;
constexpr double kLogSecondsPerHour = 3600;
constexpr double kLogSecondsPerDay = 86400;

bool logAllDigits(const std::string& text)
{
    // An empty text would otherwise pass the loop unchallenged.
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The count written in the digits, none where there are more of them than a number holds.
std::optional<double> logDigitsValue(const std::string& digits)
{
    return logAllDigits(digits) ? forms::ParseUserNumber(digits) : std::nullopt;
}

} // namespace

int32_t AppendLogEntry(const LayerRecord& entry)
{
    const auto position = static_cast<size_t>(LogCount);
    // The table grows 1, 3, 7 and so on. Growing may move the elements, so pointers from
    // LogEntryAt do not outlast an append, and the entry passed in must not itself lie in LogBook.
    if (LogBook.size() <= position)
        LogBook.resize(position * 2 + 1);
    LogBook[position] = entry;
    LogChanged = true;
    return LogCount++;
}

void ClearLogEntries()
{
    LogBook.clear();
    LogCount = 0;
}

bool LoggedOn(const std::string& date)
{
    for (int32_t i = 0; i < LogCount; ++i)
        if (LogBook[static_cast<size_t>(i)].Date == date)
            return true;
    return false;
}

void ReplaceLogEntries(std::vector<LayerRecord> entries)
{
    // The count is taken before the move empties the source.
    LogCount = static_cast<int32_t>(entries.size());
    LogBook = std::move(entries);
    ++LogGeneration;
}

bool RemoveLogEntry(int32_t position)
{
    if (position < 0 || position >= LogCount)
        return false;
    LogBook.erase(LogBook.begin() + position);
    --LogCount;
    ++LogGeneration;
    LogChanged = true;
    return true;
}

LayerRecord* LogEntryAt(int32_t position)
{
    if (position < 0 || position >= LogCount || static_cast<size_t>(position) >= LogBook.size())
        return nullptr;
    return &LogBook[static_cast<size_t>(position)];
}

// The same path is enough; otherwise both times must match as texts. Only the first countBefore
// entries are compared, so a caller can leave out those added later.
bool IsAlreadyLogged(const LayerRecord& record, int32_t countBefore)
{
    for (int32_t i = 0; i < countBefore && i < LogCount; ++i) {
        const LayerRecord& entry = LogBook[static_cast<size_t>(i)];
        if (entry.Path == record.Path)
            return true;
        if (entry.MovingTime == record.MovingTime && entry.TotalTime == record.TotalTime)
            return true;
    }
    return false;
}

std::string ActivityOfIconCode(int code)
{
    switch (code) {
    case 1: return "Hiking";
    case 2: return "Cycling";
    case 3: return "Horse Riding";
    case 9: return "Running";
    case 10: return "Driving";
    case 11: return "Boating";
    default: return {};
    }
}

// The forms are h:mm:ss (hours of any width), m:ss, mm:ss, and "n day(s) h:mm:ss". A text that
// is none of them counts nothing rather than a guess from characters at fixed places.
double convElapsedToSeconds(const std::string& text)
{
    if (text.empty() || text.rfind("No", 0) == 0)
        return 0;
    double days = 0;
    std::string clock = text;
    if (const size_t blank = text.find(' '); blank != std::string::npos) {
        const std::string dayCount = text.substr(0, blank);
        const size_t clockStart = text.rfind(' ');
        // With a single blank, as in "5 1:00", the length wraps round and the word becomes the
        // whole rest, "1:00", which is refused below.
        const std::string word = text.substr(blank + 1, clockStart - blank - 1);
        const std::optional<double> dayValue = logDigitsValue(dayCount);
        if (!dayValue || (word != "day" && word != "days"))
            return 0;
        days = *dayValue;
        clock = text.substr(clockStart + 1);
    }
    // A trailing colon leaves an empty last part, which is refused as not being digits.
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t colon = clock.find(':', start);
        parts.push_back(clock.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 3)
        return 0;
    std::vector<double> values;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::optional<double> value = logDigitsValue(parts[i]);
        // Parts after the first need exactly two digits, so "5:7" counts 0.
        if (!value || (i > 0 && parts[i].size() != 2))
            return 0;
        values.push_back(*value);
    }
    // Counting from the end serves both forms: "5:07" gives 7 + 300 = 307, and "2 days 1:02:03"
    // gives 3 + 120 + 3600 + 172800 = 176523.
    const size_t n = values.size();
    double seconds = values[n - 1] + values[n - 2] * kLogSecondsPerMinute;
    if (n == 3)
        seconds += values[0] * kLogSecondsPerHour;
    return seconds + days * kLogSecondsPerDay;
}

} // namespace mapwright
