// The firmware versions a run expects the printers to show: the settings' [VERSIONS], one key
// per image kind, each a version as the readout prints it ("03.02").
#ifndef QX40_SETTINGS_EXPECTED_VERSIONS_H
#define QX40_SETTINGS_EXPECTED_VERSIONS_H

#include <stdint.h>

#include "printerlib/image_kinds.h"

typedef struct ExpectedVersions {
    int given[kImageKindCount];  // the kind has a key
    uint8_t major[kImageKindCount];
    uint8_t minor[kImageKindCount];
    char text[kImageKindCount][kVersionTextSize];  // as the settings give it
    int skipCurrent;  // SKIP_CURRENT: a printer that shows every expected version gets no image
    int allowOlder;   // ALLOW_OLDER: a printer that runs a newer version still gets the set
} ExpectedVersions;

// Reads "hh.hh" (two hex digits, a point, two hex digits, either letter case) into the two
// version bytes. Answers 1 for a version of that form, 0 for anything else.
int ParseVersion(const char* text, uint8_t* major, uint8_t* minor);

// 1 when at least one kind has an expected version.
int AnyVersionExpected(const ExpectedVersions* versions);

// How the version `major`.`minor` a printer shows compares with the expected one of `kind`: the
// two as the 16-bit numbers they are (03.0a before 03.10, 04.00 after 03.ff). Answers 1 when the
// printer's is newer, 0 otherwise; ff.ff, what an erased block shows, is never newer.
int RunsNewerVersion(const ExpectedVersions* versions, int kind, uint8_t major, uint8_t minor);

#endif
