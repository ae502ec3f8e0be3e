// What the end-to-end tests of the history share: a step's key, and the local time a run in the
// tests' zone (XST-5:30) says of a record's UTC time.
#ifndef QX40_TESTS_E2E_HISTORY_READING_H
#define QX40_TESTS_E2E_HISTORY_READING_H

#include <time.h>

#include <string>

#include "e2e/report_reading.h"

namespace e2e {

// The local date and time, to the minute, of a record's UTC time in XST-5:30.
inline std::string InZone(const std::string& utc) {
    struct tm parts = {};
    strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
    const time_t seconds = timegm(&parts) + 5 * 3600 + 30 * 60;
    struct tm local;
    gmtime_r(&seconds, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// A step's run, printer and kind: what its pending record and the record of its end share.
inline std::string StepKey(const json& record) {
    return record.value("run", "") + " " + record.value("serial_hex", "") + " " +
           record.value("kind", "");
}

}  // namespace e2e

#endif
