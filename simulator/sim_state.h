// The simulated printer library's state: a fleet of virtual printers and one library session.
#ifndef QX40_SIMULATOR_SIM_STATE_H
#define QX40_SIMULATOR_SIM_STATE_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "printerlib/printer_library.h"
#include "text/sha256.h"

// The ten operations, in the order of the operations list, as the journal and the fault table
// name them.
#define QX40_SIM_OPERATION(name, ordinal, field, argumentBytes) kOp##name,
enum SimOperation {
    QX40_PRINTER_OPERATIONS(QX40_SIM_OPERATION) kOpCount,
    kOpAny = kOpCount,  // a fault that counts every call
};
#undef QX40_SIM_OPERATION

// How a fault answers the call it hits.
enum SimFaultAction {
    kFaultFail,    // the operation's failure answer, with the fault's code
    kFaultNumber,  // PrnSelectByNumber answers `value`
    kFaultSerial,  // PrnSelectBySerial answers `serial`
    kFaultNull,    // PrnSelectBySerial answers no address
    kFaultStatus,  // PrnGetStatus answers `value`
    kFaultTake,    // PrnSendData reports `value` bytes taken
    kFaultCount,   // PrnGetPrinterList answers `value` printers
    kFaultAlter,   // the call is answered as usual, after the file `file` has its first byte
                   // changed, its size kept (an image changed in place)
    kFaultResize,  // the call is answered as usual, after the file `file` is cut or grown to
                   // `value` bytes (an image that changes under the tool's feet)
};

struct SimFault {
    int operation;   // SimOperation, or kOpAny
    uint32_t at;     // the k-th call (from 1) of that operation, or of all calls for kOpAny
    uint32_t times;  // how many calls in a row it hits from there; 0 = every call from there on
    int action;      // SimFaultAction
    uint16_t code;
    uint32_t value;
    uint8_t serial[kSerialLength];
    std::string file;
};

struct SimPrinter {
    uint8_t serial[kSerialLength];
    bool present;
    uint8_t info[kEngineInfoLength];          // the engine-information record
    uint32_t flashSize[kImageKindCount];      // what the last complete download of a kind wrote
    uint16_t flashChecksum[kImageKindCount];  // 16-bit sum of the first 64 bytes received
    uint32_t sendMax;                         // most bytes taken per send; 0 = all offered
    std::vector<uint16_t> statusSequence;     // answered after each download, the last repeated
    size_t statusPosition;
    bool rewriting;  // a download ended and its statuses are being told
    bool infoFail;
    uint32_t infoLength;                 // length written back by PrnGetInfo
    uint32_t infoFill;                   // bytes of the record PrnGetInfo writes, from its start
    bool keepsVersion[kImageKindCount];  // takes the kind's image but keeps showing its old block
    uint32_t rewriteMs;     // REWRITE_MS: busy that long after a download, then done; 0: STATUS
    uint32_t rewriteStart;  // the tick count when the last download ended
};

// A download in progress.
struct SimDownload {
    bool active;
    int kindCode;
    uint8_t reset;
    uint32_t size;
    uint32_t received;
    uint8_t head[64];  // the first bytes received
    uint8_t tail[64];  // the last bytes received (a ring of the last 64)
    FILE* savedImage;  // the received bytes, when QX40SIM_RECEIVED is set
    bool hashing;      // the kit knows images by their SHA-256: the file's digest is taken
    Sha256State hash;  // of the bytes in file order (a USB image's first 64 received go last)
};

// A version the kit gives an image it knows by the SHA-256 of its file: [IMAGES] DIGEST=MAIN 03.02.
struct SimKnownImage {
    uint8_t digest[kSha256Size];
    int kind;
    uint8_t major;
    uint8_t minor;
};

struct SimListChange {
    uint32_t after;                        // after the k-th list call; 0 = never
    int removeIndex;                       // printer (from 0) taken away, or -1
    uint8_t removedSerial[kSerialLength];  // the printer taken away, to know it when it is back
    uint32_t returnAfter;  // the removed printer is back after the k-th list call; 0 = never
    int replaceIndex;      // printer (from 0) swapped for a new one, or -1
    uint8_t serial[kSerialLength];
    std::vector<int> order;  // printers (from 0) in their new list order; the rest follow
};

// Where the simulated printers come from, and whether they remember: the packaged rehearsal kit
// finds its rehearsal.ini beside the library and keeps its printers in printers.state there. A
// scenario that QX40SIM_SCENARIO names is the tests' way in: the library keeps quiet about it, as
// the suites' transcripts are those of the maker's library; any other fleet is said to be
// simulated.
enum SimFleetSource {
    kSimNamedScenario,  // the file QX40SIM_SCENARIO names: nothing is kept
    kSimBuiltInFleet,   // no scenario and no kit: nothing is kept
    kSimKitRemembers,   // the kit, its printers kept from run to run
    kSimKitForgets,     // the kit, in a folder that cannot be written
};

struct SimState {
    bool loaded;
    SimFleetSource source;
    std::string refusal;  // why a rehearsal file is refused, as its error line says; every call
                          // then fails
    bool refusalSaid;
    std::string statePath;  // printers.state of the kit
    std::vector<SimKnownImage> knownImages;
    uint32_t linkKbps;  // LINK_KBPS: KiB a second the link carries; 0 = no limit
    double linkDebtMs;  // time the link is owed that a sleep has not yet paid
    std::vector<SimPrinter> printers;
    std::vector<SimFault> faults;
    SimListChange listChange;
    uint32_t callDelayMs;
    uint32_t statusDelayMs;
    std::string journalPath;
    std::string receivedDir;
    // The session.
    bool open;
    int selected;  // index into printers, or -1
    SimDownload download;
    uint32_t calls[kOpCount];
    uint32_t totalCalls;
    uint32_t listCalls;
};

// The one state of the loaded library.
SimState& Sim();

// Reads the scenario into a fresh state: the file QX40SIM_SCENARIO names; else the rehearsal kit
// when `kitFolder` holds a rehearsal.ini marked as one ([REHEARSAL] KIT=1), with its printers as
// printers.state there keeps them; else the built-in fleet. QX40SIM_FAULTS names a file whose
// keys are laid over the scenario's. A scenario or a file of faults that holds a name the
// simulator does not read is refused: nothing of it is loaded, and every call fails.
void SimLoadScenarioFrom(SimState* state, const std::string& kitFolder);

// The same, with the kit looked for beside the library itself.
void SimLoadScenario(SimState* state);

// Writes the kit's printers to printers.state, whole, when the kit remembers; a write that fails
// leaves it forgetting.
void SimSaveKit(SimState* state);

// Builds a printer's starting engine-information record: noise in every byte the tool does not
// read, believable program blocks in the four it does.
void SimBuildInfoRecord(SimPrinter* printer, int printerIndex);

// Writes one program block into a record at `offset`.
void SimWriteProgramBlock(uint8_t* record, int offset, const char* name, const char* type,
                          const char* date, uint8_t major, uint8_t minor);

// The kind of a library kind code, or -1 for an unknown code.
int SimKindOfCode(int kindCode);

// "USB", "MAIN", "DSP" or "TABLE" for a kind code; "?" for others.
const char* SimKindName(int kindCode);

// The name of an operation as it is exported.
const char* SimOperationName(int operation);

// Appends one line to the journal, when QX40SIM_JOURNAL is set.
void SimJournal(const SimState& state, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// 16 hex digits of a serial.
std::string SimSerialHex(const uint8_t* serial);

#endif
