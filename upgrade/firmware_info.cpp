#include "firmware_info.h"

#include <stdio.h>
#include <string.h>

#include "error_text.h"
#include "platform.h"
#include "printer_selection.h"

namespace {

enum { kTextBufferSize = 20 };

// Copies a field of up to `length` bytes into a buffer that ends in zero bytes past it.
void CopyField(char* text, const uint8_t* block, int offset, int length) {
    memcpy(text, block + offset, static_cast<size_t>(length));
}

}  // namespace

void PrintInfoHeader(int section) {
    const int kind = ImageKindOfReadoutBlock(section);
    if (kind < 0) return;
    // Every block but the first stands after an empty line.
    PlatformPrint("%s----- %s -----\n", section == 1 ? "" : "\n", kImageKinds[kind].name);
}

void PrintProgramBlocks(const uint8_t* record) {
    char name[kTextBufferSize] = {};
    char type[kTextBufferSize] = {};
    char date[kTextBufferSize] = {};
    for (int section = 1; section <= kImageKindCount; ++section) {
        const uint8_t* block = record + kImageKinds[ImageKindOfReadoutBlock(section)].blockOffset;
        PrintInfoHeader(section);
        CopyField(name, block, kProgramNameOffset, kProgramNameLength);
        PlatformPrint("Program Name  = %.8s\n", name);
        CopyField(type, block, kProgramTypeOffset, kProgramTypeLength);
        PlatformPrint("Program Type  = %.16s\n", type);
        CopyField(date, block, kCreateDateOffset, kCreateDateLength);
        PlatformPrint("Create Date   = %.10s\n", date);
        PlatformPrint("Version       = %.2x.%.2x \n",
                      static_cast<unsigned>(block[kVersionMajorOffset]),
                      static_cast<unsigned>(block[kVersionMinorOffset]));
    }
}

StepResult ShowFirmwareInfo(uint16_t printerNumber, const PrinterLibrary* lib,
                            const PlatformClock* clock, uint8_t* shown) {
    const StepResult connected = ConnectPrinter(lib, printerNumber, clock, kConnectCloses);
    if (connected != kStepDone) return connected;
    // Zero-filled: a library that fills less than the whole record leaves zeros, never stale
    // memory, in the blocks read below.
    uint8_t record[kEngineInfoLength] = {};
    uint32_t length = kEngineInfoLength;
    if (!lib->getInfo(PINFTAG_ENGID, record, &length)) {
        PlatformPrint("PINFTAG_ENGID information acquisition failure.\n");
        NoteOwnFailure("PINFTAG_ENGID information acquisition failure.");
        lib->close();
        return kStepFailed;
    }
    PlatformPrint("verifying the information on the upgraded firmware.\n\n");
    PrintProgramBlocks(record);
    if (shown != nullptr) memcpy(shown, record, sizeof record);
    lib->close();
    return kStepDone;
}
