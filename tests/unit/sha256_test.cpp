// The images' SHA-256: known digests, streaming in pieces, files, and the hex form of settings.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "text/sha256.h"

namespace {

std::string HexOf(const uint8_t digest[kSha256Size]) {
    char hex[kSha256HexLength + 1];
    Sha256ToHex(digest, hex);
    return hex;
}

// A digest filled with 0xa5, to see that a refusal leaves it as it was.
const char kUntouched[] = "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5";

std::string HexOfBytes(const void* bytes, size_t size) {
    uint8_t digest[kSha256Size];
    Sha256Bytes(bytes, size, digest);
    return HexOf(digest);
}

TEST(Sha256, PublishedExamples) {
    struct Example {
        std::string message;
        const char* hex;
    };
    const Example examples[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Example& example : examples) {
        EXPECT_EQ(HexOfBytes(example.message.data(), example.message.size()), example.hex)
            << example.message.size() << " byte(s)";
    }
    uint8_t digest[kSha256Size];
    Sha256Bytes(nullptr, 0, digest);
    EXPECT_EQ(HexOf(digest), examples[0].hex);
}

TEST(Sha256, PiecesOfAnySizeGiveTheOneShotDigest) {
    const std::vector<uint8_t> message = PatternBytes(1500, 3);
    const std::string whole = HexOfBytes(message.data(), message.size());
    // Each row's sizes are taken in turn until the message runs out; the 0 adds nothing.
    const std::vector<std::vector<size_t>> rows = {
        {1}, {55}, {56}, {63}, {64}, {65}, {55, 1, 8, 0, 63, 65, 56, 64, 127, 3}, {1499, 1},
    };
    for (const std::vector<size_t>& sizes : rows) {
        Sha256State state;
        Sha256Begin(&state);
        for (size_t at = 0, k = 0; at < message.size(); k = (k + 1) % sizes.size()) {
            const size_t size = std::min(sizes[k], message.size() - at);
            Sha256Add(&state, message.data() + at, size);
            at += size;
        }
        Sha256Add(&state, nullptr, 0);
        uint8_t digest[kSha256Size];
        Sha256End(&state, digest);
        EXPECT_EQ(HexOf(digest), whole) << "first piece " << sizes[0];
    }
}

#if !defined(_WIN32)
// What sha256sum says of the file at `path`.
std::string Sha256sum(const std::string& path) {
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char hex[kSha256HexLength + 1] = "";
    const size_t got = fread(hex, 1, kSha256HexLength, pipe);
    pclose(pipe);
    return std::string(hex, got);
}
#endif

TEST(Sha256, FilesAgreeWithSha256sum) {
    // Lengths around the padding's edge (the length field must fit after 55 bytes, not after
    // 56) and a file of many read chunks with a short last one. The digests were taken once
    // with sha256sum over these same PatternBytes; the Windows builds, which run under Wine
    // where there is no sha256sum, compare with them, and on Linux sha256sum must still agree.
    struct Case {
        size_t size;
        const char* hex;
    };
    const Case cases[] = {
        {55, "715b585d79367eda01772aee9593532ca118a86bcd3568748a1a5dbc91d09b5c"},
        {63, "07c6f14254c628e4144c2da266ff18f92fd20b9eafb4fd6f551ef1e8b8392322"},
        {64, "00bb5978b8b756134a9fa5554ffbb0713d0bcc35026fcfc4fd0901e2c632d38c"},
        {65, "dbda74ba2de166847e7dc59514a94c0abc9afbbf401844f057b8963ee42330f0"},
        {5 * 1024 * 1024 + 77, "90ece0663db56b13adb9fbcfec1ed36d63b352e7d911ed6fba9cb5b3d9c9f7d7"},
    };
    const std::string dir = MakeTestDir("sha256-files");
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = PatternBytes(c.size, 7);
        const std::string path = dir + "/image-" + std::to_string(c.size) + ".bin";
        WriteBytes(path, bytes);
        uint8_t digest[kSha256Size];
        ASSERT_EQ(Sha256OfFile(path.c_str(), digest), 1) << path;
        EXPECT_EQ(HexOf(digest), c.hex) << c.size;
        EXPECT_EQ(HexOfBytes(bytes.data(), bytes.size()), c.hex) << c.size;
#if !defined(_WIN32)
        EXPECT_EQ(Sha256sum(path), c.hex) << c.size;
#endif
    }
}

TEST(Sha256, AnEmptyFileHasTheEmptyDigest) {
    const std::string path = MakeTestDir("sha256-empty") + "/empty.bin";
    WriteBytes(path, {});
    uint8_t digest[kSha256Size];
    ASSERT_EQ(Sha256OfFile(path.c_str(), digest), 1);
    EXPECT_EQ(HexOf(digest), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, UnreadableFilesAnswerZeroAndLeaveTheDigest) {
    // A folder: Linux opens it and the read fails, Windows refuses to open it.
    const std::string dir = MakeTestDir("sha256-unreadable");
    for (const std::string& path : {dir + "/missing.bin", dir}) {
        uint8_t digest[kSha256Size];
        memset(digest, 0xa5, sizeof digest);
        EXPECT_EQ(Sha256OfFile(path.c_str(), digest), 0) << path;
        EXPECT_EQ(HexOf(digest), kUntouched) << path;
    }
}

TEST(ParseSha256Hex, TakesExactly64HexDigitsInEitherCase) {
    const std::string digits = "0123456789abcdef0123456789ABCDEF00ff7f80a5Aa5AfF0123456789AbCdEf";
    const std::string lower = "0123456789abcdef0123456789abcdef00ff7f80a5aa5aff0123456789abcdef";
    ASSERT_EQ(digits.size(), 64u);
    struct Case {
        std::string text;
        int accepted;
    };
    const Case cases[] = {
        {digits, 1},
        {lower, 1},
        {digits.substr(0, 63), 0},
        {digits + "0", 0},
        {digits.substr(0, 30) + "g" + digits.substr(31), 0},
        {digits.substr(0, 63) + "x", 0},
        {" " + digits, 0},
        {digits + " ", 0},
        {digits + "\n", 0},
        {" " + digits.substr(1), 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        uint8_t digest[kSha256Size];
        memset(digest, 0xa5, sizeof digest);
        EXPECT_EQ(ParseSha256Hex(c.text.c_str(), digest), c.accepted) << "'" << c.text << "'";
        EXPECT_EQ(HexOf(digest), c.accepted ? lower : kUntouched) << "'" << c.text << "'";
    }
}

}  // namespace
