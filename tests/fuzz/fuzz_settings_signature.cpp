// Fuzz target: the signature check over arbitrary key files and signature files. The input is
// split at its first two "\n--\n" into a key file, a signature file and the settings' bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "settings/settings_signature.h"

namespace {

// The next part of `rest`, up to the separator or its end.
std::string NextPart(std::string* rest) {
    const size_t at = rest->find("\n--\n");
    std::string part = rest->substr(0, at);
    *rest = at == std::string::npos ? std::string() : rest->substr(at + 4);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    const std::string key = NextPart(&rest);
    const std::string signature = NextPart(&rest);
    const std::string settings = rest;
    const std::string folder = FuzzScratchFile("keys");
    std::filesystem::create_directories(folder);
    FuzzWriteFile(folder + "/fuzz.pem", reinterpret_cast<const uint8_t*>(key.data()), key.size());
    const std::string settingsPath = FuzzScratchFile("upgrade.ini");
    FuzzWriteFile(settingsPath + ".sig", reinterpret_cast<const uint8_t*>(signature.data()),
                  signature.size());
    UpgradePlan plan;
    memset(&plan, 0, sizeof plan);
    snprintf(plan.settingsPath, sizeof plan.settingsPath, "%s", settingsPath.c_str());
    for (int k = 0; k < kImageKindCount; ++k) {
        snprintf(PlanSlot(&plan, static_cast<ImageKind>(k))->path, kPathBufferSize, "None");
    }
    const int result = CheckSignatureAgainstFolder(&plan, settings, folder.c_str());
    // A good signature (the seed's) names the one key and its file; anything else is refused
    // and leaves no signer behind.
    if (result == kSignatureChecked) {
        if (strcmp(plan.signedBy, "fuzz") != 0 || settingsPath + ".sig" != plan.signaturePath) {
            abort();
        }
        return 0;
    }
    if (result != kSignatureNoUsableKey && result != kSignatureMismatch &&
        result != kSignatureMissing) {
        abort();
    }
    if (plan.signedBy[0] != '\0' || plan.signaturePath[0] != '\0') abort();
    if (plan.warnings.count > 1) abort();
    return 0;
}
