// The strict reader of a settings file's signature: one SEQUENCE of two positive INTEGERs in
// their shortest forms, nothing before, after or between them.
#include "text/der_signature.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An INTEGER of `length` value bytes: `first`, then bytes counting up from 1.
Bytes Integer(size_t length, uint8_t first) {
    Bytes out = {0x02, static_cast<uint8_t>(length)};
    for (size_t i = 0; i < length; ++i) out.push_back(i == 0 ? first : static_cast<uint8_t>(i));
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        for (const uint8_t byte : part) out.push_back(byte);
    }
    return out;
}

// A SEQUENCE around `content`, its length as given (the true one unless told otherwise).
Bytes Sequence(const Bytes& content, int length = -1) {
    Bytes out;
    out.push_back(0x30);
    out.push_back(static_cast<uint8_t>(length < 0 ? content.size() : length));
    for (const uint8_t byte : content) out.push_back(byte);
    return out;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// 32 value bytes with the high bit set: a zero goes in front, 33 bytes in all.
Bytes HighInteger() {
    Bytes out;
    for (const uint8_t byte : {0x02, 0x21, 0x00, 0x80}) out.push_back(byte);
    for (int i = 0; i < 31; ++i) out.push_back(0x07);
    return out;
}

TEST(DerSignature, TakesTheFormsOpensslWrites) {
    struct Case {
        const char* what;
        Bytes der;
        std::string r, s;  // as 64 hex digits each
    };
    const std::string counting = "55" + Hex(Integer(32, 0x01).data() + 3, 31);  // 55 01 .. 1f
    const std::string high = "80" + Hex(Bytes(31, 0x07).data(), 31);
    const Case cases[] = {
        {"two of 32 bytes", Sequence(Join({Integer(32, 0x55), Integer(32, 0x55)})), counting,
         counting},
        {"r of 33 bytes, a zero before its high bit",
         Sequence(Join({HighInteger(), Integer(32, 0x55)})), high, counting},
        {"s of 33 bytes", Sequence(Join({Integer(32, 0x55), HighInteger()})), counting, high},
        {"both of 33 bytes, the longest signature", Sequence(Join({HighInteger(), HighInteger()})),
         high, high},
        {"short ones, right-aligned", Sequence(Join({Integer(1, 0x05), Integer(2, 0x7f)})),
         std::string(62, '0') + "05", std::string(60, '0') + "7f01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EcdsaSignature signature;
        ASSERT_EQ(ReadDerSignature(c.der.data(), c.der.size(), &signature), 1);
        EXPECT_EQ(Hex(signature.r, sizeof signature.r), c.r);
        EXPECT_EQ(Hex(signature.s, sizeof signature.s), c.s);
    }
    EXPECT_EQ(Sequence(Join({HighInteger(), HighInteger()})).size(), size_t{kSignatureFileMaxSize});
}

TEST(DerSignature, RefusesEverythingElse) {
    const Bytes good = Sequence(Join({Integer(32, 0x55), Integer(32, 0x55)}));
    Bytes trailing = good;
    trailing.push_back(0x00);
    Bytes longForm = {0x30, 0x81};
    for (size_t i = 1; i < good.size(); ++i) longForm.push_back(good[i]);
    Bytes badOuter = good;
    badOuter[0] = 0x31;
    Bytes badInner = good;
    badInner[2] = 0x03;
    const struct {
        const char* what;
        Bytes der;
    } cases[] = {
        {"nothing", Bytes{}},
        {"a byte after the end", trailing},
        {"a byte inside the sequence after s",
         Sequence(Join({Integer(32, 0x55), Integer(32, 0x55), Bytes{0x00}}))},
        {"a sequence longer than the bytes",
         Sequence(Join({Integer(32, 0x55), Integer(32, 0x55)}), 0x45)},
        {"a sequence shorter than the bytes",
         Sequence(Join({Integer(32, 0x55), Integer(32, 0x55)}), 0x43)},
        {"a length in its long form", longForm},
        {"another outer tag", badOuter},
        {"another inner tag", badInner},
        {"one integer", Sequence(Integer(32, 0x55))},
        {"three integers", Sequence(Join({Integer(8, 0x55), Integer(8, 0x55), Integer(8, 0x55)}))},
        {"a negative r", Sequence(Join({Integer(32, 0x80), Integer(32, 0x55)}))},
        {"a negative s", Sequence(Join({Integer(32, 0x55), Integer(1, 0xff)}))},
        {"a zero r", Sequence(Join({Integer(1, 0x00), Integer(32, 0x55)}))},
        {"a needless zero in front", Sequence(Join({Integer(32, 0x55), Integer(3, 0x00)}))},
        {"33 bytes without a zero in front",
         Sequence(Join({Integer(33, 0x01), Integer(32, 0x55)}))},
        {"34 bytes", Sequence(Join({Integer(34, 0x00), Integer(32, 0x55)}))},
        {"an empty integer", Sequence(Join({Bytes{0x02, 0x00}, Integer(32, 0x55)}))},
        {"an integer past the end", Sequence(Join({Integer(32, 0x55), Bytes{0x02, 0x21, 0x00}}))},
        {"a length byte missing", Bytes{0x30}},
        {"more than 72 bytes", Join({good, Bytes(80, 0x00)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EcdsaSignature signature;
        memset(&signature, 0xAA, sizeof signature);
        EXPECT_EQ(ReadDerSignature(c.der.data(), c.der.size(), &signature), 0);
        EXPECT_EQ(Hex(signature.r, 32) + Hex(signature.s, 32), std::string(128, '0'));
    }
}

}  // namespace
