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

// Reads the image of `slot` as it is sent (the USB image with its last 64 bytes first) into
// `image`, `slot->size` bytes. Answers 1, or 0 after the transfer's own error line: the file
// is not there, or now holds another number of bytes than were measured at start-up.
int ReadWholeImage(const ImageSlot* slot, ImageKind kind, uint8_t* image);

// The SHA-256 of an image as ReadWholeImage laid it out, taken in the order of its file.
void ImageDigest(const ImageSlot* slot, ImageKind kind, const uint8_t* image,
                 uint8_t digest[kSha256Size]);

// Sends an image read before (ReadWholeImage), once its bytes are found to hash to `digest`
// still, so that every printer gets the bytes that were checked. Answers as DownloadImage.
StepResult SendLoadedImage(const ImageSlot* slot, ImageKind kind, const uint8_t* serial,
                           const PrinterLibrary* lib, const PlatformClock* clock,
                           const uint8_t* image, const uint8_t* digest);

#endif
