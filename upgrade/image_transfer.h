// Sending one firmware image to one printer.
#ifndef QX40_UPGRADE_IMAGE_TRANSFER_H
#define QX40_UPGRADE_IMAGE_TRANSFER_H

#include <stdint.h>

#include "image_buffer.h"
#include "platform.h"
#include "printer_library.h"
#include "step_result.h"
#include "upgrade_plan.h"

enum {
    kUsbSendRequest = 4096,  // bytes asked of each USB send
    kUsbHeadLength = 64,     // the USB image's tail that goes first
    // Sends in a row that take nothing before the transfer gives up on the library.
    kMaxEmptySends = 64,
};

// Sends the plan's image of `kind` to the printer `serial` (8 bytes, the run's entry for it).
// Answers kStepDone when the library has taken the whole image, kStepFailed on any failure, which
// has already been reported on the console, and kStepInterrupted when the run was interrupted
// before download mode began. Once download mode has begun, an interrupt does not cut the image
// short. The image is read whole into `buffer`, the run's one image buffer, before the library is
// opened.
StepResult DownloadImage(const UpgradePlan* plan, ImageKind kind, const uint8_t* serial,
                         const PrinterLibrary* lib, const PlatformClock* clock,
                         ImageBuffer* buffer);

#endif
