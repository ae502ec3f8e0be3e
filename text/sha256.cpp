/*
 * Computes SHA-256 digests of memory and files, and converts digests to and from hex. A digest is
 * built by one Sha256Begin, any number of Sha256Add calls and one Sha256End. The state carries the
 * eight running words, the total length and the bytes of a block not yet full; how many are held
 * is not stored but follows from the length modulo 64. Splitting the input differently between
 * calls therefore does not change the digest.
 */
#include "text/sha256.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/hex_digit.h"

namespace {

// One constant goes into each round. These and the initial words are fixed by the SHA-256
// standard, and changing any bit gives digests that no other tool agrees with.
const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t kInitialWords[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Only shifts of 1 to 31 reach here, so neither shift is by the word's full width.
inline uint32_t RotateRight(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Words are read byte by byte, so the host's byte order never matters.
inline uint32_t LoadBigEndian(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void StoreBigEndian(uint32_t x, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x >> 24);
    p[1] = static_cast<uint8_t>(x >> 16);
    p[2] = static_cast<uint8_t>(x >> 8);
    p[3] = static_cast<uint8_t>(x);
}

// Mixes one 64-byte block into the running words. All sums wrap modulo 2^32, as the algorithm
// requires, which unsigned arithmetic guarantees.
void CompressBlock(uint32_t words[8], const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
    // The block's 16 words are stretched to 64, each made from words 2, 7, 15 and 16 places back,
    // so the order of the loop matters.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
    uint32_t e = words[4], f = words[5], g = words[6], h = words[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The shift runs from h down to a, so that each variable is read before it is overwritten;
        // t1 and t2 were taken from the old values beforehand.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the words from before the block, not stored over them, which chains
    // each block to all the earlier ones.
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
    words[5] += f;
    words[6] += g;
    words[7] += h;
}

}  // namespace

// The block buffer needs no clearing, since with length 0 none of its bytes count as held.
void Sha256Begin(Sha256State* state) {
    memcpy(state->words, kInitialWords, sizeof state->words);
    state->length = 0;
}

void Sha256Add(Sha256State* state, const void* bytes, size_t size) {
    // memcpy from a null pointer is undefined even for no bytes.
    if (size == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Taken before the length grows, as it tells how many bytes earlier calls left in the block.
    size_t held = static_cast<size_t>(state->length % 64);
    state->length += size;
    if (held > 0) {
        // Fills the block up at most: with 60 bytes held and 10 given, 4 complete it and 6 go on
        // to the code below.
        const size_t take = size < 64 - held ? size : 64 - held;
        memcpy(state->block + held, in, take);
        in += take;
        size -= take;
        held += take;
        // The block is still not full, so all the input has been used and there is nothing to
        // compress.
        if (held < 64) return;
        CompressBlock(state->words, state->block);
    }
    // Whole blocks are compressed where they lie, without a copy.
    for (; size >= 64; in += 64, size -= 64) CompressBlock(state->words, in);
    // Fewer than 64 bytes remain and the block is empty by now, so they go to its start.
    if (size > 0) memcpy(state->block, in, size);
}

// Writes the padding into the state itself, so the state needs a new Sha256Begin before any
// further use.
void Sha256End(Sha256State* state, uint8_t digest[kSha256Size]) {
    // Unsigned, so the bit count of a message past 2^61 bytes wraps instead of overflowing.
    const uint64_t bits = state->length * 8;
    size_t held = static_cast<size_t>(state->length % 64);
    // There is always room for this byte, because a full block is never left waiting and `held` is
    // at most 63 here.
    state->block[held++] = 0x80;
    // The last 8 bytes of the final block belong to the bit count. A 55-byte message holds 56 with
    // the marker and fits in one block; a 56-byte one holds 57 and needs a second.
    if (held > 56) {
        memset(state->block + held, 0, 64 - held);
        CompressBlock(state->words, state->block);
        held = 0;
    }
    memset(state->block + held, 0, 56 - held);
    // The bit count is stored with its highest byte first: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i) state->block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    CompressBlock(state->words, state->block);
    for (int i = 0; i < 8; ++i) StoreBigEndian(state->words[i], digest + 4 * i);
}

void Sha256Bytes(const void* bytes, size_t size, uint8_t digest[kSha256Size]) {
    Sha256State state;
    Sha256Begin(&state);
    Sha256Add(&state, bytes, size);
    Sha256End(&state, digest);
}

// Answers 1 on success and 0 when the file cannot be opened or read, leaving `digest` unwritten
// then. An empty file is no failure and gives the digest of no bytes.
int Sha256OfFile(const char* path, uint8_t digest[kSha256Size]) {
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) return 0;
    // On the stack, so that hashing takes no memory from the heap and callers may run at once.
    uint8_t chunk[64 * 1024];
    Sha256State state;
    Sha256Begin(&state);
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) Sha256Add(&state, chunk, got);
    // fread answers 0 both at the end and on an error, and only ferror tells them apart; it must
    // be asked before the file is closed.
    const int failed = ferror(file);
    fclose(file);
    if (failed) return 0;
    Sha256End(&state, digest);
    return 1;
}

void Sha256ToHex(const uint8_t digest[kSha256Size], char hex[kSha256HexLength + 1]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < kSha256Size; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    hex[kSha256HexLength] = '\0';
}

// Takes exactly 64 hex digits in either letter case. The digits are gathered in a local copy, so a
// refused text leaves `digest` as it was.
int ParseSha256Hex(const char* text, uint8_t digest[kSha256Size]) {
    uint8_t parsed[kSha256Size];
    // Stops at the first byte that is no digit, the closing zero byte of a short text included,
    // so nothing past the text's end is read.
    for (int i = 0; i < kSha256HexLength; ++i) {
        const int value = HexDigitValue(text[i]);
        if (value < 0) return 0;
        // Even positions hold a byte's high half and odd ones its low half: "a7" gives 0xa0, then
        // 0xa7.
        if (i % 2 == 0) {
            parsed[i / 2] = static_cast<uint8_t>(value << 4);
        } else {
            parsed[i / 2] = static_cast<uint8_t>(parsed[i / 2] | value);
        }
    }
    // Reached only after 64 digits, so this byte is still within the text; anything but the
    // closing zero means the text is too long.
    if (text[kSha256HexLength] != '\0') return 0;
    memcpy(digest, parsed, sizeof parsed);
    return 1;
}
