// The signature of a settings file as openssl writes it: DER, a SEQUENCE of the two INTEGERs r
// and s of an ECDSA signature on P-256. Read by our own strict reader on every system, since a
// system's decoder may take bytes it should refuse (some accept bytes after the end).
#ifndef QX40_TEXT_DER_SIGNATURE_H
#define QX40_TEXT_DER_SIGNATURE_H

#include <stddef.h>
#include <stdint.h>

enum {
    kSignatureFileMaxSize = 72,  // the longest DER form of a P-256 signature
    kP256ScalarSize = 32,
};

// r and s, each as 32 big-endian bytes, zeros in front: the form the systems verify.
typedef struct EcdsaSignature {
    uint8_t r[kP256ScalarSize];
    uint8_t s[kP256ScalarSize];
} EcdsaSignature;

// Reads `size` bytes as exactly one SEQUENCE of two INTEGERs: short-form lengths only (a P-256
// signature never needs a long one), each INTEGER positive, in its shortest form, of at most 33
// bytes (a 0x00 in front of a high bit) and a value that fits in 32, and nothing after the
// SEQUENCE. Answers 1 with `signature` filled; 0 otherwise, with `signature` all zeros.
int ReadDerSignature(const uint8_t* bytes, size_t size, EcdsaSignature* signature);

#endif
