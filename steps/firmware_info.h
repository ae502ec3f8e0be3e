// Reading back and printing the programs a printer now holds.
#ifndef QX40_STEPS_FIRMWARE_INFO_H
#define QX40_STEPS_FIRMWARE_INFO_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "steps/step_result.h"

// Prints the header of block `section` (1 MAIN, 2 DSP, 3 USB, 4 TABLE); nothing for others.
void PrintInfoHeader(int section);

// Prints the four program blocks of an engine-information record.
void PrintProgramBlocks(const uint8_t* record);

// Reads the engine information of the printer `serial` into `record`
// (kEngineInfoLength bytes) and prints nothing but a failure. Answers as ShowFirmwareInfo.
StepResult ReadEngineInfo(const PrinterSerial* serial, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint8_t* record);

// Reads the engine information of the printer `serial` and prints its four programs.
// Answers kStepDone when the programs were printed, with the record copied to `shown`
// (kEngineInfoLength bytes) unless it is null; kStepFailed after a failure, reported on the
// console; kStepInterrupted when an interrupt came first: then nothing is read.
StepResult ShowFirmwareInfo(const PrinterSerial* serial, const PrinterLibrary* lib,
                            const PlatformClock* clock, uint8_t* shown);

#endif
