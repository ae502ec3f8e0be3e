#include "app/image_digests.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/sha256.h"

namespace {

// 1 when the file at `path` is a regular file of no byte: its digest is that of nothing, which
// no image has.
int IsEmptyFile(const char* path) {
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) return 0;
    const int64_t length = PlatformOpenFileLength(file);
    fclose(file);
    return length == 0 ? 1 : 0;
}

}  // namespace

int PrintImageDigests(char** files, int count) {
    std::vector<std::string> digests(static_cast<size_t>(count));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t digest[kSha256Size];
        // A pipe or a device is never read: it may block or never end.
        if (PlatformIsSpecialFile(files[i]) || !Sha256OfFile(files[i], digest)) {
            char reason[160];
            PlatformDescribeUnreadable(files[i], reason, sizeof reason);
            PlatformPrint("Error: The file %s cannot be read: %s.\n", files[i], reason);
            failed = 1;
            continue;
        }
        char hex[kSha256HexLength + 1];
        Sha256ToHex(digest, hex);
        digests[static_cast<size_t>(i)] = hex;
        PlatformPrint("%s  %s\n", hex, files[i]);
        if (IsEmptyFile(files[i])) PlatformPrint("Warning: %s is empty.\n", files[i]);
    }
    PlatformPrint(
        "\nFor the settings, in each image's section (and, with the version the image "
        "carries,\nin a rehearsal kit's [IMAGES] as DIGEST=KIND 03.02):\n");
    for (int i = 0; i < count; ++i) {
        if (digests[static_cast<size_t>(i)].empty()) continue;
        PlatformPrint("; %s\nSHA256=%s\n", files[i], digests[static_cast<size_t>(i)].c_str());
    }
    return failed;
}
