// The plan's total for a kiosk: one printer after another, or side by side over one link.
#include <gtest/gtest.h>

#include "upgrade/kiosk_estimate.h"

namespace {

// With all four kinds a printer's steps add up to 190 s, 30 s of it transfers. Two in turn take 2
// * 190 = 380 s; side by side, one whole chain plus the other's transfers take 190 + 30 = 220 s,
// and four take 190 + 3 * 30 = 280 s.
TEST(KioskEstimate, OneAfterAnotherEveryStepSideBySideOneChainAndTheOthersTransfers) {
    // USB 45 s (5 s of it a transfer), MAIN 95 s (15 s), DSP 30 s (7 s), TABLE 20 s (3 s).
    const StepTimes known[kImageKindCount] = {
        {45000, 5000}, {95000, 15000}, {30000, 7000}, {20000, 3000}};
    const StepTimes noDsp[kImageKindCount] = {
        {45000, 5000}, {95000, 15000}, {-1, -1}, {20000, 3000}};
    // Only the transfer time is missing: whole steps can still be summed, but side by side the
    // other printer's transfers cannot be added.
    const StepTimes oldDsp[kImageKindCount] = {
        {45000, 5000}, {95000, 15000}, {30000, -1}, {20000, 3000}};
    const int all[kImageKindCount] = {1, 1, 1, 1};
    // Three printers side by side: 45 + 2 * 5 = 55 s.
    const int noneButUsb[kImageKindCount] = {1, 0, 0, 0};
    // Leaves out the kind noDsp has no times for, so a total exists: 2 * (45 + 95 + 20) = 320 s.
    const int notDsp[kImageKindCount] = {1, 1, 0, 1};
    const int none[kImageKindCount] = {0, 0, 0, 0};
    const struct {
        const char* what;
        const StepTimes* times;
        const int* taken;
        int printers;
        int sideBySide;
        int64_t total;  // -1: no total
    } cases[] = {
        {"two one after another", known, all, 2, 0, 380000},
        {"two side by side", known, all, 2, 1, 220000},
        {"four side by side", known, all, 4, 1, 280000},
        {"four one after another", known, all, 4, 0, 760000},
        {"only the kinds taken count", known, noneButUsb, 3, 1, 55000},
        {"one printer has no total", known, all, 1, 0, -1},
        {"no printer", known, all, 0, 1, -1},
        {"no image", known, none, 2, 0, -1},
        {"a kind the history does not know", noDsp, all, 2, 0, -1},
        {"a kind it does not know but not taken", noDsp, notDsp, 2, 0, 320000},
        {"a transfer time not known, one after another", oldDsp, all, 2, 0, 380000},
        {"a transfer time not known, side by side", oldDsp, all, 2, 1, -1},
    };
    for (const auto& c : cases) {
        int64_t total = -1;
        const int given = KioskTotal(c.times, c.taken, c.printers, c.sideBySide, &total);
        // A row's -1 means a return of 0 is expected; total is then not compared.
        EXPECT_EQ(given, c.total >= 0 ? 1 : 0) << c.what;
        if (given) {
            EXPECT_EQ(total, c.total) << c.what;
        }
    }
}

TEST(KioskEstimate, TheLineSaysHowTheKioskRunsThem) {
    // 380000 ms is 380 s, or 6 * 60 + 20.
    EXPECT_EQ(KioskTotalLine(380000, 0), "In all about 6 min 20 s, one after another.");
    EXPECT_EQ(KioskTotalLine(220000, 1), "In all about 3 min 40 s, side by side.");
}

}  // namespace
