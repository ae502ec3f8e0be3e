#include "text/der_signature.h"

#include <string.h>

namespace {

const uint8_t kSequenceTag = 0x30;
const uint8_t kIntegerTag = 0x02;
const size_t kMaxIntegerSize = kP256ScalarSize + 1;

// The length at bytes[*at]: short form only, since every length here is below 128; a long form
// of such a length would not be the shortest. Answers 0 when it is not there or not short.
int ReadLength(const uint8_t* bytes, size_t size, size_t* at, size_t* length) {
    if (*at >= size || bytes[*at] >= 0x80) return 0;
    *length = bytes[*at];
    ++*at;
    return 1;
}

// One INTEGER at bytes[*at], right-aligned into `scalar`.
int ReadInteger(const uint8_t* bytes, size_t size, size_t* at, uint8_t (&scalar)[kP256ScalarSize]) {
    size_t length = 0;
    if (*at >= size || bytes[*at] != kIntegerTag) return 0;
    ++*at;
    if (!ReadLength(bytes, size, at, &length)) return 0;
    if (length == 0 || length > kMaxIntegerSize || length > size - *at) return 0;
    const uint8_t* value = bytes + *at;
    if ((value[0] & 0x80) != 0) return 0;           // negative
    if (length == 1 && value[0] == 0x00) return 0;  // zero: no signature has it
    // A leading zero byte is there only to keep the next byte's high bit from reading as a sign.
    if (length > 1 && value[0] == 0x00 && (value[1] & 0x80) == 0) return 0;
    if (length == kMaxIntegerSize && value[0] != 0x00) return 0;
    const size_t skip = length == kMaxIntegerSize ? 1 : 0;
    memcpy(scalar + kP256ScalarSize - (length - skip), value + skip, length - skip);
    *at += length;
    return 1;
}

int ReadSequence(const uint8_t* bytes, size_t size, EcdsaSignature* signature) {
    size_t at = 0;
    size_t length = 0;
    if (size == 0 || bytes[0] != kSequenceTag) return 0;
    at = 1;
    if (!ReadLength(bytes, size, &at, &length) || length != size - at) return 0;
    return ReadInteger(bytes, size, &at, signature->r) &&
                   ReadInteger(bytes, size, &at, signature->s) && at == size
               ? 1
               : 0;
}

}  // namespace

int ReadDerSignature(const uint8_t* bytes, size_t size, EcdsaSignature* signature) {
    memset(signature, 0, sizeof *signature);
    if (bytes != nullptr && size <= kSignatureFileMaxSize && ReadSequence(bytes, size, signature)) {
        return 1;
    }
    memset(signature, 0, sizeof *signature);
    return 0;
}
