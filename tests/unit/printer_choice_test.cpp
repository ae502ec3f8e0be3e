// The settings' list of printers: each printer counts once however it is written, a list holds
// as many printers as a printer list does, and the hex form is read in either letter case.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "printer_choice.h"

namespace {

// `count` different serials, "QX4C0000", "QX4C0001", ..., separated by commas.
std::string Serials(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        char serial[16];
        snprintf(serial, sizeof serial, "QX4C%04d", i);
        list += (i == 0 ? "" : ", ") + std::string(serial);
    }
    return list;
}

struct ChoiceCase {
    const char* what;
    std::string list;
    PrinterChoiceResult result;
    int count;  // printers chosen, when read
};

TEST(PrinterChoice, EachPrinterCountsOnceAndAListHoldsAsManyAsAPrinterList) {
    const ChoiceCase cases[] = {
        {"a serial named twice", "QX4A0245, QX4A0245", kChoiceRead, 1},
        {"a serial and its hex form", "QX421001,hex:5158343231303031", kChoiceRead, 1},
        {"the hex form in capitals", "HEX:5158343231303031, Hex:5158343231303032", kChoiceRead, 2},
        {"as many as a list holds", Serials(kMaxChosenPrinters), kChoiceRead, kMaxChosenPrinters},
        {"as many, one of them twice", Serials(kMaxChosenPrinters) + ", QX4C0000", kChoiceRead,
         kMaxChosenPrinters},
        {"one more than a list holds", Serials(kMaxChosenPrinters + 1), kChoiceTooMany, 0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterChoice choice;
        char item[64] = {};
        ASSERT_EQ(ParsePrinterChoice(c.list.c_str(), &choice, item, sizeof item), c.result);
        if (c.result == kChoiceRead) {
            EXPECT_EQ(choice.count, c.count);
        }
    }
    PrinterChoice choice;
    char item[64] = {};
    ASSERT_EQ(ParsePrinterChoice("HEX:5158343231303031", &choice, item, sizeof item), kChoiceRead);
    EXPECT_EQ(memcmp(choice.serials[0], "QX421001", kSerialLength), 0);
}

}  // namespace
