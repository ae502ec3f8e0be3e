// Signatures by the system's own crypto on Windows: crypt32 reads the PEM and its public-key
// info, bcrypt hashes and verifies. The P-256 provider is named itself: Wine has it, but not the
// generic ECDSA one.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <string.h>

#include <vector>

#include "platform/platform.h"

namespace {

const DWORD kScalarSize = 32;
// The DER of the named curve P-256's object identifier, 1.2.840.10045.3.1.7, as the key's
// algorithm parameters hold it.
const BYTE kP256Parameters[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

// The PEM's DER, its header and footer checked by the system.
bool DecodePem(const char* pem, size_t size, std::vector<BYTE>* der) {
    if (pem == nullptr || size == 0 || size > MAXDWORD) return false;
    DWORD derSize = 0;
    if (!CryptStringToBinaryA(pem, static_cast<DWORD>(size), CRYPT_STRING_BASE64HEADER, nullptr,
                              &derSize, nullptr, nullptr) ||
        derSize == 0) {
        return false;
    }
    der->resize(derSize);
    return CryptStringToBinaryA(pem, static_cast<DWORD>(size), CRYPT_STRING_BASE64HEADER,
                                der->data(), &derSize, nullptr, nullptr) != FALSE &&
           (der->resize(derSize), true);
}

// The key's point, X then Y, when the DER is the public-key info of an ECDSA key on P-256 in
// its uncompressed form.
bool ReadP256Point(const std::vector<BYTE>& der, BYTE (&point)[2 * kScalarSize]) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(),
                             static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr,
                             &info, &infoSize)) {
        return false;
    }
    const CRYPT_BIT_BLOB& key = info->PublicKey;
    const bool p256 =
        info->Algorithm.pszObjId != nullptr &&
        strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
        info->Algorithm.Parameters.cbData == sizeof kP256Parameters &&
        memcmp(info->Algorithm.Parameters.pbData, kP256Parameters, sizeof kP256Parameters) == 0 &&
        key.cUnusedBits == 0 && key.cbData == 1 + 2 * kScalarSize && key.pbData[0] == 0x04;
    if (p256) memcpy(point, key.pbData + 1, sizeof point);
    LocalFree(info);
    return p256;
}

// The SHA-256 of the message, by the system.
bool HashMessage(const uint8_t* message, size_t size, BYTE (&digest)[kScalarSize]) {
    if (size > MAXDWORD) return false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return false;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    BYTE empty = 0;
    const bool hashed =
        Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        Succeeded(BCryptHashData(hash, message != nullptr ? const_cast<BYTE*>(message) : &empty,
                                 static_cast<ULONG>(size), 0)) &&
        Succeeded(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hashed;
}

// Imports the point as a P-256 public key and verifies the signature of the digest with it.
int Verify(const BYTE (&point)[2 * kScalarSize], const uint8_t* message, size_t messageSize,
           const uint8_t* signature) {
    BYTE digest[kScalarSize];
    if (!HashMessage(message, messageSize, digest)) return kSignatureNotVerified;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
        return kSignatureNotVerified;
    }
    BYTE blob[sizeof(BCRYPT_ECCKEY_BLOB) + sizeof point];
    BCRYPT_ECCKEY_BLOB header;
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header.cbKey = kScalarSize;
    memcpy(blob, &header, sizeof header);
    memcpy(blob + sizeof header, point, sizeof point);
    BCRYPT_KEY_HANDLE key = nullptr;
    BYTE joined[2 * kScalarSize];
    memcpy(joined, signature, sizeof joined);
    const bool verified = Succeeded(BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                                        &key, blob, sizeof blob, 0)) &&
                          Succeeded(BCryptVerifySignature(key, nullptr, digest, sizeof digest,
                                                          joined, sizeof joined, 0));
    if (key != nullptr) BCryptDestroyKey(key);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return verified ? kSignatureVerified : kSignatureNotVerified;
}

}  // namespace

int PlatformCheckP256Signature(const char* pem, size_t pemSize, const uint8_t* message,
                               size_t messageSize, const uint8_t* signature) {
    std::vector<BYTE> der;
    BYTE point[2 * kScalarSize];
    if (!DecodePem(pem, pemSize, &der) || !ReadP256Point(der, point)) return kKeyNotP256;
    if (signature == nullptr) return kKeyUsable;
    return Verify(point, message, messageSize, signature);
}
