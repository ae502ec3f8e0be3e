// Any folder, any file name, any encoding a settings file is saved in: the same job works, and
// the console and the report show the real names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/report_reading.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const std::string kImageName = "imag\xC3\xA9_\xE2\x82\xAC.fw";  // imagé_€.fw

// The settings of one MAIN image named `image`, with a report, as text.
std::string SettingsNaming(const std::string& image, const std::string& report = "report.json") {
    return "[MAIN]\r\nFILEPATH=" + image +
           "\r\n[TIME]\r\nDISP_WAIT_TIME=0\r\n[REPORT]\r\nFILEPATH=" + report + "\r\n";
}

// One MAIN image sent to one printer, named as the console shows it.
std::string OneMainImage(const std::string& image) {
    return Banner() + FileList("None", image, "None", "None") + Counts(1) +
           PrinterLine(1, "QX421001") + NotNamed(kUsb) + Announce(kMain, image) + Progress({2000}) +
           Finished(kMain) + Wait(1) + NotNamed(kDsp) + NotNamed(kTable) + "\n";
}

class NamesAndEncodings : public ReportingEndToEnd {
protected:
    json ReadReport(const std::string& path) const {
        EXPECT_EQ(SchemaFaults(path), "");
        const std::string text = ReadFile(path);
        return json::accept(text) ? json::parse(text) : json::object();
    }
};

// The same settings file saved as ANSI (Windows-1252: é is E9, € is 80), as UTF-8 without and
// with a mark (its first section on the mark's line), and as UTF-16 LE and BE, names the same
// image: the same plan, the same transcript, the same report.
TEST_F(NamesAndEncodings, EveryEncodingOfTheSettingsGivesTheSameRun) {
    const std::string text = SettingsNaming(kImageName);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"ANSI", SettingsNaming("imag\xE9_\x80.fw")}, {"UTF-8 without a mark", text},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text}, {"UTF-16 LE", Utf16WithMark(text, false)},
        {"UTF-16 BE", Utf16WithMark(text, true)},
    };
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    const std::vector<uint8_t> image = PatternBytes(2000, 3);
    Image(kImageName, image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/received");
        Settings(c.bytes);
        EXPECT_EQ(Run(), OneMainImage(kImageName));
        EXPECT_EQ(Received(kSerial1Hex, "MAIN"), Bytes(image));
        // The path as its real characters, not one escape per byte.
        EXPECT_NE(ReadFile(dir_ + "/report.json").find("\"path\": \"" + kImageName + "\""),
                  std::string::npos);
        EXPECT_EQ(ReadReport(dir_ + "/report.json")["images"][0]["path"], kImageName);
    }
}

// A working directory in Greek letters, an image named in Japanese and a report named with a
// character beyond the Basic Multilingual Plane.
TEST_F(NamesAndEncodings, AnyFolderAndAnyFileName) {
    const std::string folder =
        dir_ + "/\xCE\x94\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE";  // Δοκιμή
    const std::string image = "\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x83\xA0.fw";  // ファーム
    const std::string report = "report_\xF0\x9F\x98\x80.json";                        // 😀
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    WriteFile(folder + "/upgrade.ini", SettingsNaming(image, report));
    WriteFile(folder + "/scenario.ini", "[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    const std::vector<uint8_t> bytes = PatternBytes(2000, 4);
    WriteBytes(folder + "/" + image, bytes);
    const ToolResult result = RunToolIn(folder, "upgrade.ini");
    EXPECT_EQ(result.out, OneMainImage(image));
    EXPECT_EQ(ReadFile(folder + "/received/" + kSerial1Hex + "-MAIN.bin"), Bytes(bytes));
    const json document = ReadReport(folder + "/" + report);
    EXPECT_EQ(document["settings"], AsToolSeesIt(folder + "/upgrade.ini"));
    EXPECT_EQ(document["images"][0]["path"], image);
    EXPECT_EQ(document["outcome"], "completed");
}

// An ANSI file is read in the system's code page: under Wine started in Russian (code page
// 1251) byte C4 is Д; in the Western code page, and on Linux whatever the locale, Windows-1252
// reads it as Ä.
TEST_F(NamesAndEncodings, AnAnsiFileIsReadInTheSystemsCodePage) {
    Settings("[USB]\r\nFILEPATH=\xC4.fw\r\n");
    struct Case {
        const char* what;
        const char* environment;
        std::string letter;
    };
    const Case cases[] = {
        {"Western", "", "\xC3\x84"},
        {"Russian", "QX40_WINE_LOCALE=ru_RU.UTF-8", IsTwinRun() ? "\xD0\x94" : "\xC3\x84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = Run("upgrade.ini", ToolPath(), c.environment);
        EXPECT_EQ(out,
                  Banner() + "File Data Open Error \n USB program file size error.\n" +
                      Unreadable(kUsb, AsToolSeesIt(dir_ + "/" + c.letter + ".fw"), "not found"));
    }
}

}  // namespace
