// A buffer for the images a run sends: taken when an image first needs it, grown when a larger
// one does, released when the run ends. The run one after another keeps one for all its images;
// the run side by side holds one for each kind.
#ifndef QX40_STEPS_IMAGE_BUFFER_H
#define QX40_STEPS_IMAGE_BUFFER_H

#include <stdint.h>

#include "settings/upgrade_plan.h"

typedef struct ImageBuffer {
    uint8_t* bytes;     // null until the first transfer
    uint32_t capacity;  // bytes held
} ImageBuffer;

// The largest image the plan names, in bytes.
uint32_t LargestPlanImage(const UpgradePlan* plan);

// Makes the buffer hold at least `size` bytes, taking `wanted` (at least `size`) when it must
// grow. Answers 1 with the first `size` bytes ready to be read into, 0 when the memory cannot be
// had or `size` is 0 (an empty image gets no buffer); the buffer is then as it was.
int ReserveImageBuffer(ImageBuffer* buffer, uint32_t size, uint32_t wanted);

// Releases the buffer; it holds nothing after.
void ReleaseImageBuffer(ImageBuffer* buffer);

#endif
