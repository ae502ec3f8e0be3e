/*
 * Turns milliseconds into short text: it rounds once to whole seconds, then picks the units by
 * size.
 */
#include "text/duration_text.h"

std::string DurationText(uint64_t milliseconds) {
    // Rounding comes before the unit is chosen, so 59,500 ms reads "1 min" and not "60 s".
    const uint64_t seconds = (milliseconds + 500) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) {
        const std::string minutes = std::to_string(seconds / 60) + " min";
        return seconds % 60 == 0 ? minutes : minutes + " " + std::to_string(seconds % 60) + " s";
    }
    const std::string hours = std::to_string(seconds / 3600) + " h";
    // Left-over seconds are dropped, not rounded: 3,659 s reads "1 h".
    const uint64_t minutes = seconds % 3600 / 60;
    return minutes == 0 ? hours : hours + " " + std::to_string(minutes) + " min";
}
