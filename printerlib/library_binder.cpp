#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"

namespace {

struct OperationEntry {
    const char* name;
    int ordinal;
    size_t field;  // offset of its function pointer in PrinterLibrary
};

#define QX40_BINDER_ENTRY(name, ordinal, field, argumentBytes) \
    {#name, ordinal, offsetof(PrinterLibrary, field)},
const OperationEntry kOperations[] = {QX40_PRINTER_OPERATIONS(QX40_BINDER_ENTRY)};
#undef QX40_BINDER_ENTRY

static_assert(sizeof(PrnOpenFn) == sizeof(void*), "function and data pointers differ in size");

// Every field is a function pointer of the same size as a data pointer.
void AssignOperation(PrinterLibrary* lib, const OperationEntry& entry, void* address) {
    memcpy(reinterpret_cast<unsigned char*>(lib) + entry.field, &address, sizeof address);
}

}  // namespace

int BindPrinterLibrary(BoundLibrary* bound) {
    memset(bound, 0, sizeof *bound);
    const char* fileName = PlatformPrinterLibraryName();
    char reason[512] = {};
    void* handle = PlatformLoadLibrary(fileName, bound->path, reason, sizeof reason);
    if (handle == nullptr) {
        snprintf(bound->failure, sizeof bound->failure,
                 "The printer library %s cannot be loaded (%s).", fileName, reason);
        return 0;
    }
    const int count = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);
    for (int i = 0; i < count; ++i) {
        void* address = PlatformFindOperation(handle, kOperations[i].name, kOperations[i].ordinal);
        if (address == nullptr) {
            PlatformUnloadLibrary(handle);
            memset(bound, 0, sizeof *bound);
            snprintf(bound->failure, sizeof bound->failure,
                     "The printer library %s has no operation %s (ordinal %d).", fileName,
                     kOperations[i].name, kOperations[i].ordinal);
            return 0;
        }
        AssignOperation(&bound->operations, kOperations[i], address);
    }
    bound->handle = handle;
    // Found by name only, never by ordinal: no other library can answer it by mistake.
    typedef int (*RehearsalFn)(void);
    void* rehearsal = PlatformFindNamedExport(handle, "QX40SimRehearsal");
    if (rehearsal != nullptr) {
        RehearsalFn ask = nullptr;
        memcpy(&ask, &rehearsal, sizeof ask);
        // An answer this tool does not know is still simulated printers: never a real upgrade.
        const int answer = ask();
        bound->rehearsal = answer == 0   ? kNoRehearsal
                           : answer == 1 ? kRehearsalKit
                           : answer == 2 ? kRehearsalKitForgets
                                         : kRehearsalSimulator;
    }
    return 1;
}

void UnbindPrinterLibrary(BoundLibrary* bound) {
    PlatformUnloadLibrary(bound->handle);
    memset(bound, 0, sizeof *bound);
}
