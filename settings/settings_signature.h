// The signature of a settings file: with a trusted key installed beside the program, only a
// settings file that one of those keys signed may run, and it must pin every image it names.
// The settings file describes a whole release (each image's digest and the versions it brings),
// so its one signature proves all of them.
#ifndef QX40_SETTINGS_SETTINGS_SIGNATURE_H
#define QX40_SETTINGS_SETTINGS_SIGNATURE_H

#include <string>

#include "settings/upgrade_plan.h"

// The folder of the trusted keys, in the program's own folder and nowhere else.
#define TRUSTED_KEYS_FOLDER "keys"
// A key file's name: the key's name, then this.
#define KEY_FILE_SUFFIX ".pem"
// The signature's file: the settings file's name, then this.
#define SIGNATURE_FILE_SUFFIX ".sig"

// What the check of a settings file's signature came to.
enum SignatureCheckResult {
    kSignatureUnchecked = 0,      // no trusted keys: the settings run as they are
    kSignatureChecked = 1,        // a trusted key verified it: plan->signedBy names the key
    kSignatureNoUsableKey = 2,    // the keys folder is there but holds no usable key
    kSignatureMissing = 3,        // the settings file has no signature beside it
    kSignatureMismatch = 4,       // no trusted key verifies it, or it is not a signature
    kSignatureImageUnpinned = 10  // plus the ImageKind named without SHA256 in signed settings
};

// Checks the signature of the settings that `plan` was loaded from, over `bytes`, the very bytes
// it was read from, against every usable key of the keys folder in the program's folder (its
// path in `keysFolder`). Key files that are no P-256 public key, and a signature left unchecked
// for want of keys, are warned of in plan->warnings. On kSignatureChecked, plan->signedBy and
// plan->signaturePath are filled; otherwise both are left empty. Answers a SignatureCheckResult.
int CheckSettingsSignature(UpgradePlan* plan, const std::string& bytes,
                           char (&keysFolder)[kPathBufferSize]);

// The same against the keys of `keysFolder`: an empty one, or one that is not there, holds none.
int CheckSignatureAgainstFolder(UpgradePlan* plan, const std::string& bytes,
                                const char* keysFolder);

#endif
