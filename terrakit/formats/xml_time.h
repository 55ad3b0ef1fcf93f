#pragma once
// Times as the XML formats write them, and the engine's one UTC calendar. Every time in a file
// is UTC; nothing here reads the process time zone, so results never depend on TZ.
#include <cstdint>
#include <string>
#include <string_view>

namespace terrakit {

// Seconds since 1970-01-01 00:00:00 UTC of a broken-down UTC time (month 0-11, year counted from
// 1900). -1 for a month outside 0-11 or a year before 1970. Day, hour, minute and second are not
// range-checked: values out of range simply add.
int64_t makeTimeUtc(int32_t second, int32_t minute, int32_t hour, int32_t day, int32_t month, int32_t year);

struct UtcFields {
    int64_t year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Calendar fields of a time; false for a time before 1970, which files never carry.
bool utcFieldsOf(int64_t time, UtcFields& fields);

// "2010-06-01T12:30:45Z"; empty for a time before 1970 (writers then leave the element out).
std::string formatIsoTime(int64_t time);

// The time text of a track point: formatIsoTime without a fraction, else the seconds followed by
// the fraction's three decimals and "Z" ("2010-06-01T12:30:45.250Z"). Any fraction above 0 keeps
// the decimals, also one that rounds to ".000"; one that rounds to a whole second carries into
// the seconds. Empty for a time before 1970.
std::string formatPointTime(int64_t time, float fraction);

// Reads "yyyy-mm-ddThh:mm:ss" with an optional fraction and zone designator ("Z", "+hh:mm",
// "-hh:mm", "+hhmm", "+hh") at the start of text (leading white space skipped); the zone is
// applied, so the result is UTC. The separator between date and time must be "T" unless
// anySeparator is set. -1 when the text is not a complete date and time or the date is out of
// range; fraction is then 0. used (when given) receives the number of characters read.
int64_t parseIsoTime(std::string_view text, float& fraction, bool anySeparator = false, size_t* used = nullptr);

} // namespace terrakit
