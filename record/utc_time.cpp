/*
 * Writes the current UTC time as text, reads such text back into seconds, and gives a steady clock
 * for measuring. UtcTimeSeconds checks the form field by field and leaves the calendar to
 * DaysFromCivil; LocalTimeOfUtc builds on it and falls back to its input.
 */
#include "record/utc_time.h"

#include <stdio.h>
#include <time.h>

#include <chrono>

#include "platform/platform.h"

namespace {

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so 399 is taken off a negative year to round down: year
    // -1 falls in era -1.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // March is month 0 here: April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the days of March.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and dayOfEra 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

bool Digits(const std::string& text, size_t at, size_t count, int64_t* value) {
    if (at + count > text.size()) return false;
    *value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

void UtcNow(char* text, size_t size) {
    const time_t now = time(nullptr);
    const struct tm* utc = gmtime(&now);
    if (utc == nullptr || strftime(text, size, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) text[0] = '\0';
}

void UtcNowToTheMillisecond(char* text, size_t size) {
    const auto now = std::chrono::system_clock::now();
    const time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    const struct tm* utc = gmtime(&seconds);
    char whole[24];
    if (utc == nullptr || strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", utc) == 0) {
        text[0] = '\0';
        return;
    }
    // Seconds and milliseconds come from the same reading of the clock, so they cannot straddle a
    // second.
    snprintf(text, size, "%s.%03ldZ", whole, milliseconds < 0 ? 0 : milliseconds);
}

bool UtcTimeSeconds(const std::string& text, int64_t* seconds) {
    int64_t year, month, day, hour, minute, second, fraction;
    // The order matters: each Digits call proves that the text reaches the position of the next
    // compare, which throws for a position past the end.
    if (!Digits(text, 0, 4, &year) || text.compare(4, 1, "-") != 0 || !Digits(text, 5, 2, &month) ||
        text.compare(7, 1, "-") != 0 || !Digits(text, 8, 2, &day) ||
        text.compare(10, 1, "T") != 0 || !Digits(text, 11, 2, &hour) ||
        text.compare(13, 1, ":") != 0 || !Digits(text, 14, 2, &minute) ||
        text.compare(16, 1, ":") != 0 || !Digits(text, 17, 2, &second)) {
        return false;
    }
    size_t end = 19;
    if (text.compare(19, 1, ".") == 0) {
        if (!Digits(text, 20, 3, &fraction)) return false;
        end = 23;
    }
    // The length is tested before text[end] is read. Second 60 is let through for a leap second.
    if (text.size() != end + 1 || text[end] != 'Z' || month < 1 || month > 12 || day < 1 ||
        day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

std::string LocalTimeOfUtc(const std::string& utc) {
    int64_t seconds = 0;
    char local[32];
    if (UtcTimeSeconds(utc, &seconds) && PlatformLocalDateTime(seconds, local, sizeof local)) {
        return local;
    }
    return utc;
}

// Only the difference of two readings means anything; the clock's zero is no calendar date.
int64_t SteadyMilliseconds(void) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
