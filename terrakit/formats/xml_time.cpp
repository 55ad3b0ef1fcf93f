/*
 * Converts between seconds since 1970 in UTC and the date texts of XML files, using whole-number
 * calendar arithmetic rather than the C library's time functions. Parsing first tries the usual
 * 19-character form at fixed places and falls back to a cursor that accepts fields of other
 * widths. Both paths meet in makeTimeUtc, and the zone offset comes off last. Formatting runs the
 * other way, from a day count through civilFromDays to a text put together by hand. The functions
 * keep no state between calls.
 */
#include "terrakit/formats/xml_time.h"

#include <algorithm>
#include <cmath>

namespace terrakit {
namespace {

bool isLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years from year 1 through the given one; the difference of two such counts gives the leap
// days between them. Through 1999 it is 499 - 19 + 4 = 484, through 1969 it is 477, so seven lie
// between.
int64_t leapYearsThrough(int64_t year) { return year / 4 - year / 100 + year / 400; }

// Days from 1970-01-01 to the first of January of a year from 1970 on.
int64_t daysBeforeYear(int64_t year)
{
    // Counting through year - 1 leaves out the year's own leap day, which makeTimeUtc adds from
    // March on. For 2000: 365 * 30 + 7 = 10957 days.
    return 365 * (year - 1970) + leapYearsThrough(year - 1) - leapYearsThrough(1969);
}

// Proleptic Gregorian calendar date of a day count from 1970-01-01 (days >= 0); the era-based
// conversion keeps every step in whole numbers.
void civilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    // Moves the start of the count to 1 March of year 0. With years that begin in March the leap
    // day comes last, so it shifts no other month of its year.
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. The last term matters on day
    // 146096 alone, the final day of the 400 years: without it the division would give year 400
    // instead of 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and each run of five from there has 153 days. Day 306 of the
    // year gives month 10 and day 1, which is 1 January.
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the year that began the March before, so they belong to the next
    // calendar year.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// A cursor over the time text that reads numbers as "%d" does: blanks skipped, a sign allowed.
class TimeTextReader {
public:
    explicit TimeTextReader(std::string_view text) : text_(text) { }

    // On failure value is untouched and the cursor has passed blanks at most, since pos_ moves on
    // only once the number is accepted.
    bool readInt(int32_t& value)
    {
        skipBlanks();
        size_t p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
            negative = text_[p++] == '-';
        int64_t v = 0;
        size_t digits = 0;
        while (p < text_.size() && isDigit(text_[p])) {
            v = v * 10 + (text_[p++] - '0');
            // Stopping at the eleventh digit keeps v far inside 64 bits however long the run of
            // digits is; leading zeros count too.
            if (++digits > 10)
                return false;
        }
        if (digits == 0 || v > INT32_MAX)
            return false;
        value = static_cast<int32_t>(negative ? -v : v);
        pos_ = p;
        return true;
    }

    bool expect(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool anyChar()
    {
        if (pos_ >= text_.size())
            return false;
        ++pos_;
        return true;
    }

    // Digits directly at the cursor, as the fraction of a second they write.
    float readFraction()
    {
        // Summed in double and narrowed once at the end, so "25" gives 0.2 + 0.05. With no digits
        // the result is 0. The narrowing can give exactly 1.0, which parseIsoTime carries.
        double value = 0, scale = 0.1;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            value += (text_[pos_++] - '0') * scale;
            scale /= 10;
        }
        return static_cast<float>(value);
    }

    // Seconds east of UTC given by a zone designator at the cursor; 0 when there is none.
    int64_t readZoneOffset()
    {
        if (expect('Z'))
            return 0;
        if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-'))
            return 0;
        const int sign = text_[pos_] == '-' ? -1 : 1;
        size_t p = pos_ + 1;
        int hours = 0, minutes = 0;
        if (!twoDigits(p, hours))
            return 0;
        // If no minutes follow, the cursor returns here, before a colon, so "+05:x" uses up only
        // "+05". "+05:30" and "+0530" both give 19800.
        size_t afterHours = p;
        if (p < text_.size() && text_[p] == ':')
            ++p;
        if (!twoDigits(p, minutes))
            p = afterHours;
        pos_ = p;
        return sign * (hours * 3600 + minutes * 60);
    }

    size_t position() const { return pos_; }
    void skip(size_t count) { pos_ = std::min(text_.size(), pos_ + count); }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool twoDigits(size_t& p, int& value) const
    {
        if (p + 1 >= text_.size() || !isDigit(text_[p]) || !isDigit(text_[p + 1]))
            return false;
        value = (text_[p] - '0') * 10 + (text_[p + 1] - '0');
        p += 2;
        return true;
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() &&
            (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r' ||
                text_[pos_] == '\v' || text_[pos_] == '\f'))
            ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Every point of a saved track goes through here, so the text is put together digit by digit
// instead of through formatted output, which costs several times as much per point.
// milliseconds < 0: no fraction.
std::string isoTimeText(const UtcFields& f, long long milliseconds)
{
    // The largest 64-bit time has a 12-digit year, which makes the longest text 32 characters.
    char text[48];
    char* at = text;
    auto digits = [&at](long long value, int width) {
        int places = 1;
        for (long long rest = value / 10; rest > 0; rest /= 10)
            ++places; // a year past 9999 takes more than its four
        char* end = at + std::max(width, places);
        // Fills the field from its right end, so a short value gets leading zeros: 6 in width 2
        // becomes "06".
        for (char* d = end; d > at; value /= 10)
            *--d = static_cast<char>('0' + value % 10);
        at = end;
    };
    digits(f.year, 4);
    *at++ = '-';
    digits(f.month, 2);
    *at++ = '-';
    digits(f.day, 2);
    *at++ = 'T';
    digits(f.hour, 2);
    *at++ = ':';
    digits(f.minute, 2);
    *at++ = ':';
    digits(f.second, 2);
    if (milliseconds >= 0) {
        *at++ = '.';
        digits(milliseconds, 3);
    }
    *at++ = 'Z';
    return std::string(text, at);
}

} // namespace

int64_t makeTimeUtc(int32_t second, int32_t minute, int32_t hour, int32_t day, int32_t month, int32_t year)
{
    if (month < 0 || month > 11 || year < 70)
        return -1;
    const int64_t fullYear = int64_t{year} + 1900;
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = daysBeforeYear(fullYear) + kDaysBeforeMonth[month];
    // Month 2 is March, the first month after the leap day. 1 March 2000 is 10957 + 59 + 1 = day
    // 11017.
    if (month >= 2 && isLeapYear(fullYear))
        days += 1;
    days += int64_t{day} - 1;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

bool utcFieldsOf(int64_t time, UtcFields& fields)
{
    // Below zero, division would round towards 1970 and leave negative remainders, so the split
    // into days and seconds needs this check.
    if (time < 0)
        return false;
    const int64_t days = time / 86400;
    const int64_t rest = time % 86400;
    civilFromDays(days, fields.year, fields.month, fields.day);
    fields.hour = static_cast<int>(rest / 3600);
    fields.minute = static_cast<int>(rest / 60 % 60);
    fields.second = static_cast<int>(rest % 60);
    return true;
}

std::string formatIsoTime(int64_t time)
{
    UtcFields f;
    if (!utcFieldsOf(time, f))
        return {};
    return isoTimeText(f, -1);
}

std::string formatPointTime(int64_t time, float fraction)
{
    // Written as a negation so that NaN also takes the path without decimals.
    if (!(fraction > 0) || !std::isfinite(fraction))
        return formatIsoTime(time);
    const double wholeSeconds = std::floor(static_cast<double>(fraction));
    long long milliseconds = std::llround((fraction - wholeSeconds) * 1000.0);
    time += static_cast<int64_t>(wholeSeconds);
    // 0.9996 rounds to 1000 milliseconds, which would be written as four digits; the carry gives
    // the next second and ".000".
    if (milliseconds >= 1000) {
        time += 1;
        milliseconds -= 1000;
    }
    UtcFields f;
    if (!utcFieldsOf(time, f))
        return {};
    return isoTimeText(f, milliseconds);
}

namespace {

// "yyyy-mm-ddThh:mm:ss" written the usual way, with two digits per field, read at fixed places.
bool readCompactDateTime(std::string_view text, bool anySeparator, int32_t (&fields)[6])
{
    static constexpr int kStart[6] = {0, 5, 8, 11, 14, 17};
    static constexpr int kLength[6] = {4, 2, 2, 2, 2, 2};
    // A refusal here is no error: parseIsoTime then reads the text field by field and ignores what
    // was filled in so far.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':')
        return false;
    if (!anySeparator && text[10] != 'T')
        return false;
    for (int f = 0; f < 6; ++f) {
        int32_t v = 0;
        for (int k = 0; k < kLength[f]; ++k) {
            const char c = text[static_cast<size_t>(kStart[f] + k)];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        fields[f] = v;
    }
    return true;
}

} // namespace

int64_t parseIsoTime(std::string_view text, float& fraction, bool anySeparator, size_t* used)
{
    fraction = 0;
    if (used)
        *used = 0;
    TimeTextReader r(text);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t fields[6] = {};
    if (readCompactDateTime(text, anySeparator, fields)) {
        year = fields[0], month = fields[1], day = fields[2], hour = fields[3], minute = fields[4], second = fields[5];
        r.skip(19);
    } else {
        if (!r.readInt(year) || !r.expect('-') || !r.readInt(month) || !r.expect('-') || !r.readInt(day))
            return -1;
        if (anySeparator ? !r.anyChar() : !r.expect('T'))
            return -1;
        if (!r.readInt(hour) || !r.expect(':') || !r.readInt(minute) || !r.expect(':') || !r.readInt(second))
            return -1;
    }
    float fractionRead = r.expect('.') ? r.readFraction() : 0.0f;
    const int64_t offset = r.readZoneOffset();
    // Tested before 1900 is subtracted, which could overflow for a far negative year.
    if (year < 1970)
        return -1;
    int64_t time = makeTimeUtc(second, minute, hour, day, month - 1, year - 1900);
    if (time < 0)
        return -1;
    // Nine or more nines round to a whole second in single precision: carry it.
    if (fractionRead >= 1.0f) {
        fractionRead = 0;
        time += 1;
    }
    fraction = fractionRead;
    if (used)
        *used = r.position();
    // A zone east of UTC is ahead of it, so its offset comes off: 12:00:00+02:00 is 10:00:00 UTC.
    return time - offset;
}

} // namespace terrakit
