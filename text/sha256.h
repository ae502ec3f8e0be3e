// SHA-256 of firmware images: the digest the settings file names for an image is compared with
// the file before any printer is contacted, and with the buffer that is sent.
#ifndef QX40_TEXT_SHA256_H
#define QX40_TEXT_SHA256_H

#include <stddef.h>
#include <stdint.h>

enum { kSha256Size = 32, kSha256HexLength = 64 };

// A hash in progress; fill it with Sha256Begin before the first Sha256Add.
typedef struct Sha256State {
    uint32_t words[8];  // the chaining value
    uint64_t length;    // bytes taken so far; a count of 64 bits, so images past 4 GiB hash right
    uint8_t block[64];  // the first length % 64 bytes hold the start of the next block
} Sha256State;

void Sha256Begin(Sha256State* state);

// Takes `size` more bytes of the message, in pieces of any length; `bytes` may be null when
// `size` is 0.
void Sha256Add(Sha256State* state, const void* bytes, size_t size);

// The digest of everything taken; the state must be begun again before further use.
void Sha256End(Sha256State* state, uint8_t digest[kSha256Size]);

void Sha256Bytes(const void* bytes, size_t size, uint8_t digest[kSha256Size]);

// The digest of the file at `path`, read in chunks of a fixed buffer. Answers 1, or 0 when the
// file cannot be opened or a read fails (the digest is then left as it was).
int Sha256OfFile(const char* path, uint8_t digest[kSha256Size]);

// The digest as 64 lower-case hex digits and a closing zero byte.
void Sha256ToHex(const uint8_t digest[kSha256Size], char hex[kSha256HexLength + 1]);

// Answers 1 with the digest when `text` is exactly 64 hex digits, in either case; 0 for
// anything else (spaces around them included), the digest then left as it was.
int ParseSha256Hex(const char* text, uint8_t digest[kSha256Size]);

#endif
