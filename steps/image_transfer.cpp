#include "steps/image_transfer.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "steps/error_text.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_selection.h"

namespace {

// Reads exactly `size` bytes. A file that now holds fewer or more bytes than were measured at
// start-up is not the image that was listed; sending it would write a corrupted program.
bool ReadExactly(FILE* file, uint8_t* buffer, uint32_t size) {
    if (fread(buffer, 1, size, file) != size) return false;
    return fgetc(file) == EOF;
}

// The USB image as it is sent, rearranged while it is read: its last 64 bytes first, then the
// rest, so that out[i] = image[(i + size - 64) mod size]. The read of the tail checks the end.
bool ReadUsbImage(FILE* file, uint8_t* out, uint32_t size) {
    const uint32_t rest = size - kUsbHeadLength;
    if (fseek(file, static_cast<long>(rest), SEEK_SET) != 0) return false;
    if (!ReadExactly(file, out, kUsbHeadLength)) return false;
    if (fseek(file, 0, SEEK_SET) != 0) return false;
    return fread(out + kUsbHeadLength, 1, rest, file) == rest;
}

}  // namespace

void PrintImageNoMemory(ImageKind kind) {
    if (kind != kImageUsb) {
        PrintOwnFailure("%s Memory Full Error", ImageKindName(kind));
    } else {
        PrintOwnFailure("USB Memory Full Error 1.");
    }
}

namespace {

// The SHA-256 of an image as it is laid out for sending, taken in the order of its file: the
// USB image's tail stands first in the buffer.
void ImageDigest(const ImageSlot* slot, ImageKind kind, const uint8_t* image,
                 uint8_t digest[kSha256Size]) {
    const uint32_t size = static_cast<uint32_t>(slot->size);
    if (kind == kImageUsb && size >= kUsbHeadLength) {
        Sha256State state;
        Sha256Begin(&state);
        Sha256Add(&state, image + kUsbHeadLength, size - kUsbHeadLength);
        Sha256Add(&state, image, kUsbHeadLength);
        Sha256End(&state, digest);
    } else {
        Sha256Bytes(image, size, digest);
    }
}

// Reads the open image file as it will be sent into the buffer's first `slot->size` bytes, and
// closes it. Answers 0 after saying the file could not be read as it was measured.
int ReadOpenImage(FILE* file, const ImageSlot* slot, ImageKind kind, uint8_t* image) {
    const uint32_t size = static_cast<uint32_t>(slot->size);
    const bool read =
        kind == kImageUsb ? ReadUsbImage(file, image, size) : ReadExactly(file, image, size);
    fclose(file);
    if (!read) PrintOwnFailure("%s DownLoad file read error.", ImageKindName(kind));
    return read ? 1 : 0;
}

// An image with a SHA-256 in the settings is hashed as it was read for sending, the very buffer
// that goes out, so that a file changed in place since start-up (its size kept) never reaches a
// printer. Answers 0 after saying it differs.
int MatchesDigest(const ImageSlot* slot, ImageKind kind, const uint8_t* digest) {
    if (!slot->hasSha256 || memcmp(digest, slot->sha256, kSha256Size) == 0) return 1;
    PrintOwnFailure("The %s image does not match its SHA-256 in the settings.",
                    ImageKindName(kind));
    PrintDigestMismatch(slot->sha256, digest);
    return 0;
}

}  // namespace

ImageLoad LoadCheckedImage(const ImageSlot* slot, ImageKind kind, ImageBuffer* buffer,
                           uint32_t wanted, uint8_t* digest) {
    const uint32_t size = static_cast<uint32_t>(slot->size);
    FILE* file = PlatformOpenFile(slot->path, "rb");
    if (file == nullptr) {
        PrintOwnFailure("%s DownLoad file is not found.", ImageKindName(kind));
        return kImageRefused;
    }
    if (kind == kImageUsb && size > 0 && size < kUsbHeadLength) {
        fclose(file);
        PrintOwnFailure("USB DownLoad file is too small.");
        return kImageRefused;
    }
    if (!ReserveImageBuffer(buffer, size, wanted)) {
        fclose(file);
        if (size > 0) return kImageNoMemory;
        PrintImageNoMemory(kind);  // an empty image gets no buffer
        return kImageRefused;
    }
    if (!ReadOpenImage(file, slot, kind, buffer->bytes)) return kImageRefused;
    if (!slot->hasSha256 && digest == nullptr) return kImageLoaded;
    uint8_t taken[kSha256Size];
    ImageDigest(slot, kind, buffer->bytes, taken);
    if (digest != nullptr) memcpy(digest, taken, kSha256Size);
    return MatchesDigest(slot, kind, taken) ? kImageLoaded : kImageRefused;
}

namespace {

// PrnSendData until the library has taken the whole image: the buffer's first byte on every
// call; the library keeps its own place.
int SendDataUntilTaken(const PrinterLibrary* lib, ImageKind kind, const uint8_t* image,
                       uint32_t size, LibraryCode* code) {
    const uint32_t request = kind == kImageUsb ? static_cast<uint32_t>(kUsbSendRequest) : size;
    uint32_t total = 0;
    int emptySends = 0;
    do {
        uint32_t count = request;
        if (!lib->sendData(image, &count, code)) {
            ReportLibraryError(*code);
            return 0;
        }
        // A library that claims more than it was offered, or more than the image holds, has
        // lost its place in the image: what the printer got cannot be trusted.
        if (count > request || count > size - total) {
            PrintOwnFailure("%s DownLoad failed: the printer library reported %lu byte(s) taken.",
                            ImageKindName(kind), static_cast<unsigned long>(count));
            return 0;
        }
        emptySends = count == 0 ? emptySends + 1 : 0;
        if (emptySends >= kMaxEmptySends) {
            PrintOwnFailure("%s DownLoad failed: the printer library takes no data.",
                            ImageKindName(kind));
            return 0;
        }
        total += count;
        PlatformPrint("Sent %12ld byte(s) \r", static_cast<long>(total));
    } while (size > total);
    return 1;
}

// The library part of a transfer, from the open on; download mode is ended and the library
// closed on every way out.
StepResult DownloadToPrinter(const PrinterLibrary* lib, const ImageSlot* slot, ImageKind kind,
                             const PrinterSerial* serial, const uint8_t* image,
                             const PlatformClock* clock) {
    const uint32_t size = static_cast<uint32_t>(slot->size);
    const StepResult connected = ConnectPrinter(lib, serial, clock, kConnectEndsDownloadAndCloses);
    if (connected != kStepDone) return connected;
    LibraryCode code = 0;
    StepResult result = kStepFailed;
    const ImageKindFacts& facts = kImageKinds[kind];
    if (!lib->startDownload(facts.libraryCode, facts.takesReset ? slot->reset : 0, size, &code)) {
        ReportLibraryError(code);
    } else {
        // From here to the end of download mode an interrupt waits: a printer left holding part
        // of an image may not start again.
        PlatformSetInterruptNotice(kTransferInterruptNotice);
        if (SendDataUntilTaken(lib, kind, image, size, &code)) result = kStepDone;
    }
    lib->endDownload(&code);
    lib->close();
    PlatformSetInterruptNotice(kInterruptNotice);
    return result;
}

}  // namespace

StepResult DownloadHeldImage(const ImageSlot* slot, ImageKind kind, const PrinterSerial* serial,
                             const PrinterLibrary* lib, const PlatformClock* clock,
                             const uint8_t* image) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    return DownloadToPrinter(lib, slot, kind, serial, image, clock);
}

StepResult DownloadImage(const UpgradePlan* plan, ImageKind kind, const PrinterSerial* serial,
                         const PrinterLibrary* lib, const PlatformClock* clock,
                         ImageBuffer* buffer) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    const ImageSlot* slot = PlanSlotConst(plan, kind);
    const ImageLoad loaded = LoadCheckedImage(slot, kind, buffer, LargestPlanImage(plan), nullptr);
    if (loaded == kImageNoMemory) PrintImageNoMemory(kind);
    if (loaded != kImageLoaded) return kStepFailed;
    return DownloadToPrinter(lib, slot, kind, serial, buffer->bytes, clock);
}
