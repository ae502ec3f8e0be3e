// The names a file of the simulator's may hold (a scenario, the kit's rehearsal.ini, a file of
// faults), judged by the tool's own rules: a mistyped name in a rehearsal must not give a clean
// run that never had the printer or the fault it meant.
#ifndef QX40_SIMULATOR_SIM_NAMES_H
#define QX40_SIMULATOR_SIM_NAMES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/profile_reader.h"

// Judges the names of `lines` (the file at `path` as the reader sees it). Answers true when the
// simulator reads every section and key there; false with the text of the one error line
// (without "Error: ") in `refusal` for the first that it does not: a section or a key it does
// not know (with the name it is a near miss of, when there is one), a key before any section,
// an [IMAGES] key that is not a SHA-256 of 64 hex digits, or an [IMAGES] value that is not a
// kind and a version. Notes (';', '#') are left alone.
bool SimJudgeNames(const std::vector<ProfileLine>& lines, const std::string& path,
                   std::string* refusal);

// Whether `lines` try to mark their file as the rehearsal kit and mistype it: a section that is a
// near miss of [REHEARSAL], or a key in [REHEARSAL] that is not KIT. Such a file is judged as the
// kit's, so that the typo stops the rehearsal in place of giving the built-in fleet.
bool SimMistypedKitMark(const std::vector<ProfileLine>& lines);

// Reads an [IMAGES] value, "KIND hh.hh" (a kind in any letter case, spaces, two hex digits, a
// point, two hex digits), into the kind's index in step order and the version's two bytes.
bool SimParseImageVersion(const std::string& value, int* kind, uint8_t* major, uint8_t* minor);

#endif
