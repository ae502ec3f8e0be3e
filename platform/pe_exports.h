// Reading a loaded Windows module's own export directory. Plain bytes, no system headers, so
// that the checks run in every build's tests.
#ifndef QX40_PLATFORM_PE_EXPORTS_H
#define QX40_PLATFORM_PE_EXPORTS_H

#include <stddef.h>
#include <stdint.h>

// `available` for a module the loader mapped: its SizeOfImage bytes are all there.
static const size_t kWholeMappedImage = static_cast<size_t>(-1);

// 1 when the module image mapped at `image` (its headers and export directory laid out at
// their relative addresses, as the loader maps them) exports `ordinal`: the ordinal lies
// within the directory's Base and NumberOfFunctions and its slot holds a non-zero address.
// 0 otherwise, also for an image whose headers or directory do not hold together. Nothing is
// read past `available` bytes from `image`, nor past the image's own SizeOfImage.
int ModuleExportsOrdinal(const uint8_t* image, size_t available, uint32_t ordinal);

#endif
