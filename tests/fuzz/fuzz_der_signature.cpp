// Fuzz target: the strict reader of a settings file's signature over arbitrary bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "text/der_signature.h"

namespace {

// The one DER form of a positive integer given as 32 big-endian bytes.
void AppendInteger(const uint8_t* value, std::vector<uint8_t>* out) {
    size_t skip = 0;
    while (skip < kP256ScalarSize - 1 && value[skip] == 0) ++skip;
    const bool pad = (value[skip] & 0x80) != 0;
    out->push_back(0x02);
    out->push_back(static_cast<uint8_t>(kP256ScalarSize - skip + (pad ? 1 : 0)));
    if (pad) out->push_back(0x00);
    out->insert(out->end(), value + skip, value + kP256ScalarSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EcdsaSignature signature;
    memset(&signature, 0xAA, sizeof signature);
    const int read = ReadDerSignature(data, size, &signature);
    if (read != 0 && read != 1) abort();
    if (read == 0) {
        // Nothing of a refused signature is left to be used.
        for (const uint8_t byte : signature.r) {
            if (byte != 0) abort();
        }
        for (const uint8_t byte : signature.s) {
            if (byte != 0) abort();
        }
        return 0;
    }
    // Only the one shortest form is taken: written again, r and s give back the very input.
    std::vector<uint8_t> content;
    AppendInteger(signature.r, &content);
    AppendInteger(signature.s, &content);
    std::vector<uint8_t> der = {0x30, static_cast<uint8_t>(content.size())};
    der.insert(der.end(), content.begin(), content.end());
    if (der.size() != size || memcmp(der.data(), data, size) != 0) abort();
    return 0;
}
