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

// The files as named, each wildcard replaced by the files it matches where the system leaves
// that to the program; one that matches none stays as it is, to be said unreadable.
std::vector<std::string> NamedFiles(char** arguments, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        if (PlatformMatchFiles(arguments[i], &files) == 0) files.push_back(arguments[i]);
    }
    return files;
}

bool HasDigest(const std::vector<std::string>& digests) {
    for (const std::string& digest : digests) {
        if (!digest.empty()) return true;
    }
    return false;
}

}  // namespace

int PrintImageDigests(char** arguments, int argumentCount) {
    const std::vector<std::string> files = NamedFiles(arguments, argumentCount);
    std::vector<std::string> digests(files.size());
    int failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const char* file = files[i].c_str();
        uint8_t digest[kSha256Size];
        // A pipe or a device is never read: it may block or never end.
        if (PlatformIsSpecialFile(file) || !Sha256OfFile(file, digest)) {
            char reason[160];
            PlatformDescribeUnreadable(file, reason, sizeof reason);
            PlatformPrint("Error: The file %s cannot be read: %s.\n", file, reason);
            failed = 1;
            continue;
        }
        char hex[kSha256HexLength + 1];
        Sha256ToHex(digest, hex);
        digests[i] = hex;
        PlatformPrint("%s  %s\n", hex, file);
        if (IsEmptyFile(file)) PlatformPrint("Warning: %s is empty.\n", file);
    }
    // With no digest there is nothing to put into the settings.
    if (failed && !HasDigest(digests)) return failed;
    PlatformPrint(
        "\nFor the settings, in each image's section (and, with the version the image "
        "carries,\nin a rehearsal kit's [IMAGES] as DIGEST=KIND 03.02):\n");
    for (size_t i = 0; i < files.size(); ++i) {
        if (digests[i].empty()) continue;
        PlatformPrint("; %s\nSHA256=%s\n", files[i].c_str(), digests[i].c_str());
    }
    return failed;
}
