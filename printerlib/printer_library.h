// The maker's printer library as the tool sees it: the shared types, the ten operations and
// the record of function pointers through which the tool calls them.
#ifndef QX40_PRINTERLIB_PRINTER_LIBRARY_H
#define QX40_PRINTERLIB_PRINTER_LIBRARY_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/image_kinds.h"

// The maker's 32-bit library uses the standard calling convention; 64-bit Windows and every
// other system have one convention only.
#if defined(_WIN32) && !defined(_WIN64)
#define PRN_CALL __stdcall
#else
#define PRN_CALL
#endif

// An error or status code of the library (texts in the program's message table).
typedef uint16_t LibraryCode;

static const int kSerialLength = 8;  // one PrinterSerial: 8 bytes, no terminator
static const int kSerialListSize = 1024;
static const int kMaxPrinters = kSerialListSize / kSerialLength;  // 128
static const int kEngineInfoLength = 267;

// The 8 bytes that name a printer.
typedef struct PrinterSerial {
    uint8_t bytes[kSerialLength];
} PrinterSerial;

// The list the library fills: PrinterSerial entries back to back; a printer's number is its
// entry index.
typedef struct SerialList {
    PrinterSerial entries[kMaxPrinters];
} SerialList;

static_assert(sizeof(PrinterSerial) == kSerialLength && sizeof(SerialList) == kSerialListSize,
              "the library's list is 128 serials of 8 bytes back to back");

// The list as the library fills it: its 1024 bytes.
inline uint8_t* SerialListBytes(SerialList* list) {
    return reinterpret_cast<uint8_t*>(list->entries);
}

// The information tag of the engine-information record.
static const int32_t PINFTAG_ENGID = 3;

// The selector the tool always opens the library with.
static const int32_t kOpenSelector = -1;

#ifdef __cplusplus
extern "C" {
#endif

typedef int(PRN_CALL* PrnOpenFn)(int32_t selector, LibraryCode* code);
typedef uint16_t(PRN_CALL* PrnGetPrinterListFn)(uint8_t* serialList);
typedef uint8_t(PRN_CALL* PrnSelectByNumberFn)(uint8_t number, LibraryCode* code);
typedef const uint8_t*(PRN_CALL* PrnSelectBySerialFn)(const uint8_t* serial, LibraryCode* code);
typedef int(PRN_CALL* PrnStartDownloadFn)(int32_t kindCode, uint8_t reset, uint32_t size,
                                          LibraryCode* code);
typedef int(PRN_CALL* PrnSendDataFn)(const void* data, uint32_t* count, LibraryCode* code);
typedef int(PRN_CALL* PrnEndDownloadFn)(LibraryCode* code);
typedef int(PRN_CALL* PrnCloseFn)(void);
typedef int(PRN_CALL* PrnGetInfoFn)(int32_t tag, void* record, uint32_t* length);
typedef int(PRN_CALL* PrnGetStatusFn)(LibraryCode* status);

// The operations as the library exports them (ordinal in the comment). The simulator defines
// them; the tool never calls them by these declarations, only through a PrinterLibrary.
int PRN_CALL PrnOpen(int32_t selector, uint16_t* code);                            // 50
uint16_t PRN_CALL PrnGetPrinterList(uint8_t* serialList);                          // 6
uint8_t PRN_CALL PrnSelectByNumber(uint8_t number, uint16_t* code);                // 7
const uint8_t* PRN_CALL PrnSelectBySerial(const uint8_t* serial, uint16_t* code);  // 8
int PRN_CALL PrnStartDownload(int32_t kindCode, uint8_t reset, uint32_t size,
                              uint16_t* code);                                // 51
int PRN_CALL PrnSendData(const void* data, uint32_t* count, uint16_t* code);  // 53
int PRN_CALL PrnEndDownload(uint16_t* code);                                  // 52
int PRN_CALL PrnClose(void);                                                  // 3
int PRN_CALL PrnGetInfo(int32_t tag, void* record, uint32_t* length);         // 9
int PRN_CALL PrnGetStatus(uint16_t* status);                                  // 15

#ifdef __cplusplus
}
#endif

// The ten operations, one line each: the exported name, the export ordinal, the field of the
// PrinterLibrary record, and the bytes of arguments (the 32-bit standard-call decoration). The
// record, the binder and the simulator's module-definition file all come from this list.
#define QX40_PRINTER_OPERATIONS(X)             \
    X(PrnOpen, 50, open, 8)                    \
    X(PrnGetPrinterList, 6, getPrinterList, 4) \
    X(PrnSelectByNumber, 7, selectByNumber, 8) \
    X(PrnSelectBySerial, 8, selectBySerial, 8) \
    X(PrnStartDownload, 51, startDownload, 16) \
    X(PrnSendData, 53, sendData, 12)           \
    X(PrnEndDownload, 52, endDownload, 4)      \
    X(PrnClose, 3, close, 0)                   \
    X(PrnGetInfo, 9, getInfo, 12)              \
    X(PrnGetStatus, 15, getStatus, 4)

// The ten operations as the tool calls them: filled by the binder from the loaded library, or
// by a test with fakes.
#define QX40_RECORD_FIELD(name, ordinal, field, argumentBytes) name##Fn field;
typedef struct PrinterLibrary {
    QX40_PRINTER_OPERATIONS(QX40_RECORD_FIELD)
} PrinterLibrary;
#undef QX40_RECORD_FIELD

// What a library says of itself when it is our simulator: its printers are the packaged
// rehearsal kit's, which remember from run to run, or cannot, or other simulated printers. Any
// simulated printers are a rehearsal; only the kit's remember.
enum LibraryRehearsal {
    kNoRehearsal = 0,
    kRehearsalKit = 1,
    kRehearsalKitForgets = 2,
    kRehearsalSimulator = 3,
};

// A loaded printer library and its bound operations; `handle` is the platform's handle of the
// loaded module, null when nothing is loaded.
typedef struct BoundLibrary {
    PrinterLibrary operations;
    void* handle;
    char path[kLibraryPathSize];           // the full path it was loaded from
    char failure[kLibraryPathSize + 512];  // why it was not, as the error line says it
    LibraryRehearsal rehearsal;
} BoundLibrary;

// Loads the printer library from the program's own folder or the system's library folders
// (never from the working directory) and binds its ten operations. Answers 1 when all ten are
// bound; otherwise leaves nothing loaded, puts the text of the one error line to print in
// `failure` (naming the library file, and the missing operation) and answers 0. A library that
// exports QX40SimRehearsal by name (our simulator, nothing else) is asked whether its printers
// are simulated and whether they are the rehearsal kit's; every answer but 0 is a rehearsal. The
// maker's library is asked nothing beyond its ten operations.
int BindPrinterLibrary(BoundLibrary* bound);

// Unloads what BindPrinterLibrary loaded; safe on a record that holds nothing.
void UnbindPrinterLibrary(BoundLibrary* bound);

#endif
