/*
 * Fetches the engine-information record from one printer and prints the program name, type, date
 * and version of each block. ShowFirmwareInfo reads through ReadEngineInfo, which opens and closes
 * the library around a single query, and formats the record only after the connection is gone. A
 * connection that does not succeed passes its result straight up, so an interrupt stays distinct
 * from a failure.
 */
#include "steps/firmware_info.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "steps/error_text.h"
#include "steps/printer_selection.h"

namespace {

// Longer than the widest field printed, 16 characters, so that zero bytes remain behind the copied
// text.
enum { kTextBufferSize = 20 };

// Copies a field of up to `length` bytes into a buffer that ends in zero bytes past it.
void CopyField(char* text, const uint8_t* block, int offset, int length) {
    memcpy(text, block + offset, static_cast<size_t>(length));
}

}  // namespace

void PrintInfoHeader(int section) {
    // Sections count from 1 in the order of the readout, which need not be the order of the image
    // kinds; the lookup translates one to the other.
    const int kind = ImageKindOfReadoutBlock(section);
    if (kind < 0) return;
    // Every block but the first stands after an empty line.
    PlatformPrint("%s----- %s -----\n", section == 1 ? "" : "\n", kImageKinds[kind].name);
}

void PrintProgramBlocks(const uint8_t* record) {
    // Zeroed once for all blocks: every round overwrites the same bytes of each buffer, so the
    // zeros behind them stay and end the text.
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

StepResult ReadEngineInfo(const PrinterSerial* serial, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint8_t* record) {
    const StepResult connected = ConnectPrinter(lib, serial, clock, kConnectCloses);
    // The record has not been touched at this point, so callers must not read it unless the answer
    // is kStepDone.
    if (connected != kStepDone) return connected;
    // Zero-filled: a library that fills less than the whole record leaves zeros, never stale
    // memory, in the blocks read from it.
    memset(record, 0, kEngineInfoLength);
    uint32_t length = kEngineInfoLength;
    const int filled = lib->getInfo(PINFTAG_ENGID, record, &length);
    // Closed before the result is looked at, so that a failed query also gives the library back.
    lib->close();
    if (!filled) {
        PlatformPrint("PINFTAG_ENGID information acquisition failure.\n");
        // The line above goes out without "Error: " and leaves no record by itself, so the failure
        // is noted separately.
        NoteOwnFailure("PINFTAG_ENGID information acquisition failure.");
        return kStepFailed;
    }
    return kStepDone;
}

StepResult ShowFirmwareInfo(const PrinterSerial* serial, const PrinterLibrary* lib,
                            const PlatformClock* clock, uint8_t* shown) {
    uint8_t record[kEngineInfoLength];
    const StepResult read = ReadEngineInfo(serial, lib, clock, record);
    if (read != kStepDone) return read;
    PlatformPrint("verifying the information on the upgraded firmware.\n\n");
    PrintProgramBlocks(record);
    // `shown` is written only on success; after a failure or an interrupt the caller's bytes are
    // as they were. `record` is a local array, so sizeof gives its full length, not a pointer's.
    if (shown != nullptr) memcpy(shown, record, sizeof record);
    return kStepDone;
}
