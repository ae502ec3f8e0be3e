// The system calls behind two of the platform's promises, each through a pointer that a test may
// point at its own where the real thing cannot be seen or laid: the flush that puts an appended
// record on the disk before PlatformAppendFile answers, and (POSIX) the status of the run lock's
// file, whose owner only root could make another user.
#ifndef QX40_PLATFORM_PLATFORM_SEAMS_H
#define QX40_PLATFORM_PLATFORM_SEAMS_H

#include <stdint.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

typedef struct PlatformSeams {
    // Puts the bytes written to the open file `file` (a descriptor, or a HANDLE) on the disk:
    // fsync, FlushFileBuffers. Answers 1 when they are there; 0 with the system's error left.
    int (*flushFile)(intptr_t file);
#ifndef _WIN32
    int (*fileStatus)(int descriptor, struct stat* info);  // fstat
#endif
} PlatformSeams;

// The calls the platform goes through: the system's own until a test puts others.
extern PlatformSeams gPlatformSeams;

#endif
