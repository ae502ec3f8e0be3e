// The times the record of a run carries: UTC, as text, and read back.
#ifndef QX40_RECORD_UTC_TIME_H
#define QX40_RECORD_UTC_TIME_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// Now, as UTC to the second ("2026-12-18T14:00:00Z") or to the millisecond
// ("2026-12-18T14:00:00.123Z"); empty when the system cannot tell it.
void UtcNow(char* text, size_t size);
void UtcNowToTheMillisecond(char* text, size_t size);

// A time as these write it (with or without milliseconds) in seconds since 1970-01-01 UTC;
// answers false for any other text.
bool UtcTimeSeconds(const std::string& text, int64_t* seconds);

// The computer's local date and time of a time these write, "2026-12-18 14:02", or `utc` as it
// stands when it cannot be told.
std::string LocalTimeOfUtc(const std::string& utc);

// Milliseconds of a clock that never goes back, for the length of a step.
int64_t SteadyMilliseconds(void);

#endif
