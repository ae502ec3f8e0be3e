/*
 * Sizes, grows and releases the one block of memory that images are read into. Growing replaces
 * the block without keeping its contents, so an image must be read in after reserving, and
 * pointers to the old block are dead.
 */
#include "steps/image_buffer.h"

#include "platform/platform.h"

uint32_t LargestPlanImage(const UpgradePlan* plan) {
    uint32_t largest = 0;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        const uint32_t size = static_cast<uint32_t>(slot->size);
        if (SlotNamesImage(slot) && slot->size > 0 && size > largest) largest = size;
    }
    return largest;
}

int ReserveImageBuffer(ImageBuffer* buffer, uint32_t size, uint32_t wanted) {
    if (size == 0) return 0;
    if (buffer->capacity < size) {
        // The old block goes first: two blocks of an image's size may not fit at once.
        ReleaseImageBuffer(buffer);
        // With `size` 3000 and `wanted` 5000 the block gets 5000 bytes, and a later image of 4500
        // fits without another allocation.
        const uint32_t capacity = wanted > size ? wanted : size;
        buffer->bytes = static_cast<uint8_t*>(PlatformAllocImageBuffer(capacity));
        if (buffer->bytes == nullptr) return 0;
        buffer->capacity = capacity;
    }
    PlatformMarkImageBufferUse(buffer->bytes, size, buffer->capacity);
    return 1;
}

void ReleaseImageBuffer(ImageBuffer* buffer) {
    PlatformMarkImageBufferUse(buffer->bytes, buffer->capacity, buffer->capacity);
    PlatformFreeImageBuffer(buffer->bytes);
    buffer->bytes = nullptr;
    buffer->capacity = 0;
}
