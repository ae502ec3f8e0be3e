// The command line as the tool reads it: options before the settings file, and what it does with
// each argument after the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/case_names.h"

namespace {

// One typed command line and what must be read from it. The rows fill the fields by position, so a
// new or moved field changes the meaning of every row.
struct LineCase {
    const char* what;
    std::vector<const char*> arguments;  // after the program's name
    ToolCommand command;
    // The first argument taken as a file, whatever it is: in the row that types "main.fw" before
    // --sha256 it is that image.
    const char* settings;  // null: none
    const char* option;    // the option the error line names, or null
    // Empty, not null, in the rows where no such line is expected.
    const char* inOrder;   // for an option typed too late: the line to type instead
    // Compared only for an upgrade, an inventory or a plan. The other rows hold 0 even where a
    // second file was typed, as in "upgrade.ini", "b.ini", "--list".
    int extraCount;        // plain arguments after the file, left alone with a warning
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failure would print the bytes of the struct, pointers included.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

// Holds no state of its own; the base class supplies GetParam, and both TEST_P and the
// instantiation below must name this class.
class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsWhatWasAskedFor) {
    // The row's arguments are string literals, while the reader is handed char pointers as main
    // would get them, so the test copies them into strings it owns. These live to the end of the
    // test, which keeps valid any pointer into them that `line` may hold.
    const LineCase& c = GetParam();
    std::vector<std::string> held = {"qx40fwup"};
    for (const char* argument : c.arguments) held.push_back(argument);
    // Pointers are taken only once `held` is complete: a later push_back could move the strings
    // and leave the earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& argument : held) argv.push_back(&argument[0]);
    // Ends the array with a null pointer, as the argv of main does. The count passed below comes
    // from `held` and leaves it out: "--plan", "upgrade.ini" gives a count of 3 and 4 entries.
    argv.push_back(nullptr);
    CommandLine line;
    ReadCommandLine(static_cast<int>(held.size()), argv.data(), &line);
    EXPECT_EQ(line.command, c.command);
    // EXPECT_STREQ compares the characters, not the pointers, and accepts null: null matches only
    // null, so an empty string would fail where a row expects none.
    EXPECT_STREQ(line.settings, c.settings);
    EXPECT_STREQ(line.option, c.option);
    EXPECT_EQ(CommandLineInOrder(&line), c.inOrder);
    if (c.command == kCommandUpgrade || c.command == kCommandInventory ||
        c.command == kCommandPlan) {
        EXPECT_EQ(line.extraCount, c.extraCount);
    }
}

// The rows below fix which finding wins after the file. An unknown option such as "--lsit" comes
// first, even behind a known one; then --plan together with --list, wherever the two stand; what
// is left is an option typed too late. The option named is the first one after the file, unless
// --help, --version, --history or --sha256 follows: "--plan", "--version" names "--version".
const ToolCommand kTooLate = kCommandOptionTooLate;

// Test names keep only letters and digits of `what`, so rows must differ in those: "/? after the
// file" becomes "AfterTheFile", and a second row that differs from it only in signs would stop the
// program at its start. In the corrected lines a repeated option stands once, a second settings
// file is dropped and a name with a space gets quotes. With --history the file goes too, and what
// follows the option is kept as typed, even "--plan".
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        // As it always was.
        LineCase{"nothing", {}, kCommandNothing, nullptr, nullptr, "", 0},
        LineCase{"an upgrade", {"upgrade.ini"}, kCommandUpgrade, "upgrade.ini", nullptr, "", 0},
        LineCase{"a plan", {"--plan", "upgrade.ini"}, kCommandPlan, "upgrade.ini", nullptr, "", 0},
        LineCase{"an inventory without settings",
                 {"--list"},
                 kCommandInventory,
                 nullptr,
                 nullptr,
                 "",
                 0},
        LineCase{"an unknown option before the file",
                 {"--lsit", "upgrade.ini"},
                 kCommandUnknownOption,
                 nullptr,
                 "--lsit",
                 "",
                 0},
        LineCase{"a second file is left alone",
                 {"upgrade.ini", "b.ini", "-x"},
                 kCommandUpgrade,
                 "upgrade.ini",
                 nullptr,
                 "",
                 2},
        LineCase{"a second file after an inventory's",
                 {"--list", "upgrade.ini", "b.ini"},
                 kCommandInventory,
                 "upgrade.ini",
                 nullptr,
                 "",
                 1},
        // One of the tool's options after the file.
        LineCase{"--plan after the file",
                 {"upgrade.ini", "--plan"},
                 kTooLate,
                 "upgrade.ini",
                 "--plan",
                 "qx40fwup --plan upgrade.ini",
                 0},
        LineCase{"--list after the file, behind a second file",
                 {"upgrade.ini", "b.ini", "--list"},
                 kTooLate,
                 "upgrade.ini",
                 "--list",
                 "qx40fwup --list upgrade.ini",
                 0},
        LineCase{"--exit-status after the file, the options before it kept in their order",
                 {"--exit-status", "--plan", "upgrade.ini", "--exit-status"},
                 kTooLate,
                 "upgrade.ini",
                 "--exit-status",
                 "qx40fwup --exit-status --plan upgrade.ini",
                 0},
        LineCase{"--plan and --list after the file do not go together",
                 {"--exit-status", "upgrade.ini", "--plan", "b.ini", "--exit-status", "--list"},
                 kCommandListAndPlan,
                 "upgrade.ini",
                 "--plan",
                 "",
                 0},
        LineCase{"--exit-status and --plan after the file",
                 {"upgrade.ini", "--exit-status", "--plan"},
                 kTooLate,
                 "upgrade.ini",
                 "--exit-status",
                 "qx40fwup --exit-status --plan upgrade.ini",
                 0},
        LineCase{"--list before the file and --plan after it do not go together",
                 {"--list", "upgrade.ini", "--plan"},
                 kCommandListAndPlan,
                 "upgrade.ini",
                 "--plan",
                 "",
                 0},
        LineCase{"a file with a space, in quotes",
                 {"my settings.ini", "--plan"},
                 kTooLate,
                 "my settings.ini",
                 "--plan",
                 "qx40fwup --plan \"my settings.ini\"",
                 0},
        LineCase{"--help after the file: the help alone",
                 {"--exit-status", "upgrade.ini", "--help"},
                 kTooLate,
                 "upgrade.ini",
                 "--help",
                 "qx40fwup --help",
                 0},
        LineCase{"-h after the file",
                 {"upgrade.ini", "-h"},
                 kTooLate,
                 "upgrade.ini",
                 "-h",
                 "qx40fwup -h",
                 0},
        LineCase{"/? after the file",
                 {"upgrade.ini", "/?", "b.ini"},
                 kTooLate,
                 "upgrade.ini",
                 "/?",
                 "qx40fwup /?",
                 0},
        LineCase{"--version after the file, behind --plan",
                 {"upgrade.ini", "--plan", "--version"},
                 kTooLate,
                 "upgrade.ini",
                 "--version",
                 "qx40fwup --version",
                 0},
        LineCase{"--history after the file, with its serials",
                 {"--exit-status", "upgrade.ini", "--history", "QX4A0117", "--plan"},
                 kTooLate,
                 "upgrade.ini",
                 "--history",
                 "qx40fwup --history QX4A0117 --plan",
                 0},
        LineCase{"--history alone after the file",
                 {"upgrade.ini", "--history"},
                 kTooLate,
                 "upgrade.ini",
                 "--history",
                 "qx40fwup --history",
                 0},
        LineCase{"--sha256 after an image: the image hashed",
                 {"main.fw", "--sha256"},
                 kTooLate,
                 "main.fw",
                 "--sha256",
                 "qx40fwup --sha256 main.fw",
                 0},
        LineCase{"--sha256 after the file: every file typed hashed, the options left out",
                 {"--plan", "upgrade.ini", "a.fw", "--exit-status", "--sha256", "b c.fw", "--x"},
                 kTooLate,
                 "upgrade.ini",
                 "--sha256",
                 "qx40fwup --sha256 upgrade.ini a.fw \"b c.fw\" --x",
                 0},
        LineCase{"an unknown option after the file",
                 {"upgrade.ini", "--faults", "slow.ini"},
                 kCommandUnknownOption,
                 "upgrade.ini",
                 "--faults",
                 "",
                 0},
        LineCase{"an unknown option after the file comes before a known one",
                 {"upgrade.ini", "b.ini", "--lsit", "--plan"},
                 kCommandUnknownOption,
                 "upgrade.ini",
                 "--lsit",
                 "",
                 0},
        LineCase{"an unknown option behind a known one after the file",
                 {"upgrade.ini", "--plan", "--lsit"},
                 kCommandUnknownOption,
                 "upgrade.ini",
                 "--lsit",
                 "",
                 0}),
    NameFromWhat());

// --history reads every serial after it; --sha256 every file.
TEST(CommandLine, HistoryAndDigestsTakeEveryArgumentAfterThem) {
    // Arrays rather than literals, because argv holds pointers to writable characters.
    char program[] = "qx40fwup", history[] = "--history", sha256[] = "--sha256";
    char a[] = "QX4A0117", b[] = "hex:5158344130323435";
    char* historyLine[] = {program, history, a, b, nullptr};
    CommandLine line;
    // The count covers the program's name and the three arguments after it, not the closing null.
    ReadCommandLine(4, historyLine, &line);
    EXPECT_EQ(line.command, kCommandHistory);
    // ASSERT ends the test here on a wrong count, so that the lines below do not index serials
    // that were not read.
    ASSERT_EQ(line.serialCount, 2);
    EXPECT_STREQ(line.serials[0], a);
    EXPECT_STREQ(line.serials[1], b);
    char* none[] = {program, history, nullptr};
    // The same `line` is read into again on purpose of the check: its count of 2 from the first
    // call must become 0, so a reader that only added to old values would fail.
    ReadCommandLine(2, none, &line);
    EXPECT_EQ(line.command, kCommandHistory);
    EXPECT_EQ(line.serialCount, 0);
    char* digestLine[] = {program, sha256, a, b, nullptr};
    // The two strings that were serials above now count as files; only the option before them
    // differs.
    ReadCommandLine(4, digestLine, &line);
    EXPECT_EQ(line.command, kCommandDigests);
    EXPECT_EQ(line.fileCount, 2);
}

}  // namespace
