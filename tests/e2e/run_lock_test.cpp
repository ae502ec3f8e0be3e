// One run per computer: a second run started while another holds the printers is refused before
// the printer library is loaded, touches no printer and leaves the first run's report alone; a
// run that ends, or is killed, lets the next one through; without a lock the run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const char kRefusal[] = "Error: Another qx40fwup is working with the printers of this computer";

class RunLock : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        beside_ = dir_ + "/beside";
    }

    // Starts a run that holds the printers: its MAIN image's rewrite lasts until it is stopped.
    RunningTool StartHolder() {
        Image("main.fw", PatternBytes(3000, 2));
        Settings(
            "[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n[REPORT]\nFILEPATH=report.json\n");
        Scenario("[FLEET]\nCOUNT=1\nREWRITE_MS=600000\nSTATUS_DELAY_MS=20\n");
        const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
        EXPECT_TRUE(AwaitCalls(tool, "PrnGetStatus", 1));
        return tool;
    }

    // Runs the tool beside the holder, in a folder of its own with settings, printers and a
    // journal of its own, but the holder's lock and report file (and, on Windows, the holder's
    // ProgramData, where the lock's holder writes down who it is).
    ToolResult RunBeside(const std::string& args = "--exit-status upgrade.ini",
                         const std::string& environment = "") {
        std::filesystem::create_directories(beside_);
        WriteFile(beside_ + "/upgrade.ini",
                  "[MAIN]\nFILEPATH=../main.fw\n[TIME]\nDISP_WAIT_TIME=0\n[REPORT]\n"
                  "FILEPATH=../report.json\nSUMMARY=1\n");
        WriteFile(beside_ + "/scenario.ini", "[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
        std::filesystem::remove(beside_ + "/journal.txt");
        const ToolResult result = RunToolIn(beside_, args, ToolPath(),
                                            "XDG_RUNTIME_DIR='" + dir_ + "' ProgramData='" +
                                                AsToolSeesIt(dir_ + "/state") + "' " + environment);
        EXPECT_EQ(result.err, "");
        return result;
    }

    // A run beside the holder that went through: it reached the printer, refused by no one.
    void ExpectThrough(const ToolResult& result) {
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out.find(kRefusal), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(PrinterLine(1, "QX421001")), std::string::npos) << result.out;
    }

    std::string beside_;  // the folder of the run beside the holder
};

TEST_F(RunLock, ASecondRunIsRefusedWhileTheFirstHoldsThePrinters) {
    const RunningTool first = StartHolder();
    const std::string report = ReadFile(dir_ + "/report.json");
    ASSERT_NE(report, "");
    // The holder's start in local time and its process (under Wine, Windows' own number).
    const std::string process = IsTwinRun() ? "[0-9]+" : first.pid;
    const std::regex refusal(std::string(kRefusal) + " \\(since [0-2][0-9]:[0-5][0-9], process " +
                             process +
                             "\\); wait until it has ended\\.\nSummary:\n"
                             "Result: FAILED: no printer was reached\\.\n");
    for (const char* args : {"--exit-status upgrade.ini", "upgrade.ini"}) {
        SCOPED_TRACE(args);
        const ToolResult refused = RunBeside(args);
        ASSERT_EQ(refused.out.compare(0, Banner().size(), Banner()), 0) << refused.out;
        EXPECT_TRUE(std::regex_match(refused.out.substr(Banner().size()), refusal)) << refused.out;
        EXPECT_EQ(refused.status, std::string(args) == "upgrade.ini" ? 0 : 1);
        EXPECT_TRUE(JournalLines(beside_).empty());
        EXPECT_EQ(ReadFile(dir_ + "/report.json"), report);
    }
    // A rehearsal refused is summed up as one: the simulator's own fleet, no scenario named.
    const ToolResult rehearsal = RunBeside("--exit-status upgrade.ini", "QX40SIM_SCENARIO=");
    const std::regex refusedRehearsal(
        std::string(kRefusal) + " \\(since [0-2][0-9]:[0-5][0-9], process " + process +
        "\\); wait until it has ended\\.\nSummary \\(rehearsal: simulated printers\\):\n"
        "Result: FAILED: no printer was reached\\.\n");
    ASSERT_EQ(rehearsal.out.compare(0, Banner().size(), Banner()), 0) << rehearsal.out;
    EXPECT_TRUE(std::regex_match(rehearsal.out.substr(Banner().size()), refusedRehearsal))
        << rehearsal.out;
    EXPECT_EQ(rehearsal.status, 1);
    EXPECT_TRUE(JournalLines(beside_).empty());
    EXPECT_EQ(ReadFile(dir_ + "/report.json"), report);
    SignalTool(first, "INT");
    FinishTool(first, 60);
    ExpectThrough(RunBeside());
}

// A usage error comes before the lock: an option typed after the file is told at once, even
// while another run holds the printers, and leaves that run's report alone.
TEST_F(RunLock, AnOptionAfterTheFileIsToldBeforeTheLock) {
    const RunningTool first = StartHolder();
    const std::string report = ReadFile(dir_ + "/report.json");
    const std::string line = "must come before the settings file: qx40fwup";
    const struct {
        const char* args;
        std::string said;
    } cases[] = {
        {"upgrade.ini --plan", "Error: The option --plan " + line + " --plan upgrade.ini\n"},
        {"--exit-status upgrade.ini --list",
         "Error: The option --list " + line + " --exit-status --list upgrade.ini\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult refused = RunBeside(c.args);
        EXPECT_EQ(refused.out, c.said);
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(JournalLines(beside_).empty());
        EXPECT_EQ(ReadFile(dir_ + "/report.json"), report);
    }
    SignalTool(first, "INT");
    FinishTool(first, 60);
}

TEST_F(RunLock, AKilledRunLeavesNoLockBehind) {
    const RunningTool first = StartHolder();
    SignalTool(first, "KILL");
    FinishTool(first, 60);
    ExpectThrough(RunBeside());
}

// A lock that cannot be made at all stops no run: one warning after the banner.
TEST_F(RunLock, WithoutALockTheRunGoesOnAndSaysSo) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX lock file";
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=0\n");
    EXPECT_EQ(Run("upgrade.ini", ToolPath(), "XDG_RUNTIME_DIR='" + dir_ + "/absent'"),
              Banner() + "Warning: The run lock " + dir_ +
                  "/absent/qx40fwup.lock cannot be made: no such file or directory; the run "
                  "goes on without it.\n" +
                  FileList("None", "None", "None", "None") + Counts(0));
}

// A link laid where the lock goes is never followed: the file it points at is left as it was,
// and the run goes on without the lock.
TEST_F(RunLock, ALinkWhereTheLockGoesIsNeverFollowed) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX lock file";
    const std::string target = dir_ + "/keep.txt";
    WriteFile(target, "what another program keeps\n");
    std::filesystem::create_symlink(target, dir_ + "/qx40fwup.lock");
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=0\n");
    EXPECT_EQ(Run(), Banner() + "Warning: The run lock " + dir_ +
                         "/qx40fwup.lock cannot be made: too many levels of symbolic links; the "
                         "run goes on without it.\n" +
                         FileList("None", "None", "None", "None") + Counts(0));
    EXPECT_EQ(ReadFile(target), "what another program keeps\n");
}

// Without a runtime folder the lock is the user's own file in /tmp; a holder that wrote nothing
// down of itself is not named.
TEST_F(RunLock, WithoutARuntimeFolderTheLockIsTheUsersOwnInTmp) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX lock file";
    const std::string path = "/tmp/qx40fwup-" + std::to_string(getuid()) + ".lock";
    const int held = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    if (flock(held, LOCK_EX | LOCK_NB) != 0) {
        close(held);
        GTEST_SKIP() << "another run of this user holds " << path;
    }
    ASSERT_EQ(ftruncate(held, 0), 0);
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\n");
    EXPECT_EQ(Run("upgrade.ini", ToolPath(), "XDG_RUNTIME_DIR="),
              Banner() + kRefusal + "; wait until it has ended.\n");
    EXPECT_EQ(Calls(), "");
    close(held);
}

}  // namespace
