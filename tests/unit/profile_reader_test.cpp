// The settings reader against the Windows profile rules, case by case.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/platform.h"
#include "platform/profile_reader.h"
#include "support/case_names.h"
#include "support/test_files.h"

namespace {

// One lookup: the bytes of a settings file, the names and default asked for, and the text that
// must come back. The test also compares the returned count with expected.size(). That count is in
// UTF-16 units, so expected has to stay ASCII here: one é would be one unit but two bytes.
struct StringCase {
    const char* what;
    // A std::string and not a char pointer, so that a file can hold a zero byte. The case with one
    // passes its length, 12, by hand, since a plain literal would end at the zero.
    std::string file;
    const char* section;
    const char* key;
    // May be null, which reads as an empty default.
    const char* defaultText;
    std::string expected;
};

// GoogleTest finds this overload by the type's namespace and prints a failing case by its name
// instead of a dump of its bytes.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.what;
}

class ProfileStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(ProfileStringTest, AnswersAsTheWindowsReader) {
    const StringCase& c = GetParam();
    const std::string path = MakeTestDir("profile") + "/settings.ini";
    WriteFile(path, c.file);
    char buffer[kPathBufferSize];
    // Filled with X so that the terminator has to come from the reader: a missing one shows up as
    // extra characters in the comparison.
    memset(buffer, 'X', sizeof buffer);
    const uint32_t count =
        ProfileReadString(c.section, c.key, c.defaultText, buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer), c.expected) << c.what;
    EXPECT_EQ(count, c.expected.size()) << c.what;
}

// Longer than the 259 characters a kPathBufferSize buffer takes, so the case that uses it must be
// cut.
const std::string k300(300, 'p');

// Some of these rules surprise. A section name runs to the last bracket of its line, so "[a]b]" is
// named "a]b". Only the first section of a name is searched: with K in a second [A], the default
// comes back. A key line without an equals sign still counts as the first K, so the K=v below it
// stays hidden and the default is given, while "J=" gives an empty value and not the default. One
// pair of matching quotes is taken off, single or double, so ""str"" keeps its inner pair.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileStringTest,
    ::testing::Values(
        StringCase{"plain", "[USB]\nFILEPATH=a.bin\n", "USB", "FILEPATH", "None", "a.bin"},
        StringCase{"missing key", "[USB]\nOTHER=1\n", "USB", "FILEPATH", "None", "None"},
        StringCase{"missing section", "[MAIN]\nFILEPATH=m\n", "USB", "FILEPATH", "None", "None"},
        StringCase{"empty file", "", "USB", "FILEPATH", "None", "None"},
        StringCase{"spaces trimmed", "  [ USB ]  \n  FILEPATH  =  a b  \n", "USB", "FILEPATH",
                   "None", "a b"},
        StringCase{"case of names", "[usb]\nfilepath=x\n", "USB", "FILEPATH", "None", "x"},
        StringCase{"CR LF and CR", "[A]\r\nK=1\rJ=2\r\n", "A", "J", "d", "2"},
        StringCase{"no final line end", "[A]\nK=last", "A", "K", "d", "last"},
        StringCase{"UTF-8 mark dropped", "\xEF\xBB\xBF[A]\nK=v\n", "A", "K", "d", "v"},
        StringCase{"only the UTF-8 mark", "\xEF\xBB\xBF", "A", "K", "d", "d"},
        StringCase{"UTF-8 mark and one byte", "\xEF\xBB\xBF\xFF", "A", "K", "d", "d"},
        StringCase{"tail after header", "[A] junk\nK=v\n", "A", "K", "d", "v"},
        StringCase{"last bracket ends name", "[a]b]\nK=v\n", "a]b", "K", "d", "v"},
        StringCase{"bracket without close is a line", "[A]\n[B\nK=v\n", "A", "K", "d", "v"},
        StringCase{"no comments", "[A]\n;K=v\nK=w;x #y\n", "A", "K", "d", "w;x #y"},
        StringCase{"semicolon key", "[A]\n;K=v\n", "A", ";K", "d", "v"},
        StringCase{"split at first equals", "[A]\nK = x = y\n", "A", "K", "d", "x = y"},
        StringCase{"first section only", "[A]\nJ=1\n[B]\n[A]\nK=2\n", "A", "K", "d", "d"},
        StringCase{"first key wins", "[A]\nK=1\nK=2\n", "A", "K", "d", "1"},
        StringCase{"key without equals hides later", "[A]\nK\nK=v\n", "A", "K", "d", "d"},
        StringCase{"empty value beats default", "[A]\nJ=\nJ=w\n", "A", "J", "d", ""},
        StringCase{"blank value", "[A]\nK=   \n", "A", "K", "d", ""},
        StringCase{"quotes removed", "[A]\nK=\"  spaced  \"\n", "A", "K", "d", "  spaced  "},
        StringCase{"inner quote kept", "[A]\nK=\"a\"b\"\n", "A", "K", "d", "a\"b"},
        StringCase{"one pair only", "[A]\nK=\"\"str\"\"\n", "A", "K", "d", "\"str\""},
        StringCase{"empty quotes", "[A]\nK=\"\"\n", "A", "K", "d", ""},
        StringCase{"single quotes", "[A]\nK='v'\n", "A", "K", "d", "v"},
        StringCase{"unbalanced", "[A]\nK=\"unbalanced\n", "A", "K", "d", "\"unbalanced"},
        StringCase{"mixed quotes", "[A]\nK='mixed\"\n", "A", "K", "d", "'mixed\""},
        StringCase{"zero byte ends value", std::string("[A]\nK=ab\0cd\n", 12), "A", "K", "d", "ab"},
        StringCase{"lines before any header", "K=top\n[A]\nK=v\n", "", "K", "d", "top"},
        StringCase{"default trailing spaces", "", "A", "K", " d  ", " d"},
        StringCase{"default quoted", "", "A", "K", "\"q\"", "q"},
        StringCase{"null default", "", "A", "K", nullptr, ""},
        StringCase{"asked names trimmed", "[A]\nK=v\n", " A ", " K ", "d", "v"},
        StringCase{"inner spaces must match", "[My Sec]\nK=v\n", "My  Sec", "K", "d", "d"},
        StringCase{"cut to 259 characters", "[A]\nK=" + k300 + "\nL=after\n", "A", "K", "d",
                   std::string(259, 'p')},
        StringCase{"keys after a long value", "[A]\nK=" + std::string(65000, 'q') + "\nL=after\n",
                   "A", "L", "d", "after"}),
    NameFromWhat());

// A file that cannot be found is no error: both readers answer with the default. The 16-byte
// buffer takes (16 - 1) / 3 = 5 units, enough for the four of "None", and the count leaves out the
// terminator.
TEST(ProfileReader, MissingFileGivesTheDefault) {
    char buffer[16];
    EXPECT_EQ(ProfileReadString("A", "K", "None", buffer, sizeof buffer, "/no/such/dir/x.ini"), 4u);
    EXPECT_STREQ(buffer, "None");
    EXPECT_EQ(ProfileReadInt("A", "K", 77, "/no/such/dir/x.ini"), 77u);
}

// A buffer of N bytes takes (N - 1) / 3 UTF-16 units, whole characters only, and is always
// terminated: a value is cut after decoding, never inside a character.
TEST(ProfileReader, ValuesAreCutBetweenCharactersToTheUnitsABufferHolds) {
    const std::string path = MakeTestDir("profile-small") + "/s.ini";
    const std::string e = "\xC3\xA9";             // é: one unit, two bytes
    const std::string face = "\xF0\x9F\x98\x80";  // one character of two units, four bytes
    // The size is in bytes and the units are what the reader must return, so the two differ as
    // soon as a character is not ASCII.
    struct Case {
        const char* what;
        std::string value;
        size_t size;
        std::string expected;
        uint32_t units;
    };
    // A UTF-16 unit needs at most three bytes of UTF-8, hence the division by three. 13 bytes give
    // (13 - 1) / 3 = 4 units: "abc" and the face would need 3 + 2 = 5, so the face is dropped
    // whole and 3 is returned, while "ab" and the face make exactly 4.
    const Case cases[] = {
        {"ASCII", "abcdefgh", 13, "abcd", 4},
        {"two-byte characters", e + e + e + e + e, 13, e + e + e + e, 4},
        {"a pair that does not fit whole", "abc" + face, 13, "abc", 3},
        {"a pair that fits", "ab" + face, 13, "ab" + face, 4},
        {"259 units of 300", std::string(300, 'p'), kPathBufferSize, std::string(259, 'p'), 259},
        {"259 two-byte characters of 300",
         [&] {
             std::string text;
             // 300 of these are 600 bytes, which the buffer could hold; they are cut all the same,
             // because the limit counts units and not bytes.
             for (int i = 0; i < 300; ++i) text += e;
             return text;
         }(),
         kPathBufferSize,
         [&] {
             std::string text;
             for (int i = 0; i < 259; ++i) text += e;
             return text;
         }(),
         259},
    };
    for (const Case& c : cases) {
        WriteFile(path, "[A]\nK=" + c.value + "\n");
        // Exactly as long as the size passed on, so the reader gets no spare room. The X bytes
        // left behind the terminator are ignored below, where c_str() is read up to the first
        // zero.
        std::string buffer(c.size, 'X');
        EXPECT_EQ(ProfileReadString("A", "K", "d", &buffer[0], static_cast<uint32_t>(c.size),
                                    path.c_str()),
                  c.units)
            << c.what;
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.what;
    }
}

// One file, saved in each of the encodings Notepad offers, means one thing; a file without a
// mark is UTF-8 only when it is valid UTF-8 and holds a byte above 0x7F, else Windows-1252 here.
TEST(ProfileReader, EveryEncodingOfAFileReadsTheSame) {
    // A hex escape swallows every hex digit after it. The characters that follow é and € here, an
    // underscore and a dot, end the escapes; a letter from a to f in their place would change the
    // byte.
    const std::string text = "[MAIN]\r\nFILEPATH=imag\xC3\xA9_\xE2\x82\xAC.fw\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The euro sign tells Windows-1252 from Latin-1: byte 0x80 is € in the first and a control
    // character in the second. All five files must give the same UTF-8 value.
    const Case cases[] = {
        {"ANSI (Windows-1252)", "[MAIN]\r\nFILEPATH=imag\xE9_\x80.fw\r\n"},
        {"UTF-8 without a mark", text},
        {"UTF-8 with a mark, the section on its line", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE", Utf16WithMark(text, false)},
        {"UTF-16 BE", Utf16WithMark(text, true)},
    };
    const std::string path = MakeTestDir("profile-encodings") + "/s.ini";
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        char buffer[kPathBufferSize];
        ProfileReadString("MAIN", "FILEPATH", "None", buffer, sizeof buffer, path.c_str());
        EXPECT_EQ(std::string(buffer), "imag\xC3\xA9_\xE2\x82\xAC.fw") << c.what;
    }
    // 0xC3 opens a two-byte character that never comes, so the text is not valid UTF-8 and is read
    // as Windows-1252, where 0xC3 is Ã, in UTF-8 C3 83.
    EXPECT_EQ(DecodeSettingsText("[A]\nK=caf\xC3"), "[A]\nK=caf\xC3\x83");  // not UTF-8: 1252
}

// The hard cases of decoding: a character beyond the Basic Multilingual Plane, a surrogate that
// stands alone, and bytes that only look like UTF-8 (overlong forms, an encoded surrogate). Each
// gives valid UTF-8, as the file is decoded whole and as a value is read and cut.
TEST(ProfileReader, HardCasesOfDecodingGiveValidUtf8) {
    const std::string face = "\xF0\x9F\x98\x80";     // U+1F600: two units
    // What stands in for a unit or byte that cannot be decoded.
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    const std::string euro = "\xE2\x82\xAC";         // what Windows-1252 makes of 0x80
    // The tightest fit for a buffer: 259 of them take 777 bytes, and the terminator makes 778.
    const std::string han = "\xE4\xB8\xAD";          // a character of three bytes and one unit
    // Builds a UTF-16 file around raw units. They are added by hand because a lone surrogate has
    // no valid UTF-8 form that Utf16WithMark could be given.
    const auto utf16 = [](std::initializer_list<uint16_t> units, bool bigEndian) {
        std::string bytes = Utf16WithMark("[A]\nK=", bigEndian);
        for (const uint16_t unit : units) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            // The braces make a string of these two bytes; parentheses would mean a count and a
            // fill character.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        // The line end comes with a mark of its own, two bytes long, which is cut off so that it
        // does not land inside the value.
        return bytes + Utf16WithMark("\n", bigEndian).substr(2);
    };
    const auto times = [](const std::string& text, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += text;
        return out;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string value;  // as the file decodes
        std::string read;   // as a buffer of kPathBufferSize bytes takes it (empty: whole)
        uint32_t units;     // of what it takes
    };
    // The same bad bytes end differently with and without a mark. Without one, E0 80 80 makes the
    // text invalid as UTF-8, so the code page is used and gives à€€. After a UTF-8 mark the
    // encoding is settled, and each of the three bytes becomes a replacement character of one
    // unit.
    const Case cases[] = {
        {"a surrogate pair, UTF-16 LE", utf16({0xD83D, 0xDE00}, false), face, "", 2},
        {"a surrogate pair, UTF-16 BE", utf16({0xD83D, 0xDE00}, true), face, "", 2},
        {"a lone high surrogate", utf16({0xD83D, 'x'}, false), replacement + "x", "", 2},
        {"a lone low surrogate", utf16({0xDE00, 'x'}, true), replacement + "x", "", 2},
        {"C0 80 without a mark: the code page", "[A]\nK=\xC0\x80\n", "\xC3\x80" + euro, "", 2},
        {"E0 80 80 without a mark: the code page", "[A]\nK=\xE0\x80\x80\n",
         "\xC3\xA0" + euro + euro, "", 3},
        {"F0 80 80 80 without a mark: the code page", "[A]\nK=\xF0\x80\x80\x80\n",
         "\xC3\xB0" + euro + euro + euro, "", 4},
        {"ED A0 80 without a mark: the code page", "[A]\nK=\xED\xA0\x80\n",
         "\xC3\xAD\xC2\xA0" + euro, "", 3},
        {"C0 80 after a UTF-8 mark", "\xEF\xBB\xBF[A]\nK=\xC0\x80\n", times(replacement, 2), "", 2},
        {"E0 80 80 after a UTF-8 mark", "\xEF\xBB\xBF[A]\nK=\xE0\x80\x80\n", times(replacement, 3),
         "", 3},
        {"ED A0 80 after a UTF-8 mark", "\xEF\xBB\xBF[A]\nK=\xED\xA0\x80\n", times(replacement, 3),
         "", 3},
        {"260 three-byte characters", "[A]\nK=" + times(han, 260) + "\n", times(han, 260),
         times(han, 259), 259},
    };
    const std::string path = MakeTestDir("profile-hard") + "/s.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decoded text starts at the section header: the mark is gone, whichever encoding it
        // announced.
        EXPECT_EQ(DecodeSettingsText(c.bytes), "[A]\nK=" + c.value + "\n");
        WriteFile(path, c.bytes);
        char buffer[kPathBufferSize];
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(ProfileReadString("A", "K", "d", buffer, sizeof buffer, path.c_str()), c.units);
        // Only the last case is cut and names its shorter text; for the others an empty read means
        // that the whole value fits.
        EXPECT_EQ(std::string(buffer), c.read.empty() ? c.value : c.read);
    }
}

// The default is signed and the answer unsigned, so negative numbers come back wrapped: -1 as
// 4294967295.
struct IntCase {
    const char* what;
    const char* value;  // null: no key at all
    int32_t defaultValue;
    uint32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.what;
}

class ProfileIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntTest, ReadsNumbersAsTheWindowsReader) {
    const IntCase& c = GetParam();
    const std::string path = MakeTestDir("profile-int") + "/s.ini";
    // A null value writes the section with no key, an empty one writes "N=". Both must give the
    // default, by different ways.
    WriteFile(path, c.value != nullptr ? std::string("[T]\nN=") + c.value + "\n" : "[T]\n");
    EXPECT_EQ(ProfileReadInt("T", "N", c.defaultValue, path.c_str()), c.expected)
        << (c.value ? c.value : "(no key)");
}

// An empty or blank value gives the default, but one that is there and holds no number gives 0, as
// "abc" does. Reading stops at the first character that does not fit: "0X1F" ends at the capital X
// and leaves 0. Numbers wrap at 2 to the 32, so 4294967297 gives 1 and -0x10 gives 4294967280. In
// the last case the 1 stands behind 29 zeros and is not seen.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileIntTest,
    ::testing::Values(
        IntCase{"plain", "42", 77, 42}, IntCase{"leading spaces", "   42", 77, 42},
        IntCase{"quoted", "\"33\"", 77, 33}, IntCase{"minus one wraps", "-1", 77, 4294967295u},
        IntCase{"plus sign", "+7", 77, 7}, IntCase{"hexadecimal", "0x1F", 77, 31},
        IntCase{"capital X is no prefix", "0X1F", 77, 0}, IntCase{"octal", "0o17", 77, 15},
        IntCase{"binary", "0b101", 77, 5}, IntCase{"leading zero is decimal", "017", 77, 17},
        IntCase{"digits then letters", "12abc", 77, 12},
        IntCase{"digits then a space", "1 2", 77, 1},
        IntCase{"a decimal point ends the number", "3.9", 77, 3}, IntCase{"letters", "abc", 77, 0},
        IntCase{"a sign alone", "-", 77, 0}, IntCase{"two signs", "--5", 77, 0},
        IntCase{"2 to the 32 wraps around", "4294967296", 77, 0},
        IntCase{"2 to the 32 and one more", "4294967297", 77, 1},
        IntCase{"negative hexadecimal", "-0x10", 77, 4294967280u},
        IntCase{"empty value gives the default", "", 77, 77},
        IntCase{"blank value gives the default", "   ", 77, 77},
        IntCase{"no key gives the default", nullptr, 77, 77},
        IntCase{"a negative default", nullptr, -1, 4294967295u},
        IntCase{"spaces inside quotes", "\"  5\"", 77, 5},
        // Only the first 29 characters of a value count.
        IntCase{"a digit as 29th character counts", "00000000000000000000000000001", 77, 1},
        IntCase{"a digit as 30th character does not", "000000000000000000000000000001", 77, 0}),
    NameFromWhat());

}  // namespace
