// Fuzz target: the readout over arbitrary engine-information records and lengths written back.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "steps/firmware_info.h"
#include "support/test_files.h"

namespace {

// Bytes outside the four blocks hold this value, which no block byte is given: a readout that
// strays outside the blocks prints it.
const uint8_t kStray = 0x01;

uint8_t gRecord[kEngineInfoLength];
uint32_t gLengthBack = 0;

int PRN_CALL Open(int32_t, uint16_t*) {
    return 1;
}
uint16_t PRN_CALL List(uint8_t* list) {
    memcpy(list, "FUZZPRN1", 8);
    return 1;
}
const uint8_t* PRN_CALL SelectBySerial(const uint8_t* serial, uint16_t*) {
    return serial;
}
int PRN_CALL Close(void) {
    return 1;
}
int PRN_CALL GetInfo(int32_t, void* record, uint32_t* length) {
    // Fills no more than it was asked for and writes back any length.
    memcpy(record, gRecord, *length < sizeof gRecord ? *length : sizeof gRecord);
    *length = gLengthBack;
    return 1;
}

bool InBlock(int i) {
    for (int offset : {39, 115, 191, 229}) {  // MAIN, DSP, USB and TABLE
        if (i >= offset && i < offset + 36) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    memcpy(&gLengthBack, data, 4);
    data += 4;
    size -= 4;
    size_t used = 0;
    for (int i = 0; i < kEngineInfoLength; ++i) {
        uint8_t byte = used < size ? data[used++] : 0;
        if (byte == kStray) byte = 0x02;
        gRecord[i] = InBlock(i) ? byte : kStray;
    }
    const PrinterLibrary lib = {Open,    List,    nullptr, SelectBySerial, nullptr,
                                nullptr, nullptr, Close,   GetInfo,        nullptr};
    const std::string path = FuzzScratchFile("readout.txt");
    if (freopen(path.c_str(), "w", stdout) == nullptr) abort();
    const PlatformClock clock{nullptr, nullptr, nullptr};
    const PrinterSerial serial = {{'F', 'U', 'Z', 'Z', 'P', 'R', 'N', '1'}};
    ShowFirmwareInfo(&serial, &lib, &clock, nullptr);
    fflush(stdout);
    const std::string out = ReadFile(path);
    if (out.find(static_cast<char>(kStray)) != std::string::npos) abort();
    if (out.find("verifying the information on the upgraded firmware.\n\n----- MAIN -----\n") !=
        0) {
        abort();
    }
    return 0;
}
