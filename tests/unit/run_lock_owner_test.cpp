// The run lock takes only a file of the user's own: one that another user laid where the lock goes
// (a name in /tmp is anyone's to lay) is never the lock, held or not, and its facts are never
// told. Only root can lay another user's file, so the owner is the one the file's status reports
// through the platform's seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_seams.h"
#include "support/test_files.h"

namespace {

PlatformSeams gSystem;

// The lock file's status with another user as its owner.
int OtherUsersFile(int descriptor, struct stat* info) {
    const int read = gSystem.fileStatus(descriptor, info);
    info->st_uid = geteuid() + 1;
    return read;
}

class RunLockOwner : public ::testing::Test {
protected:
    void SetUp() override {
        gSystem = gPlatformSeams;
        dir_ = MakeTestDir("run-lock-owner");
        SetEnvironment("XDG_RUNTIME_DIR", dir_.c_str());
    }
    void TearDown() override {
        gPlatformSeams = gSystem;
        PlatformReleaseRunLock();
        SetEnvironment("XDG_RUNTIME_DIR", nullptr);
    }

    int Take() {
        holder_ = RunLockHolder{};
        reason_[0] = '\0';
        return PlatformTakeRunLock(&holder_, where_, sizeof where_, reason_, sizeof reason_);
    }

    std::string dir_;
    RunLockHolder holder_ = {};
    char where_[512] = "";
    char reason_[256] = "";
};

TEST_F(RunLockOwner, AnotherUsersLockFileIsNeverTheLock) {
    // Another user's file that no run holds, then one that a run of theirs holds, its facts in it:
    // neither is taken, and neither refuses the run with that user's facts.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        if (held) {
            ASSERT_EQ(Take(), kRunLockTaken);
        }
        gPlatformSeams.fileStatus = OtherUsersFile;
        EXPECT_EQ(Take(), kRunLockUnavailable);
        EXPECT_EQ(std::string(where_), dir_ + "/qx40fwup.lock");
        EXPECT_STREQ(reason_, "it belongs to another user");
        EXPECT_EQ(holder_.known, 0);
        gPlatformSeams = gSystem;
    }
    // The same file as the user's own: the run that holds it refuses the next, with its facts.
    EXPECT_EQ(Take(), kRunLockHeldByAnother);
    EXPECT_EQ(holder_.known, 1);
    EXPECT_EQ(holder_.process, PlatformProcessId());
    PlatformReleaseRunLock();
    EXPECT_EQ(Take(), kRunLockTaken);
}

}  // namespace
