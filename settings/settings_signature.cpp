#include "settings/settings_signature.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "text/der_signature.h"

namespace {

// A public key's PEM is a few hundred bytes; a file of more is no key file.
const size_t kMaxKeyFileSize = 16384;

// The bytes of the regular file at `path`, when it holds at most `limit`. Nothing but a regular
// file is opened, so nothing is waited on. Answers 1 when read; 0 otherwise, with `found` 0 when
// nothing is there at all.
int ReadSmallFile(const char* path, size_t limit, std::string* bytes, int* found) {
    *found = 1;
    bytes->clear();
    if (PlatformIsSpecialFile(path)) return 0;
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) {
        char reason[128];
        PlatformDescribeUnreadable(path, reason, sizeof reason);
        *found = strcmp(reason, "not found") == 0 ? 0 : 1;
        return 0;
    }
    const int64_t length = PlatformOpenFileLength(file);
    int read = 0;
    if (length >= 0 && static_cast<uint64_t>(length) <= limit) {
        char chunk[kMaxKeyFileSize + 1];
        const size_t got = fread(chunk, 1, limit + 1, file);
        // The file may have grown since it was measured: what is read decides.
        if (got <= limit) {
            bytes->assign(chunk, got);
            read = 1;
        }
    }
    fclose(file);
    return read;
}

// A trusted key: its name and its PEM text.
struct TrustedKey {
    std::string name;
    std::string pem;
};

// The usable keys of the folder, in name order; the others are warned of.
void ReadTrustedKeys(const char* folder, const std::vector<std::string>& files, UpgradePlan* plan,
                     std::vector<TrustedKey>* keys) {
    const size_t suffix = strlen(KEY_FILE_SUFFIX);
    for (const std::string& file : files) {
        const std::string path = std::string(folder) + PlatformPathSeparator() + file;
        TrustedKey key{file.substr(0, file.size() - suffix), std::string()};
        int found = 0;
        if (ReadSmallFile(path.c_str(), kMaxKeyFileSize, &key.pem, &found) &&
            PlatformCheckP256Signature(key.pem.data(), key.pem.size(), nullptr, 0, nullptr) ==
                kKeyUsable) {
            keys->push_back(key);
            continue;
        }
        char text[kSettingsLineSize];
        snprintf(text, sizeof text,
                 "The key file %s is not an ECDSA P-256 public key and is left out.", file.c_str());
        AddSettingsWarning(&plan->warnings, text);
    }
}

// The first image the plan names without a digest, or -1: a signed file pins every one.
int FirstUnpinnedImage(const UpgradePlan* plan) {
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        if (SlotNamesImage(slot) && !slot->hasSha256) return k;
    }
    return -1;
}

// The name of the first key that verifies `signature` over `bytes`, or null.
const TrustedKey* SigningKey(const std::vector<TrustedKey>& keys, const std::string& bytes,
                             const EcdsaSignature& signature) {
    uint8_t joined[2 * kP256ScalarSize];
    memcpy(joined, signature.r, kP256ScalarSize);
    memcpy(joined + kP256ScalarSize, signature.s, kP256ScalarSize);
    for (const TrustedKey& key : keys) {
        if (PlatformCheckP256Signature(key.pem.data(), key.pem.size(),
                                       reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                       joined) == kSignatureVerified) {
            return &key;
        }
    }
    return nullptr;
}

int CheckAgainstKeys(UpgradePlan* plan, const std::string& bytes,
                     const std::vector<TrustedKey>& keys, const char* signaturePath) {
    std::string der;
    int found = 0;
    if (!ReadSmallFile(signaturePath, kSignatureFileMaxSize, &der, &found)) {
        return found ? kSignatureMismatch : kSignatureMissing;
    }
    EcdsaSignature signature;
    if (!ReadDerSignature(reinterpret_cast<const uint8_t*>(der.data()), der.size(), &signature)) {
        return kSignatureMismatch;
    }
    const TrustedKey* key = SigningKey(keys, bytes, signature);
    if (key == nullptr) return kSignatureMismatch;
    const int unpinned = FirstUnpinnedImage(plan);
    if (unpinned >= 0) return kSignatureImageUnpinned + unpinned;
    PlatformJoinText(plan->signedBy, key->name.c_str(), "", "");
    snprintf(plan->signaturePath, sizeof plan->signaturePath, "%s", signaturePath);
    return kSignatureChecked;
}

}  // namespace

int CheckSettingsSignature(UpgradePlan* plan, const std::string& bytes,
                           char (&keysFolder)[kPathBufferSize]) {
    char programFolder[kPathBufferSize];
    PlatformProgramFolder(programFolder, sizeof programFolder);
    memset(keysFolder, 0, sizeof keysFolder);
    // A program whose folder cannot be told has no keys folder that counts.
    if (programFolder[0] != '\0') {
        PlatformJoinPath(keysFolder, programFolder, TRUSTED_KEYS_FOLDER, "");
    }
    return CheckSignatureAgainstFolder(plan, bytes, keysFolder);
}

int CheckSignatureAgainstFolder(UpgradePlan* plan, const std::string& bytes,
                                const char* keysFolder) {
    plan->signedBy[0] = '\0';
    plan->signaturePath[0] = '\0';
    char signaturePath[sizeof plan->signaturePath];
    snprintf(signaturePath, sizeof signaturePath, "%s%s", plan->settingsPath,
             SIGNATURE_FILE_SUFFIX);
    std::vector<std::string> files;
    const int listed =
        keysFolder[0] != '\0' ? PlatformFolderFiles(keysFolder, KEY_FILE_SUFFIX, &files) : -1;
    if (listed < 0) {
        std::string ignored;
        int found = 0;
        ReadSmallFile(signaturePath, kSignatureFileMaxSize, &ignored, &found);
        if (found) {
            AddSettingsWarning(&plan->warnings,
                               "The settings file is signed, but this computer has no trusted "
                               "keys; the signature is not checked.");
        }
        return kSignatureUnchecked;
    }
    std::vector<TrustedKey> keys;
    ReadTrustedKeys(keysFolder, files, plan, &keys);
    if (keys.empty()) return kSignatureNoUsableKey;
    return CheckAgainstKeys(plan, bytes, keys, signaturePath);
}
