#include "app/logbook/log_file_format.h"

#include <cmath>
#include <optional>

#include "platform/port/numbers.h"

namespace mapwright {
namespace {

constexpr size_t kColumns = 25;
constexpr size_t kOlderColumns = 23;
constexpr std::string_view kLineEnd = "\r\n";

const char* const kColumnNames[kColumns] = {"Name", "Dist(m)", "Moving time", "Ascent(m)", "Avg Speed", "Date",
    "Descent", "Downhill dist", "Downhill grade", "Downhill time", "Effort index", "Filename", "Flat distance",
    "Flat time", "Max Speed", "Num points", "Pace", "Stopped time", "Total time", "Difficulty Index",
    "Uphill distance", "Uphill grade", "Uphill time", "Type", "Notes"};

enum class Kind { Text, Real, Integer };

struct Column {
    Kind kind;
    std::string LayerRecord::* text = nullptr;
    double LayerRecord::* real = nullptr;
};

Column textColumn(std::string LayerRecord::* field) { return {Kind::Text, field, nullptr}; }
Column realColumn(double LayerRecord::* field) { return {Kind::Real, nullptr, field}; }

// The columns in file order; the point count is the one integer.
const std::vector<Column>& columns()
{
    static const std::vector<Column> all = {textColumn(&LayerRecord::Name), realColumn(&LayerRecord::Length),
        textColumn(&LayerRecord::MovingTime), realColumn(&LayerRecord::Climb), realColumn(&LayerRecord::AvgSpeed),
        textColumn(&LayerRecord::Date), realColumn(&LayerRecord::Descend), realColumn(&LayerRecord::DownDist),
        realColumn(&LayerRecord::DownGrade), textColumn(&LayerRecord::DownTime), realColumn(&LayerRecord::Effort),
        textColumn(&LayerRecord::Path), realColumn(&LayerRecord::FlatDist), textColumn(&LayerRecord::FlatTime),
        realColumn(&LayerRecord::MaxSpeed), Column{Kind::Integer}, textColumn(&LayerRecord::Pace),
        textColumn(&LayerRecord::StoppedTime), textColumn(&LayerRecord::TotalTime),
        realColumn(&LayerRecord::Toughness), realColumn(&LayerRecord::UpDist), realColumn(&LayerRecord::UpGrade),
        textColumn(&LayerRecord::UpTime), textColumn(&LayerRecord::ActivityType), textColumn(&LayerRecord::Notes)};
    return all;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Record {
    std::vector<std::string> values;
    size_t end = 0; // the first character after the record's line end
};

// A quoted value: a doubled quote is one quote; a quote that a comma, a line end or the end of
// the text follows closes it; any other quote is part of the text.
size_t readQuoted(std::string_view text, size_t at, std::string& value)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            value += text[i];
            continue;
        }
        if (i + 1 >= text.size() || text[i + 1] == ',' || isLineEnd(text[i + 1]))
            return i + 1;
        if (text[i + 1] == '"')
            ++i;
        value += '"';
    }
    return text.size();
}

size_t skipLineEnd(std::string_view text, size_t at)
{
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return at;
}

Record readRecord(std::string_view text, size_t at)
{
    Record record;
    for (;;) {
        std::string value;
        if (at < text.size() && text[at] == '"') {
            at = readQuoted(text, at, value);
        } else {
            while (at < text.size() && text[at] != ',' && !isLineEnd(text[at]))
                value += text[at++];
        }
        record.values.push_back(std::move(value));
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        record.end = skipLineEnd(text, at);
        return record;
    }
}

std::optional<LayerRecord> entryOf(const std::vector<std::string>& values, size_t columnCount)
{
    if (values.size() != columnCount)
        return std::nullopt;
    LayerRecord entry;
    for (size_t i = 0; i < columnCount; ++i) {
        const Column& column = columns()[i];
        if (column.kind == Kind::Text) {
            entry.*column.text = values[i];
        } else if (column.kind == Kind::Real) {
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

size_t nextLineStart(std::string_view text, size_t at)
{
    const size_t lineEnd = text.find_first_of("\r\n", at);
    return lineEnd == std::string_view::npos ? text.size() : skipLineEnd(text, lineEnd);
}

bool isBlankLine(std::string_view text, size_t at) { return at < text.size() && isLineEnd(text[at]); }

void appendQuoted(std::string& out, const std::string& value)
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
void appendReal(std::string& out, double value) { out += port::formatShortestFixed(std::isfinite(value) ? value : 0); }

} // namespace

ParsedLog ParseLogText(std::string_view text)
{
    ParsedLog parsed;
    const size_t headerEnd = text.find_first_of("\r\n");
    const std::string_view header = text.substr(0, headerEnd);
    parsed.olderForm = !header.ends_with("Notes\"");
    const size_t columnCount = parsed.olderForm ? kOlderColumns : kColumns;
    for (size_t at = nextLineStart(text, 0); at < text.size();) {
        if (isBlankLine(text, at)) {
            at = skipLineEnd(text, at);
            continue;
        }
        Record record = readRecord(text, at);
        if (std::optional<LayerRecord> entry = entryOf(record.values, columnCount)) {
            parsed.entries.push_back(std::move(*entry));
            at = record.end;
            continue;
        }
        // A damaged record may have run on into the lines after it (a quote never closed): those
        // lines are read again on their own.
        ++parsed.skippedRecords;
        at = std::min(record.end, nextLineStart(text, at));
    }
    return parsed;
}

std::string LogTextOf(const std::vector<LayerRecord>& entries, size_t count)
{
    std::string out;
    for (size_t i = 0; i < kColumns; ++i) {
        if (i > 0)
            out += ',';
        appendQuoted(out, kColumnNames[i]);
    }
    out += kLineEnd;
    for (size_t e = 0; e < count && e < entries.size(); ++e) {
        const LayerRecord& entry = entries[e];
        for (size_t i = 0; i < kColumns; ++i) {
            if (i > 0)
                out += ',';
            const Column& column = columns()[i];
            if (column.kind == Kind::Text)
                appendQuoted(out, entry.*column.text);
            else if (column.kind == Kind::Real)
                appendReal(out, entry.*column.real);
            else
                out += std::to_string(entry.NumPoints);
        }
        out += kLineEnd;
    }
    return out;
}

} // namespace mapwright
