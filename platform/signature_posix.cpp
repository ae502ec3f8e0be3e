// Signatures by OpenSSL's libcrypto, the system's own crypto on Linux.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string.h>

#include "platform/platform.h"

namespace {

// Checks an ECDSA P-256 signature over SHA-256, given as r then s in 32 big-endian bytes each,
// against a PEM public key. The key is parsed first and must be on that curve; a null signature
// ends the check there. Otherwise r and s are re-encoded as DER and libcrypto hashes and verifies
// the message. Both steps empty the thread's OpenSSL error queue, so failures leave no entries for
// later callers.
const size_t kScalarSize = 32;
// A 2-byte SEQUENCE header and two INTEGERs of 2 + 33 bytes, the extra byte being the zero before
// a scalar whose top bit is set: 2 + 2 * 35 = 72.
const size_t kLongestDer = 72;

// The PEM's public key when it is one of ECDSA on P-256; null otherwise.
EVP_PKEY* ReadP256Key(const char* pem, size_t size) {
    // The BIO takes its length as an int, and a negative one would mean a zero-terminated text.
    if (pem == nullptr || size == 0 || size > INT32_MAX) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem, static_cast<int>(size));
    if (bio == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    char group[64] = {0};
    size_t length = 0;
    if (key != nullptr && (!EVP_PKEY_is_a(key, "EC") ||
                           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group,
                                                          sizeof group, &length) != 1 ||
                           strcmp(group, SN_X9_62_prime256v1) != 0)) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    ERR_clear_error();
    return key;
}

// r and s again as the DER that EVP_DigestVerify takes; 0 bytes when it cannot be made.
size_t EncodeSignature(const uint8_t* signature, unsigned char (&der)[kLongestDer + 8]) {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(signature, kScalarSize, nullptr);
    BIGNUM* s = BN_bin2bn(signature + kScalarSize, kScalarSize, nullptr);
    // Once this succeeds sig owns r and s, so only the failure path frees them separately.
    if (sig == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(sig);
        return 0;
    }
    size_t length = 0;
    if (i2d_ECDSA_SIG(sig, nullptr) <= static_cast<int>(sizeof der)) {
        // The encoder advances the pointer it is given, hence one apart from der.
        unsigned char* out = der;
        const int written = i2d_ECDSA_SIG(sig, &out);
        length = written > 0 ? static_cast<size_t>(written) : 0;
    }
    ECDSA_SIG_free(sig);
    return length;
}

int Verify(EVP_PKEY* key, const uint8_t* message, size_t messageSize, const uint8_t* signature) {
    unsigned char der[kLongestDer + 8];
    const size_t derSize = EncodeSignature(signature, der);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // A null message counts as zero bytes, with der merely lending a non-null pointer. Errors can
    // be negative, so only exactly 1 passes.
    const int verified = derSize > 0 && context != nullptr &&
                         EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                         EVP_DigestVerify(context, der, derSize, message != nullptr ? message : der,
                                          message != nullptr ? messageSize : 0) == 1;
    EVP_MD_CTX_free(context);
    ERR_clear_error();
    return verified ? kSignatureVerified : kSignatureNotVerified;
}

}  // namespace

int PlatformCheckP256Signature(const char* pem, size_t pemSize, const uint8_t* message,
                               size_t messageSize, const uint8_t* signature) {
    EVP_PKEY* key = ReadP256Key(pem, pemSize);
    if (key == nullptr) return kKeyNotP256;
    const int result =
        signature == nullptr ? kKeyUsable : Verify(key, message, messageSize, signature);
    EVP_PKEY_free(key);
    return result;
}
