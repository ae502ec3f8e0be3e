// The settings' list of printers: each printer counts once however it is written, a list holds
// as many printers as a printer list does, the hex form is read in either letter case, and a
// serial typed as text matches the printer's in any letter case.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "settings/printer_choice.h"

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
        {"a serial in lower case and its hex form", "qx421001, hex:5158343231303031", kChoiceRead,
         1},
        {"a hex form and its serial in lower case", "hex:5158343231303031, qx421001", kChoiceRead,
         1},
        {"the hex form in capitals", "HEX:5158343231303031, Hex:5158343231303032", kChoiceRead, 2},
        {"as many as a list holds", Serials(kMaxChosenPrinters), kChoiceRead, kMaxChosenPrinters},
        {"as many, one of them twice", Serials(kMaxChosenPrinters) + ", QX4C0000", kChoiceRead,
         kMaxChosenPrinters},
        {"as many, the last in lower case and in hex",
         Serials(kMaxChosenPrinters - 1) + ", qx421001, HEX:5158343231303031", kChoiceRead,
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

// A printer's 8 serial bytes: `text` padded with zero bytes.
PrinterSerial SerialOf(const char* text) {
    PrinterSerial serial = {};
    const size_t length = strlen(text);
    memcpy(serial.bytes, text, length < kSerialLength ? length : kSerialLength);
    return serial;
}

// A serial typed as text matches without regard to ASCII letter case, from a to z and no further;
// a hex item matches byte for byte; a text item after the hex form of the same serial widens it.
TEST(PrinterChoice, ATextItemMatchesAnyLetterCaseAndAHexItemItsBytes) {
    struct Case {
        const char* what;
        const char* list;
        const char* printer;  // the printer's serial
        int chosen;
    };
    const Case cases[] = {
        {"typed in lower case, with a z", "qx4z0117", "QX4Z0117", 1},
        {"typed in capitals, the printer's in lower case", "QX4Z0117", "qx4z0117", 1},
        {"the neighbours of z are no letters", "qx4{0117", "QX4[0117", 0},
        {"nor the neighbours of a", "qx4`0117", "QX4@0117", 0},
        {"a shorter serial is no prefix", "QX42", "QX421001", 0},
        {"a hex item in lower case bytes", "hex:7178347a30313137", "QX4Z0117", 0},
        {"a text item after the hex form", "hex:5158343231303031, qx421001", "qx421001", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterChoice choice;
        char item[64] = {};
        ASSERT_EQ(ParsePrinterChoice(c.list, &choice, item, sizeof item), kChoiceRead);
        const PrinterSerial printer = SerialOf(c.printer);
        EXPECT_EQ(PrinterChosen(&choice, &printer), c.chosen);
    }
}

}  // namespace
