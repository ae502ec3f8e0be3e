#include "image_transfer.h"

#include <stdio.h>
#include <string.h>

#include "error_text.h"
#include "interrupt_texts.h"
#include "platform.h"
#include "printer_selection.h"

namespace {

const int32_t kLibraryKindCodes[kImageKindCount] = {kKindCodeUsb, kKindCodeMain, kKindCodeDsp,
                                                    kKindCodeTable};

// The image as it will be sent, read whole before the library is opened.
struct LoadedImage {
    uint8_t* readBuffer;  // the file's bytes
    uint8_t* sendBuffer;  // what goes to the printer: the read buffer, or the USB arrangement
    uint32_t size;
};

void ReleaseImage(LoadedImage* image) {
    if (image->sendBuffer != image->readBuffer) FreeImageBuffer(image->sendBuffer);
    FreeImageBuffer(image->readBuffer);
    image->readBuffer = image->sendBuffer = nullptr;
}

// Reads exactly `size` bytes. A file that now holds fewer or more bytes than were measured at
// start-up is not the image that was listed; sending it would write a corrupted program.
bool ReadExactly(FILE* file, uint8_t* buffer, uint32_t size) {
    if (fread(buffer, 1, size, file) != size) return false;
    return fgetc(file) == EOF;
}

void PrintNoBuffer(ImageKind kind, int which) {
    if (kind != kImageUsb) {
        printf("Error: %s Memory Full Error\n", ImageKindName(kind));
    } else {
        printf("Error: USB Memory Full Error %d.\n", which);
    }
}

// Opens, measures against the plan, reads and (for USB) rearranges the image. Answers 1 with
// the buffers held in *image, or 0 after reporting why, with nothing held.
int LoadImage(const ImageSlot* slot, ImageKind kind, LoadedImage* image) {
    memset(image, 0, sizeof *image);
    image->size = static_cast<uint32_t>(slot->size);
    const char* name = ImageKindName(kind);
    FILE* file = fopen(slot->path, "rb");
    if (file == nullptr) {
        printf("Error: %s DownLoad file is not found.\n", name);
        return 0;
    }
    if (kind == kImageUsb && image->size > 0 && image->size < kUsbHeadLength) {
        printf("Error: USB DownLoad file is too small.\n");
        fclose(file);
        return 0;
    }
    image->readBuffer = static_cast<uint8_t*>(AllocImageBuffer(image->size));
    if (image->readBuffer == nullptr) {
        PrintNoBuffer(kind, 1);
        fclose(file);
        return 0;
    }
    image->sendBuffer = image->readBuffer;
    if (kind == kImageUsb) {
        image->sendBuffer = static_cast<uint8_t*>(AllocImageBuffer(image->size));
        if (image->sendBuffer == nullptr) {
            PrintNoBuffer(kind, 2);
            image->sendBuffer = image->readBuffer;
            ReleaseImage(image);
            fclose(file);
            return 0;
        }
    }
    const bool whole = ReadExactly(file, image->readBuffer, image->size);
    fclose(file);
    if (!whole) {
        printf("Error: %s DownLoad file read error.\n", name);
        ReleaseImage(image);
        return 0;
    }
    if (kind == kImageUsb) ArrangeUsbImage(image->readBuffer, image->sendBuffer, image->size);
    return 1;
}

// The send loop: the buffer's first byte on every call; the library keeps its own place.
int SendImage(const PrinterLibrary* lib, ImageKind kind, const LoadedImage* image, uint16_t* code) {
    const uint32_t request =
        kind == kImageUsb ? static_cast<uint32_t>(kUsbSendRequest) : image->size;
    uint32_t total = 0;
    int emptySends = 0;
    do {
        uint32_t count = request;
        if (!lib->sendData(image->sendBuffer, &count, code)) {
            ReportLibraryError(*code);
            return 0;
        }
        // A library that claims more than it was offered, or more than the image holds, has
        // lost its place in the image: what the printer got cannot be trusted.
        if (count > request || count > image->size - total) {
            printf("Error: %s DownLoad failed: the printer library reported %lu byte(s) taken.\n",
                   ImageKindName(kind), static_cast<unsigned long>(count));
            return 0;
        }
        emptySends = count == 0 ? emptySends + 1 : 0;
        if (emptySends >= kMaxEmptySends) {
            printf("Error: %s DownLoad failed: the printer library takes no data.\n",
                   ImageKindName(kind));
            return 0;
        }
        total += count;
        printf("Sent %12ld byte(s) \r", static_cast<long>(total));
    } while (image->size > total);
    return 1;
}

// The library part of a transfer, from the open on; download mode is ended and the library
// closed on every way out.
int TransferImage(const PrinterLibrary* lib, const ImageSlot* slot, ImageKind kind,
                  uint16_t printerNumber, const LoadedImage* image, const PlatformClock* clock) {
    if (!ConnectPrinter(lib, printerNumber, clock, kConnectEndsDownloadAndCloses)) return 0;
    uint16_t code = 0;
    int result = 0;
    if (!lib->startDownload(kLibraryKindCodes[kind], kind == kImageUsb ? 0 : slot->reset,
                            image->size, &code)) {
        ReportLibraryError(code);
    } else {
        // From here to the end of download mode an interrupt waits: a printer left holding part
        // of an image may not start again.
        PlatformSetInterruptNotice(kTransferInterruptNotice);
        result = SendImage(lib, kind, image, &code);
    }
    lib->endDownload(&code);
    lib->close();
    PlatformSetInterruptNotice(kInterruptNotice);
    return result;
}

}  // namespace

void ArrangeUsbImage(const uint8_t* image, uint8_t* out, uint32_t size) {
    memcpy(out, image + (size - kUsbHeadLength), kUsbHeadLength);
    memcpy(out + kUsbHeadLength, image, size - kUsbHeadLength);
}

int DownloadImage(const UpgradePlan* plan, ImageKind kind, uint16_t printerNumber,
                  const PrinterLibrary* lib, const PlatformClock* clock) {
    if (RunInterrupted(clock)) return 0;
    const ImageSlot* slot = PlanSlotConst(plan, kind);
    LoadedImage image;
    if (!LoadImage(slot, kind, &image)) return 0;
    const int result = TransferImage(lib, slot, kind, printerNumber, &image, clock);
    ReleaseImage(&image);
    return result;
}
