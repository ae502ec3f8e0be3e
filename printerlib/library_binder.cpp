#include <stdio.h>
#include <string.h>

#include "platform.h"
#include "printer_library.h"

namespace {

struct OperationEntry {
    const char* name;
    int ordinal;
};

// The ten operations in the order of the PrinterLibrary record's fields.
const OperationEntry kOperations[] = {
    {"PrnOpen", 50},          {"PrnGetPrinterList", 6}, {"PrnSelectByNumber", 7},
    {"PrnSelectBySerial", 8}, {"PrnStartDownload", 51}, {"PrnSendData", 53},
    {"PrnEndDownload", 52},   {"PrnClose", 3},          {"PrnGetInfo", 9},
    {"PrnGetStatus", 15},
};

// Each field is a function pointer; they are filled in record order.
template <typename Fn>
void Assign(Fn* field, void* address) {
    static_assert(sizeof(Fn) == sizeof(void*), "function and data pointers differ in size");
    memcpy(field, &address, sizeof address);
}

void AssignOperation(PrinterLibrary* lib, int index, void* address) {
    switch (index) {
        case 0:
            Assign(&lib->open, address);
            break;
        case 1:
            Assign(&lib->getPrinterList, address);
            break;
        case 2:
            Assign(&lib->selectByNumber, address);
            break;
        case 3:
            Assign(&lib->selectBySerial, address);
            break;
        case 4:
            Assign(&lib->startDownload, address);
            break;
        case 5:
            Assign(&lib->sendData, address);
            break;
        case 6:
            Assign(&lib->endDownload, address);
            break;
        case 7:
            Assign(&lib->close, address);
            break;
        case 8:
            Assign(&lib->getInfo, address);
            break;
        default:
            Assign(&lib->getStatus, address);
            break;
    }
}

}  // namespace

int BindPrinterLibrary(BoundLibrary* bound) {
    memset(bound, 0, sizeof *bound);
    const char* fileName = PlatformPrinterLibraryName();
    void* handle = PlatformLoadLibrary(fileName);
    if (handle == nullptr) {
        printf("Error: The printer library %s cannot be loaded.\n", fileName);
        return 0;
    }
    const int count = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);
    for (int i = 0; i < count; ++i) {
        void* address = PlatformFindOperation(handle, kOperations[i].name, kOperations[i].ordinal);
        if (address == nullptr) {
            printf("Error: The printer library %s has no operation %s (ordinal %d).\n", fileName,
                   kOperations[i].name, kOperations[i].ordinal);
            PlatformUnloadLibrary(handle);
            memset(bound, 0, sizeof *bound);
            return 0;
        }
        AssignOperation(&bound->operations, i, address);
    }
    bound->handle = handle;
    return 1;
}

void UnbindPrinterLibrary(BoundLibrary* bound) {
    PlatformUnloadLibrary(bound->handle);
    memset(bound, 0, sizeof *bound);
}
