#include "app/logbook/log_file_format.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "platform/port/numbers.h"

namespace mapwright {
namespace {

constexpr size_t kLogColumns = 25;
constexpr size_t kOlderLogColumns = 23;
constexpr std::string_view kLogLineEnd = "\r\n";

const char* const kLogColumnNames[kLogColumns] = {"Name", "Dist(m)", "Moving time", "Ascent(m)", "Avg Speed", "Date",
    "Descent", "Downhill dist", "Downhill grade", "Downhill time", "Effort index", "Filename", "Flat distance",
    "Flat time", "Max Speed", "Num points", "Pace", "Stopped time", "Total time", "Difficulty Index", "Uphill distance",
    "Uphill grade", "Uphill time", "Type", "Notes"};

enum class LogValueKind { Text, Real, Integer };

struct LogColumn {
    LogValueKind kind;
    std::string LayerRecord::*text = nullptr;
    double LayerRecord::*real = nullptr;
};

LogColumn logTextColumn(std::string LayerRecord::*field) { return {LogValueKind::Text, field, nullptr}; }
LogColumn logRealColumn(double LayerRecord::*field) { return {LogValueKind::Real, nullptr, field}; }

// The columns in file order; the point count is the one integer.
const std::vector<LogColumn>& logColumns()
{
    static const std::vector<LogColumn> all = {logTextColumn(&LayerRecord::Name), logRealColumn(&LayerRecord::Length),
        logTextColumn(&LayerRecord::MovingTime), logRealColumn(&LayerRecord::Climb),
        logRealColumn(&LayerRecord::AvgSpeed), logTextColumn(&LayerRecord::Date), logRealColumn(&LayerRecord::Descend),
        logRealColumn(&LayerRecord::DownDist), logRealColumn(&LayerRecord::DownGrade),
        logTextColumn(&LayerRecord::DownTime), logRealColumn(&LayerRecord::Effort), logTextColumn(&LayerRecord::Path),
        logRealColumn(&LayerRecord::FlatDist), logTextColumn(&LayerRecord::FlatTime),
        logRealColumn(&LayerRecord::MaxSpeed), LogColumn{LogValueKind::Integer}, logTextColumn(&LayerRecord::Pace),
        logTextColumn(&LayerRecord::StoppedTime), logTextColumn(&LayerRecord::TotalTime),
        logRealColumn(&LayerRecord::Toughness), logRealColumn(&LayerRecord::UpDist),
        logRealColumn(&LayerRecord::UpGrade), logTextColumn(&LayerRecord::UpTime),
        logTextColumn(&LayerRecord::ActivityType), logTextColumn(&LayerRecord::Notes)};
    return all;
}

bool isLogLineEnd(char c) { return c == '\r' || c == '\n'; }

struct LogRecordText {
    std::vector<std::string> values;
    size_t end = 0; // the first character after the record's line end
    // A quote never closed: the record ends where the next one begins.
    bool unclosed = false;
};

struct LogQuotedEnd {
    size_t end = 0;
    bool unclosed = false;
};

// A quoted value: a doubled quote is one quote; a quote that a comma, a line end or the end of
// the text follows closes it; any other quote is part of the text, except one that opens a line:
// a text runs on over a line end (notes do), but a lone quote at the start of a line opens the
// next record, so the value before it never closed and ends at that line.
LogQuotedEnd readLogQuoted(std::string_view text, size_t at, std::string& value)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            value += text[i];
            continue;
        }
        if (i + 1 >= text.size() || text[i + 1] == ',' || isLogLineEnd(text[i + 1]))
            return {i + 1};
        if (text[i + 1] == '"') {
            ++i;
        } else if (isLogLineEnd(text[i - 1])) {
            return {i, true};
        }
        value += '"';
    }
    return {text.size()};
}

size_t skipLogLineEnd(std::string_view text, size_t at)
{
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return at;
}

LogRecordText readLogRecord(std::string_view text, size_t at)
{
    LogRecordText record;
    for (;;) {
        std::string value;
        if (at < text.size() && text[at] == '"') {
            const LogQuotedEnd quoted = readLogQuoted(text, at, value);
            if (quoted.unclosed) {
                record.unclosed = true;
                record.end = quoted.end;
                return record;
            }
            at = quoted.end;
        } else {
            while (at < text.size() && text[at] != ',' && !isLogLineEnd(text[at]))
                value += text[at++];
        }
        record.values.push_back(std::move(value));
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        record.end = skipLogLineEnd(text, at);
        return record;
    }
}

std::optional<LayerRecord> logEntryOf(const std::vector<std::string>& values, size_t columnCount)
{
    if (values.size() != columnCount)
        return std::nullopt;
    LayerRecord entry;
    for (size_t i = 0; i < columnCount; ++i) {
        const LogColumn& column = logColumns()[i];
        if (column.kind == LogValueKind::Text) {
            entry.*column.text = values[i];
        } else if (column.kind == LogValueKind::Real) {
            const std::optional<double> number = port::parseDouble(values[i]);
            if (!number)
                return std::nullopt;
            entry.*column.real = *number;
        } else {
            const std::optional<long long> count = port::parseInteger(values[i]);
            if (!count || *count < INT32_MIN || *count > INT32_MAX)
                return std::nullopt;
            entry.NumPoints = static_cast<int32_t>(*count);
        }
    }
    return entry;
}

size_t nextLogLineStart(std::string_view text, size_t at)
{
    const size_t lineEnd = text.find_first_of("\r\n", at);
    return lineEnd == std::string_view::npos ? text.size() : skipLogLineEnd(text, lineEnd);
}

// The first text of the log book's date form (mm-dd-yyyy) in the line, so that a record whose
// values cannot be read can still be named to the user.
std::string dateShownIn(std::string_view line)
{
    constexpr std::string_view kForm = "00-00-0000";
    for (size_t at = 0; at + kForm.size() <= line.size(); ++at) {
        bool matches = true;
        for (size_t i = 0; i < kForm.size() && matches; ++i)
            matches =
                kForm[i] == '-' ? line[at + i] == '-' : std::isdigit(static_cast<unsigned char>(line[at + i])) != 0;
        if (matches)
            return std::string(line.substr(at, kForm.size()));
    }
    return {};
}

bool isBlankLogLine(std::string_view text, size_t at) { return at < text.size() && isLogLineEnd(text[at]); }

void appendLogQuoted(std::string& out, const std::string& value)
{
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A value that is not a finite number would not read back: it is kept as 0.
void appendLogReal(std::string& out, double value)
{
    out += port::formatShortestFixed(std::isfinite(value) ? value : 0);
}

} // namespace

ParsedLog ParseLogText(std::string_view text)
{
    ParsedLog parsed;
    const size_t headerEnd = text.find_first_of("\r\n");
    const std::string_view header = text.substr(0, headerEnd);
    parsed.olderForm = !header.ends_with("Notes\"");
    const size_t columnCount = parsed.olderForm ? kOlderLogColumns : kLogColumns;
    for (size_t at = nextLogLineStart(text, 0); at < text.size();) {
        if (isBlankLogLine(text, at)) {
            at = skipLogLineEnd(text, at);
            continue;
        }
        LogRecordText record = readLogRecord(text, at);
        std::optional<LayerRecord> entry;
        if (!record.unclosed)
            entry = logEntryOf(record.values, columnCount);
        if (entry) {
            parsed.entries.push_back(std::move(*entry));
            at = record.end;
            continue;
        }
        // A damaged record may have run on into the lines after it (a quote never closed): those
        // lines are read again on their own.
        ++parsed.skippedRecords;
        const size_t next = nextLogLineStart(text, at);
        parsed.skippedDates.push_back(dateShownIn(text.substr(at, next - at)));
        at = std::min(record.end, next);
    }
    return parsed;
}

std::string LogTextOf(const std::vector<LayerRecord>& entries, size_t count)
{
    std::string out;
    for (size_t i = 0; i < kLogColumns; ++i) {
        if (i > 0)
            out += ',';
        appendLogQuoted(out, kLogColumnNames[i]);
    }
    out += kLogLineEnd;
    for (size_t e = 0; e < count && e < entries.size(); ++e) {
        const LayerRecord& entry = entries[e];
        for (size_t i = 0; i < kLogColumns; ++i) {
            if (i > 0)
                out += ',';
            const LogColumn& column = logColumns()[i];
            if (column.kind == LogValueKind::Text)
                appendLogQuoted(out, entry.*column.text);
            else if (column.kind == LogValueKind::Real)
                appendLogReal(out, entry.*column.real);
            else
                out += std::to_string(entry.NumPoints);
        }
        out += kLogLineEnd;
    }
    return out;
}

} // namespace mapwright
