// Sending one firmware image to one printer.
#ifndef QX40_STEPS_IMAGE_TRANSFER_H
#define QX40_STEPS_IMAGE_TRANSFER_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "settings/upgrade_plan.h"
#include "steps/image_buffer.h"
#include "steps/step_result.h"

enum {
    kUsbSendRequest = 4096,  // bytes asked of each USB send
    kUsbHeadLength = 64,     // the USB image's tail that goes first
    // Sends in a row that take nothing before the transfer gives up on the library.
    kMaxEmptySends = 64,
};

// Sends the plan's image of `kind` to the printer `serial` (the run's entry for it).
// Answers kStepDone when the library has taken the whole image, kStepFailed on any failure, which
// has already been reported on the console, and kStepInterrupted when the run was interrupted
// before download mode began. Once download mode has begun, an interrupt does not cut the image
// short. The image is read whole into `buffer`, which the run keeps from image to image, before
// the library is opened.
StepResult DownloadImage(const UpgradePlan* plan, ImageKind kind, const PrinterSerial* serial,
                         const PrinterLibrary* lib, const PlatformClock* clock,
                         ImageBuffer* buffer);

// How an image's load for sending ended.
enum ImageLoad {
    kImageLoaded,    // in the buffer, as it is sent, and checked
    kImageRefused,   // the file is not there, too small, empty, not as measured, or not the
                     // one its SHA-256 names: the transfer's own error line has said so
    kImageNoMemory,  // its buffer could not be had: nothing said yet, the caller says it
};

// The line of an image whose buffer cannot be had.
void PrintImageNoMemory(ImageKind kind);

// Reads the image of `slot` as it is sent (the USB image with its last 64 bytes first, straight
// into place) into `buffer`, grown to `wanted` bytes (at least the image's) when it must grow,
// and checks it against the settings' SHA-256. `digest`, when not null, takes the image's
// SHA-256 in the order of its file.
ImageLoad LoadCheckedImage(const ImageSlot* slot, ImageKind kind, ImageBuffer* buffer,
                           uint32_t wanted, uint8_t* digest);

// Sends an image held since the run's start (LoadCheckedImage), as it was read and checked then:
// neither the file nor the bytes are read again. Answers as DownloadImage.
StepResult DownloadHeldImage(const ImageSlot* slot, ImageKind kind, const PrinterSerial* serial,
                             const PrinterLibrary* lib, const PlatformClock* clock,
                             const uint8_t* image);

#endif
