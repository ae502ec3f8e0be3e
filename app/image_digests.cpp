#include "app/image_digests.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/sha256.h"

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
