// Signed settings: with a trusted key in the keys folder beside the program, only settings that
// the key signed, pinning every image, reach a printer; without one, nothing changes. The keys
// and signatures are made here, by the openssl command, for each test.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/report_reading.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const char kSignedBy[] = "The settings are signed by maker: every image is as signed.\n";
const char kUnchecked[] =
    "Warning: The settings file is signed, but this computer has no trusted keys; the signature "
    "is not checked.\n";

// Runs a shell command quietly; answers whether it went well.
bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class SignedSettings : public ReportingEndToEnd {
public:
    void SetUp() override {
        ReportingEndToEnd::SetUp();
        const std::string library =
            (std::filesystem::path(ToolPath()).parent_path() / LibraryName()).string();
        // A copy of the tool and its library in a folder of its own, whose keys folder is the
        // test's alone.
        std::filesystem::create_directories(dir_ + "/tool");
        tool_ = dir_ + "/tool/" + std::filesystem::path(ToolPath()).filename().string();
        std::filesystem::copy_file(ToolPath(), tool_);
        std::filesystem::copy_file(library, dir_ + "/tool/" + LibraryName());
        keys_ = dir_ + "/tool/keys";
        std::filesystem::create_directories(dir_ + "/private");
        Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    }

    // A key pair of `curve`: the private key kept among the test's own files, the public key
    // written to `publicPath` as openssl writes it.
    void MakeKey(const std::string& name, const std::string& publicPath,
                 const std::string& curve = "prime256v1") {
        const std::string privatePath = dir_ + "/private/" + name + ".pem";
        ASSERT_TRUE(
            Shell("openssl ecparam -name " + curve + " -genkey -noout -out '" + privatePath + "'"));
        std::filesystem::create_directories(std::filesystem::path(publicPath).parent_path());
        ASSERT_TRUE(
            Shell("openssl pkey -in '" + privatePath + "' -pubout -out '" + publicPath + "'"));
    }
    // A trusted key: its public half in the tool's keys folder.
    void TrustKey(const std::string& name) { MakeKey(name, keys_ + "/" + name + ".pem"); }

    // Signs the settings file with the private key of `name`, as the README tells.
    void Sign(const std::string& name) {
        ASSERT_TRUE(Shell("cd '" + dir_ + "' && openssl dgst -sha256 -sign 'private/" + name +
                          ".pem' -out upgrade.ini.sig upgrade.ini"));
    }

    // The four images' sections, each with its SHA256, and the fixture's times.
    std::string PinnedFour() {
        std::string text;
        for (const char* kind : {"USB", "MAIN", "DSP", "TABLE"}) {
            std::string file = kind;
            for (char& c : file) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            file += ".fw";
            text += std::string("[") + kind + "]\nFILEPATH=" + file + "\n" +
                    (std::string(kind) == "MAIN" ? "RESET=1\n" : "") +
                    "SHA256=" + Sha256Sum(dir_ + "/" + file) + "\n";
        }
        return text + "[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n";
    }

    std::string SettingsShown() const { return AsToolSeesIt(dir_ + "/upgrade.ini"); }
    std::string SignatureShown() const { return SettingsShown() + ".sig"; }

    std::string RunSigned(const std::string& args = "upgrade.ini") { return Run(args, tool_); }

    // Nothing reached the library: no call at all was journalled.
    void ExpectNoLibraryCall() const {
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
        EXPECT_EQ(Calls(), "");
    }

    std::string tool_;
    std::string keys_;
};

std::string FullRun() {
    return Counts(2) + FullPrinter(1, "QX421001", 2) + FullPrinter(2, "QX421002", 2);
}

TEST_F(SignedSettings, AGoodSignedRunSaysWhoSignedItAndSendsEveryImage) {
    const FourImages images = MakeFourImages();
    Settings(PinnedFour() + "[REPORT]\nFILEPATH=report.json\n");
    TrustKey("maker");
    Sign("maker");
    EXPECT_EQ(RunSigned(), Header() + kSignedBy + FullRun());
    for (const char* serial : {kSerial1Hex, kSerial2Hex}) {
        EXPECT_EQ(Received(serial, "USB"), UsbAsSent(images.usb)) << serial;
        EXPECT_EQ(Received(serial, "MAIN"), Bytes(images.main)) << serial;
        EXPECT_EQ(Received(serial, "DSP"), Bytes(images.dsp)) << serial;
        EXPECT_EQ(Received(serial, "TABLE"), Bytes(images.table)) << serial;
    }
    const std::string signedCalls = Calls();
    const json report = Report();
    EXPECT_EQ(report["signature"], json({{"key", "maker"}, {"file", SignatureShown()}}));
    // In the schema's order: right after the settings.
    auto it = report.begin();
    while (it != report.end() && it.key() != "settings") ++it;
    ASSERT_NE(it, report.end());
    EXPECT_EQ((++it).key(), "signature");
    EXPECT_EQ(report["outcome"], "completed");

    // The same settings on a computer without keys: the unsigned transcript, the same calls,
    // and the signature said to be left unchecked.
    std::filesystem::remove(dir_ + "/journal.txt");
    std::filesystem::remove_all(dir_ + "/received");
    std::filesystem::create_directories(dir_ + "/received");
    EXPECT_EQ(Run(), Header() + kUnchecked + FullRun());
    EXPECT_EQ(Calls(), signedCalls);
    EXPECT_FALSE(Report().contains("signature"));
}

TEST_F(SignedSettings, TheHistoryRunLineNamesTheKeyOnlyWhenChecked) {
    MakeFourImages();
    Settings(PinnedFour());
    TrustKey("maker");
    Sign("maker");
    EXPECT_EQ(RunSigned(), Header() + kSignedBy + FullRun());
    std::filesystem::remove(dir_ + "/upgrade.ini.sig");
    std::filesystem::remove_all(keys_);
    EXPECT_EQ(RunSigned(), Header() + FullRun());
    EXPECT_EQ(HistoryFaults(HistoryPathOf(dir_)), "");
    std::vector<json> runs;
    std::istringstream lines(ReadFile(HistoryPathOf(dir_)));
    std::string line;
    while (std::getline(lines, line)) {
        const json record = json::accept(line) ? json::parse(line) : json::object();
        if (record.value("record", "") == "run") runs.push_back(record);
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["signed_by"], "maker");
    EXPECT_FALSE(runs[1].contains("signed_by"));
    // In the schema's order: after the settings, before anything later.
    std::string keys;
    for (auto it = runs[0].begin(); it != runs[0].end(); ++it) keys += it.key() + " ";
    EXPECT_NE(keys.find("settings signed_by "), std::string::npos) << keys;
}

// Every refusal stops at start-up: one line, no library call, the report's error, and an
// asked-for exit status of 1.
TEST_F(SignedSettings, WhatTheKeyDidNotSignReachesNoPrinter) {
    const std::string mismatch = "The signature " + SignatureShown() +
                                 " does not match the settings file for any trusted key: the "
                                 "file was changed after it was signed, or another key signed it.";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string error;        // the error line without "Error: "
        std::string before = "";  // what the console says before it
        bool posixOnly = false;   // a pipe: Wine's files have none
    };
    const Case cases[] = {
        {"no signature", [this] { std::filesystem::remove(this->dir_ + "/upgrade.ini.sig"); },
         "The settings file " + SettingsShown() + " has no signature " + SignatureShown() +
             "; this computer runs only signed settings."},
        {"one byte changed after signing",
         [this] {
             std::string text = ReadFile(this->dir_ + "/upgrade.ini");
             text[text.find("DISP_WAIT_TIME=0") + 15] = '1';
             WriteFile(this->dir_ + "/upgrade.ini", text);
         },
         mismatch},
        {"a line added after signing",
         [this] {
             WriteFile(this->dir_ + "/upgrade.ini", ReadFile(this->dir_ + "/upgrade.ini") + "\n");
         },
         mismatch},
        {"signed by an untrusted key",
         [this] {
             this->MakeKey("stranger", this->dir_ + "/private/stranger.pub");
             this->Sign("stranger");
         },
         mismatch},
        {"a byte after the signature's end",
         [this] {
             WriteFile(this->dir_ + "/upgrade.ini.sig",
                       ReadFile(this->dir_ + "/upgrade.ini.sig") + std::string(1, '\0'));
         },
         mismatch},
        {"the signature cut short",
         [this] {
             const std::string der = ReadFile(this->dir_ + "/upgrade.ini.sig");
             WriteFile(this->dir_ + "/upgrade.ini.sig", der.substr(0, der.size() - 1));
         },
         mismatch},
        {"an empty signature", [this] { WriteFile(this->dir_ + "/upgrade.ini.sig", ""); },
         mismatch},
        {"a signature that is a folder",
         [this] {
             std::filesystem::remove(this->dir_ + "/upgrade.ini.sig");
             std::filesystem::create_directories(this->dir_ + "/upgrade.ini.sig");
         },
         mismatch},
        {"a signature that is a pipe, never waited on",
         [this] {
             std::filesystem::remove(dir_ + "/upgrade.ini.sig");
             ASSERT_EQ(std::system(("mkfifo '" + dir_ + "/upgrade.ini.sig'").c_str()), 0);
         },
         mismatch, "", true},
        {"a signature of more than 72 bytes",
         [this] {
             WriteFile(this->dir_ + "/upgrade.ini.sig",
                       ReadFile(this->dir_ + "/upgrade.ini.sig") + std::string(73, '\0'));
         },
         mismatch},
        {"an image named without SHA256",
         [this] {
             std::string text = ReadFile(this->dir_ + "/upgrade.ini");
             const size_t at = text.find("SHA256=", text.find("[DSP]"));
             text.erase(at, text.find('\n', at) + 1 - at);
             WriteFile(this->dir_ + "/upgrade.ini", text);
             this->Sign("maker");
         },
         "The DSP image has no SHA256 in the signed settings; a signed file pins every image it "
         "names."},
        {"no usable key in the keys folder",
         [this] {
             std::filesystem::remove(this->keys_ + "/maker.pem");
             this->MakeKey("p384", this->keys_ + "/p384.pem", "secp384r1");
             WriteFile(this->keys_ + "/notes.pem", "not a key\n");
         },
         "The folder " + AsToolSeesIt(keys_) +
             " holds no usable key; this computer runs only signed settings.",
         "Warning: The key file notes.pem is not an ECDSA P-256 public key and is left out.\n"
         "Warning: The key file p384.pem is not an ECDSA P-256 public key and is left out.\n"},
        {"an empty keys folder", [this] { std::filesystem::remove(this->keys_ + "/maker.pem"); },
         "The folder " + AsToolSeesIt(keys_) +
             " holds no usable key; this computer runs only signed settings."},
    };
    for (const Case& c : cases) {
        if (c.posixOnly && IsTwinRun()) continue;
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/tool/keys");
        std::filesystem::remove_all(dir_ + "/upgrade.ini.sig");
        std::filesystem::remove(dir_ + "/report.json");
        std::filesystem::remove(dir_ + "/journal.txt");
        MakeFourImages();
        Settings(PinnedFour() + "[REPORT]\nFILEPATH=report.json\n");
        TrustKey("maker");
        Sign("maker");
        c.spoil();
        const ToolResult result = RunToolIn(dir_, "--exit-status upgrade.ini", tool_);
        EXPECT_EQ(result.out, c.before + "Error: " + c.error + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        ExpectNoLibraryCall();
        const json report = Report();
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_EQ(report["error"]["text"], c.error);
        EXPECT_TRUE(report["library"].is_null());
        EXPECT_FALSE(report.contains("signature"));
    }
}

// An image swapped after signing keeps its digest's error: the signed digest does not match.
TEST_F(SignedSettings, AnImageChangedAfterSigningIsRefusedBeforeAnyLibraryCall) {
    MakeFourImages();
    Settings(PinnedFour());
    TrustKey("maker");
    Sign("maker");
    const std::string signedDigest = Sha256Sum(dir_ + "/main.fw");
    std::string main = ReadFile(dir_ + "/main.fw");
    main[100] = static_cast<char>(main[100] ^ 1);
    WriteFile(dir_ + "/main.fw", main);
    EXPECT_EQ(RunSigned(), Banner() +
                               "Error: The MAIN image does not match its SHA-256 in the "
                               "settings.\n  expected " +
                               signedDigest + "\n  actual   " + Sha256Sum(dir_ + "/main.fw") +
                               "\n");
    ExpectNoLibraryCall();
}

TEST_F(SignedSettings, AKeyFileThatIsNotP256IsLeftOutAndTheGoodOneCounts) {
    MakeFourImages();
    Settings(PinnedFour());
    MakeKey("other", keys_ + "/a-rsa-like.pem", "secp384r1");
    TrustKey("maker");
    WriteFile(keys_ + "/z-broken.pem",
              "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    // A private key put there by mistake is no public key, even of the right curve.
    std::filesystem::copy_file(dir_ + "/private/maker.pem", keys_ + "/private.pem");
    // Files of other names are no key files at all.
    WriteFile(keys_ + "/README.txt", "the keys of this computer\n");
    Sign("maker");
    EXPECT_EQ(RunSigned(),
              Header() +
                  "Warning: The key file a-rsa-like.pem is not an ECDSA P-256 public key and is "
                  "left out.\n"
                  "Warning: The key file private.pem is not an ECDSA P-256 public key and is "
                  "left out.\n"
                  "Warning: The key file z-broken.pem is not an ECDSA P-256 public key and is "
                  "left out.\n" +
                  kSignedBy + FullRun());
}

// Two trusted keys: either one's signature runs, named by its own key.
TEST_F(SignedSettings, AnyTrustedKeyMaySign) {
    MakeFourImages();
    Settings(PinnedFour());
    TrustKey("maker");
    TrustKey("operator");
    Sign("operator");
    EXPECT_EQ(
        RunSigned(),
        Header() + "The settings are signed by operator: every image is as signed.\n" + FullRun());
}

// Keys anywhere but beside the program are not trusted: the run goes as it does without keys.
TEST_F(SignedSettings, KeysInTheWorkingDirectoryAreNotTrusted) {
    MakeFourImages();
    Settings(PinnedFour());
    MakeKey("maker", dir_ + "/keys/maker.pem");
    EXPECT_EQ(RunSigned(), Header() + FullRun());
    std::filesystem::remove(dir_ + "/journal.txt");
    Sign("maker");
    EXPECT_EQ(RunSigned(), Header() + kUnchecked + FullRun());
}

// A plan and an inventory with a settings file are refused alike, and say who signed alike.
TEST_F(SignedSettings, ThePlanAndTheInventoryAreCheckedAlike) {
    MakeFourImages();
    Scenario("[FLEET]\nCOUNT=1\n");
    Settings(PinnedFour());
    TrustKey("maker");
    const std::string missing = "Error: The settings file " + SettingsShown() +
                                " has no signature " + SignatureShown() +
                                "; this computer runs only signed settings.\n";
    for (const char* args : {"--plan upgrade.ini", "--list upgrade.ini"}) {
        SCOPED_TRACE(args);
        std::filesystem::remove(dir_ + "/journal.txt");
        EXPECT_EQ(RunSigned(args), missing);
        ExpectNoLibraryCall();
    }
    Sign("maker");
    WriteFile(dir_ + "/upgrade.ini", ReadFile(dir_ + "/upgrade.ini") + "; changed\n");
    const std::string mismatch = "Error: The signature " + SignatureShown() +
                                 " does not match the settings file for any trusted key: the "
                                 "file was changed after it was signed, or another key signed "
                                 "it.\n";
    for (const char* args : {"--plan upgrade.ini", "--list upgrade.ini"}) {
        SCOPED_TRACE(args);
        std::filesystem::remove(dir_ + "/journal.txt");
        EXPECT_EQ(RunSigned(args), mismatch);
        ExpectNoLibraryCall();
    }
    Settings(PinnedFour());
    Sign("maker");
    const std::string plan = RunSigned("--plan upgrade.ini");
    const std::string planHead = PlanBanner() +
                                 FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") + kSignedBy +
                                 "\nDetected 1 printer(s)\n";
    EXPECT_EQ(plan.substr(0, planHead.size()), planHead) << plan;
    const std::string inventory = RunSigned("--list upgrade.ini");
    const std::string inventoryHead = InventoryBanner() + kSignedBy + "\nDetected 1 printer(s)\n";
    EXPECT_EQ(inventory.substr(0, inventoryHead.size()), inventoryHead) << inventory;
    // An inventory without a settings file has nothing to check.
    const std::string bare = RunSigned("--list");
    EXPECT_EQ(bare.substr(0, InventoryBanner().size() + 1), InventoryBanner() + "\n") << bare;
}

// An older release that the key signed still runs as signed: its own [VERSIONS] and the
// downgrade guard decide, as for any settings.
TEST_F(SignedSettings, AnOlderSignedReleaseStillRunsAsItsOwnSettingsSay) {
    MakeFourImages();
    Scenario("[FLEET]\nCOUNT=1\n[PRINTER1]\nMAIN_VERSION=09.00\n");
    Settings(PinnedFour() + "[VERSIONS]\nMAIN=03.02\n");
    TrustKey("maker");
    Sign("maker");
    const std::string out = RunSigned();
    const std::string head = Header() + kSignedBy + Counts(1) + PrinterLine(1, "QX421001") +
                             "No1 [QX421001] runs MAIN 09.00, newer than the 03.02 this upgrade "
                             "brings: left as it is. Set [VERSIONS] ALLOW_OLDER=1 to install it "
                             "anyway.\n";
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    EXPECT_EQ(Calls().find("PrnSendData"), std::string::npos);
    // The same release signed with ALLOW_OLDER=1 is installed.
    std::filesystem::remove(dir_ + "/journal.txt");
    Settings(PinnedFour() + "[VERSIONS]\nMAIN=03.02\nALLOW_OLDER=1\n");
    Sign("maker");
    const std::string allowed = RunSigned();
    EXPECT_EQ(allowed.substr(0, (Header() + kSignedBy).size()), Header() + kSignedBy);
    EXPECT_NE(Calls().find("PrnSendData"), std::string::npos) << allowed;
}

}  // namespace
