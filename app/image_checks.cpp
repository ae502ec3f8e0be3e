#include "app/image_checks.h"

#include <stdio.h>
#include <string.h>

#include "app/startup.h"
#include "platform/platform.h"
#include "steps/error_text.h"
#include "text/sha256.h"

namespace {

// The full path of `path` as the tool tries it, for the console.
void FullPathOf(const char* path, char (&full)[kPathBufferSize * 2]) {
    PlatformFullPath(path, full, sizeof full);
}

// After the size error, which names only the kind: the file as the tool tried it, and why.
void SayWhyUnreadable(ImageKind kind, const char* path) {
    char full[kPathBufferSize * 2];
    char reason[160];
    FullPathOf(path, full);
    PlatformDescribeUnreadable(path, reason, sizeof reason);
    PlatformPrint("Error: The %s image %s cannot be read: %s.\n", ImageKindName(kind), full,
                  reason);
}

// An empty file measures well, but a printer given none of an image is left half upgraded: it
// stops the tool as a size error does, naming the file as the tool tried it.
void RefuseEmptyImage(ImageKind kind, const char* path, const UpgradePlan* plan,
                      const BoundLibrary* bound, RunRecord* record) {
    char full[kPathBufferSize * 2];
    FullPathOf(path, full);
    char text[sizeof full + 64];
    snprintf(text, sizeof text, "The %s image %s is empty.", ImageKindName(kind), full);
    PlatformPrint("Error: %s\n", text);
    StopAtStartup(record, plan, bound, text);
}

// Measures each named image in step order; answers 0 after the first that cannot be measured
// or is empty, with its error said on the console and in the report.
int MeasureImages(UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        ImageSlot* slot = PlanSlot(plan, kind);
        if (!SlotNamesImage(slot)) continue;
        const int32_t size = GetImageFileSize(slot->path);
        if (size < 0) {
            char text[64];
            snprintf(text, sizeof text, "%s program file size error.", kImageKinds[k].name);
            PlatformPrint("%s\n", text);
            SayWhyUnreadable(kind, slot->path);
            StopAtStartup(record, plan, bound, text);
            return 0;
        }
        if (size == 0) {
            RefuseEmptyImage(kind, slot->path, plan, bound, record);
            return 0;
        }
        slot->size = size;
    }
    return 1;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.file == b.file;
}

// One file named for two kinds would give a printer the same bytes as two programs, whatever
// spelling of its path each kind uses (another relative form, a link, another letter case where
// the system ignores it): the system's own identity of the file tells. Of several such pairs the
// first in step order is said. Answers 0 after saying it.
int RefuseOneFileForTwoKinds(const UpgradePlan* plan, const BoundLibrary* bound,
                             RunRecord* record) {
    FileIdentity identities[kImageKindCount];
    int known[kImageKindCount] = {};
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        known[k] = SlotNamesImage(slot) && PlatformFileIdentity(slot->path, &identities[k]);
    }
    for (int a = 0; a < kImageKindCount; ++a) {
        for (int b = a + 1; b < kImageKindCount; ++b) {
            if (!known[a] || !known[b] || !SameFile(identities[a], identities[b])) continue;
            char full[kPathBufferSize * 2];
            FullPathOf(PlanSlotConst(plan, static_cast<ImageKind>(a))->path, full);
            char text[sizeof full + 64];
            snprintf(text, sizeof text, "The same file %s is named for %s and %s.", full,
                     kImageKinds[a].name, kImageKinds[b].name);
            PlatformPrint("Error: %s\n", text);
            StopAtStartup(record, plan, bound, text);
            return 0;
        }
    }
    return 1;
}

// Reads every image that has a SHA-256 in the settings through and hashes it, before any printer
// is touched: a corrupt MAIN image is found before any printer has taken its USB image, so no
// printer is left with half a set. Answers 0 after the first that does not match.
int CheckImageDigests(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        if (!SlotNamesImage(slot) || !slot->hasSha256) continue;
        uint8_t digest[kSha256Size];
        char text[128];
        const bool read = Sha256OfFile(slot->path, digest) != 0;
        if (!read) {
            snprintf(text, sizeof text, "The %s image cannot be read to check its SHA-256.",
                     kImageKinds[k].name);
        } else if (memcmp(digest, slot->sha256, kSha256Size) != 0) {
            snprintf(text, sizeof text, "The %s image does not match its SHA-256 in the settings.",
                     kImageKinds[k].name);
        } else {
            continue;
        }
        PlatformPrint("Error: %s\n", text);
        if (read) PrintDigestMismatch(slot->sha256, digest);
        StopAtStartup(record, plan, bound, text);
        return 0;
    }
    return 1;
}

}  // namespace

int CheckImagesAtStartup(UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    return MeasureImages(plan, bound, record) && RefuseOneFileForTwoKinds(plan, bound, record) &&
           CheckImageDigests(plan, bound, record);
}
