// The platform layer's policy, written once for every system; the backends supply only what
// differs between systems (platform_backend.h).
#include <stdio.h>
#include <string.h>

#include "platform.h"
#include "platform_backend.h"

int PlatformJoinText(char* out, size_t size, const char* first, const char* second,
                     const char* third) {
    const size_t a = strlen(first);
    const size_t b = strlen(second);
    const size_t c = strlen(third);
    if (size == 0 || a > size - 1 || b > size - 1 - a || c > size - 1 - a - b) return 0;
    memmove(out, first, a);  // `out` may be `first` itself
    memcpy(out + a, second, b);
    memcpy(out + a + b, third, c);
    out[a + b + c] = '\0';
    return 1;
}

PlatformClock PlatformSystemClock(void) {
    return PlatformClock{PlatformGetTickCount, PlatformSleepUnlessInterrupted, PlatformInterrupted};
}

void PlatformPrepareConsole(void) {
    setvbuf(stdout, nullptr, _IONBF, 0);
}

namespace {

bool EndsInSeparator(const char* folder) {
    const size_t length = strlen(folder);
    return length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
}

// "A", "A or B", "A, B or C": the folders as the reason of a failed load names them.
void DescribeFolders(const LibraryFolder* folders, int count, char* text, size_t size) {
    text[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < count && used < size; ++i) {
        const char* joint = i == 0 ? "" : (i == count - 1 ? " or " : ", ");
        const char* name = folders[i].path[0] != '\0' ? folders[i].path : folders[i].unknown;
        const int written = snprintf(text + used, size - used, "%s%s", joint, name);
        if (written < 0) return;
        used += static_cast<size_t>(written);
    }
}

}  // namespace

// The search policy: the first folder that holds the library is the one it is loaded from, and
// no other is tried after it, so a failed load there is never made good by a copy elsewhere.
void* PlatformLoadLibrary(const char* fileName, char* reason, size_t reasonSize) {
    LibraryFolder folders[kMaxLibraryFolders];
    const int count = BackendLibraryFolders(folders, kMaxLibraryFolders);
    const char separator[2] = {PlatformPathSeparator(), '\0'};
    for (int i = 0; i < count; ++i) {
        const char* folder = folders[i].path;
        char path[kLibraryPathSize];
        if (folder[0] == '\0' ||
            !PlatformJoinText(path, folder, EndsInSeparator(folder) ? "" : separator, fileName) ||
            !BackendLibraryFileExists(path)) {
            continue;
        }
        return BackendLoadLibraryAt(path, reason, reasonSize);
    }
    char where[kMaxLibraryFolders * kLibraryPathSize];
    DescribeFolders(folders, count, where, sizeof where);
    snprintf(reason, reasonSize, "not found in %s", where);
    return nullptr;
}
