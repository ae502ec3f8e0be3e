#include "upgrade/kiosk_estimate.h"

#include "text/duration_text.h"

int KioskTotal(const StepTimes times[kImageKindCount], const int taken[kImageKindCount],
               int printers, int sideBySide, int64_t* total) {
    int64_t steps = 0;  // one printer's images, from its first transfer to its last wait
    int64_t sent = 0;   // one printer's share of the link
    int any = 0;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (!taken[k]) continue;
        if (times[k].milliseconds < 0 || (sideBySide && times[k].sentMilliseconds < 0)) return 0;
        steps += times[k].milliseconds;
        if (sideBySide) sent += times[k].sentMilliseconds;
        any = 1;
    }
    if (!any || printers < 2) return 0;
    // Side by side, every other printer's transfers hold up the last one's chain.
    *total = sideBySide ? steps + (printers - 1) * sent : printers * steps;
    return 1;
}

std::string KioskTotalLine(int64_t total, int sideBySide) {
    return "In all about " + DurationText(static_cast<uint64_t>(total)) +
           (sideBySide ? ", side by side." : ", one after another.");
}
