// A length of time as the tool says it to people: "45 s", "3 min 10 s", "1 h 2 min". The
// history's durations and the estimates made from them ("about 3 min 10 s") read alike.
#ifndef QX40_TEXT_DURATION_TEXT_H
#define QX40_TEXT_DURATION_TEXT_H

#include <stdint.h>

#include <string>

// `milliseconds` to the nearest second: under a minute "S s"; under an hour "M min S s" ("M min"
// on the minute); from an hour on "H h M min" ("H h" on the hour), the seconds left out.
std::string DurationText(uint64_t milliseconds);

#endif
