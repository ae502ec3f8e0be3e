// The virtual printers' engine records, kind tables and the journal.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "simulator/sim_state.h"

namespace {

// Clears the whole field before copying, so a shorter text leaves no old bytes behind it. A text
// of `length` bytes or more is cut and leaves no terminating zero.
void WriteField(uint8_t* block, int offset, int length, const char* text) {
    memset(block + offset, 0, static_cast<size_t>(length));
    const size_t n = strlen(text);
    memcpy(block + offset, text, n < static_cast<size_t>(length) ? n : static_cast<size_t>(length));
}

}  // namespace

SimState& Sim() {
    // Built on the first call and then shared by every library operation, so selection, download
    // and call counts carry over between calls.
    static SimState state;
    return state;
}

void SimBuildInfoRecord(SimPrinter* printer, int printerIndex) {
    // Noise that is never zero and never plain text, so that a reader that strays outside the
    // program blocks shows it at once.
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(printerIndex + 1);
    // The same index gives the same noise. This overwrites the whole record, so program blocks
    // have to be written after it.
    for (int i = 0; i < kEngineInfoLength; ++i) {
        seed = seed * 1664525u + 1013904223u;
        printer->info[i] = static_cast<uint8_t>(0x80u | ((seed >> 24) & 0x7Fu));
    }
}

void SimWriteProgramBlock(uint8_t* record, int offset, const char* name, const char* type,
                          const char* date, uint8_t major, uint8_t minor) {
    uint8_t* block = record + offset;
    WriteField(block, kProgramNameOffset, kProgramNameLength, name);
    WriteField(block, kProgramTypeOffset, kProgramTypeLength, type);
    WriteField(block, kCreateDateOffset, kCreateDateLength, date);
    block[kVersionMajorOffset] = major;
    block[kVersionMinorOffset] = minor;
}

int SimKindOfCode(int kindCode) {
    return ImageKindOfCode(kindCode);
}

const char* SimKindName(int kindCode) {
    const int kind = SimKindOfCode(kindCode);
    // A negative kind must not index the table.
    return kind < 0 ? "?" : kImageKinds[kind].name;
}

#define QX40_SIM_OPERATION_NAME(name, ordinal, field, argumentBytes) #name,
const char* SimOperationName(int operation) {
    // The names are indexed by operation number, so the macro list's order has to match those
    // numbers.
    const char* const names[kOpCount] = {QX40_PRINTER_OPERATIONS(QX40_SIM_OPERATION_NAME)};
    return operation >= 0 && operation < kOpCount ? names[operation] : "ANY";
}
#undef QX40_SIM_OPERATION_NAME

void SimJournal(const SimState& state, const char* format, ...) {
    // Without a path, or when the file cannot be opened, the line is dropped and the simulated
    // call carries on.
    if (state.journalPath.empty()) return;
    FILE* journal = PlatformOpenFile(state.journalPath.c_str(), "ab");
    if (journal == nullptr) return;
    va_list args;
    va_start(args, format);
    vfprintf(journal, format, args);
    va_end(args);
    fputc('\n', journal);
    fclose(journal);
}

std::string SimSerialHex(const uint8_t* serial) {
    char text[2 * kSerialLength + 1];
    // Each step writes two digits and a zero that the next step overwrites; bytes 0x0A, 0xFF give
    // "0aff".
    for (int i = 0; i < kSerialLength; ++i) snprintf(text + 2 * i, 3, "%02x", serial[i]);
    return text;
}
