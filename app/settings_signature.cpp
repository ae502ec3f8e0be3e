/*
 * Turns the result of the settings' signature check into a go-ahead or a refusal. LoadSettings
 * calls the check once the plan has loaded, before the run lock is taken and the printer library
 * bound. A refusal is worded from the result code and the plan, printed, then handed to
 * StopAtStartup.
 */
#include "app/settings_signature.h"

#include <stdio.h>

#include "app/startup.h"
#include "settings/settings_signature.h"

namespace {

// Why the run stops, as its error line says it after "Error: ".
void DescribeRefusal(int result, const UpgradePlan* plan, const char* keysFolder, char* text,
                     size_t size) {
    switch (result) {
        case kSignatureNoUsableKey:
            snprintf(text, size,
                     "The folder %s holds no usable key; this computer runs only signed settings.",
                     keysFolder);
            return;
        case kSignatureMissing:
            snprintf(text, size,
                     "The settings file %s has no signature %s%s; this computer runs only signed "
                     "settings.",
                     plan->settingsPath, plan->settingsPath, SIGNATURE_FILE_SUFFIX);
            return;
        case kSignatureMismatch:
            snprintf(text, size,
                     "The signature %s%s does not match the settings file for any trusted key: "
                     "the file was changed after it was signed, or another key signed it.",
                     plan->settingsPath, SIGNATURE_FILE_SUFFIX);
            return;
        // Any other result is taken as kSignatureImageUnpinned plus the image's kind: an offset of
        // 2 names the DSP image.
        default:
            snprintf(text, size,
                     "The %s image has no SHA256 in the signed settings; a signed file pins every "
                     "image it names.",
                     ImageKindName(static_cast<ImageKind>(result - kSignatureImageUnpinned)));
            return;
    }
}

}  // namespace

int CheckSignatureAtStartup(UpgradePlan* plan, const std::string& bytes, RunRecord* record) {
    // Warnings from reading the settings are already counted here: with 2 before the check and 3
    // after, a refusal prints just index 2.
    const int before = plan->warnings.count;
    char keysFolder[kPathBufferSize];
    const int result = CheckSettingsSignature(plan, bytes, keysFolder);
    if (result == kSignatureUnchecked || result == kSignatureChecked) return 1;
    // The key files left out tell why none verified; the settings' own warnings wait for a run.
    for (int i = before; i < plan->warnings.count; ++i) {
        PlatformPrint("%s\n", plan->warnings.lines[i]);
    }
    char text[3 * kPathBufferSize + 160];  // two paths and the words around them
    DescribeRefusal(result, plan, keysFolder, text, sizeof text);
    PlatformPrint("Error: %s\n", text);
    // The library is not bound yet at this point, so there is none to name in the record.
    StopAtStartup(record, plan, nullptr, text);
    return 0;
}

void PrintSignedBy(const UpgradePlan* plan) {
    // An upgrade or a plan gets here after CheckImagesAtStartup has compared the images with their
    // digests, which the line's claim about them relies on.
    if (plan->signedBy[0] == '\0') return;
    PlatformPrint("The settings are signed by %s: every image is as signed.\n", plan->signedBy);
}
