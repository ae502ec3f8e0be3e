// The run report as one JSON document.
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/utf8.h"
#include "record/run_report.h"
#include "version.h"

namespace {

// The texts of the report's values, in the order of their enums.
const char* const kReportStepTexts[] = {"not reached", "not named", "sent", "failed"};
const char* const kPrinterOutcomes[] = {"upgraded",   "incomplete", "failed",  "interrupted",
                                        "skipped",    "listed",     "current", "mismatch",
                                        "unverified", "newer",      "planned"};
const char* const kRunOutcomes[] = {"running", "completed", "failed", "interrupted"};

template <typename T, size_t N>
constexpr size_t CountOf(T (&)[N]) {
    return N;
}
static_assert(CountOf(kReportStepTexts) == kReportStepCount, "a text for every step value");
static_assert(CountOf(kPrinterOutcomes) == kReportPrinterOutcomeCount,
              "a text for every printer outcome");
static_assert(CountOf(kRunOutcomes) == kRunOutcomeCount, "a text for every run outcome");

void AppendEscaped(unsigned char c, std::string* out) {
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\u%04x", c);
    *out += escaped;
}

// A JSON string of the printer's own `length` bytes: every byte that is not printable ASCII as
// \u00XX, since they are bytes and not text, and so that the document is valid UTF-8 whatever
// they were.
std::string QuotedBytes(const char* bytes, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            AppendEscaped(c, &out);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A JSON string of the tool's own UTF-8 text (paths, error lines, names from the settings): its
// characters as they are; control characters, and any byte that is no UTF-8, as \u00XX.
std::string Quoted(const char* text) {
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const size_t length = Utf8SequenceLength(p);
        if (length > 1) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
            continue;
        }
        const unsigned char c = *p++;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || length == 0) {
            AppendEscaped(c, &out);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The printer's bytes as printf's "%.Ns" shows them: at most `length`, ending at a zero byte.
std::string QuotedUpToZero(const uint8_t* bytes, size_t length) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const void* zero = memchr(text, '\0', length);
    return QuotedBytes(text, zero != nullptr
                                 ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                 : length);
}

// A field as the readout printed it.
std::string Field(const uint8_t* block, int offset, int length) {
    return QuotedUpToZero(block + offset, static_cast<size_t>(length));
}

std::string Firmware(const PrinterReport& printer) {
    if (!printer.hasFirmware) return "null";
    std::string out = "{";
    for (int k = 0; k < kImageKindCount; ++k) {
        const uint8_t* block = printer.firmware + kImageKinds[k].blockOffset;
        char version[8];
        snprintf(version, sizeof version, "%.2x.%.2x", block[kVersionMajorOffset],
                 block[kVersionMinorOffset]);
        out += std::string(k == 0 ? "" : ", ") + Quoted(ImageKindName(static_cast<ImageKind>(k))) +
               ": {\"name\": " + Field(block, kProgramNameOffset, kProgramNameLength) +
               ", \"type\": " + Field(block, kProgramTypeOffset, kProgramTypeLength) +
               ", \"date\": " + Field(block, kCreateDateOffset, kCreateDateLength) +
               ", \"version\": " + Quoted(version) + "}";
    }
    return out + "}";
}

std::string RunError(const ReportedError& error) {
    if (!error.present) return "null";
    std::string out = "{";
    if (error.hasCode) out += "\"code\": " + std::to_string(error.code) + ", ";
    return out + "\"text\": " + Quoted(error.text) + "}";
}

std::string Error(const PrinterReport& printer) {
    if (!printer.hasError) return "null";
    std::string out = "{\"step\": " + Quoted(printer.errorStep);
    if (printer.errorHasCode) out += ", \"code\": " + std::to_string(printer.errorCode);
    return out + ", \"text\": " + Quoted(printer.errorText) + "}";
}

// The steps of an upgrade; an inventory and a plan have none.
std::string Steps(const PrinterReport& printer, const UpgradePlan* plan) {
    if (plan->inventory || plan->preview) return "null";
    std::string steps;
    for (int k = 0; k < kImageKindCount; ++k) {
        steps += std::string(k == 0 ? "" : ", ") +
                 Quoted(ImageKindName(static_cast<ImageKind>(k))) + ": " +
                 Quoted(kReportStepTexts[printer.steps[k]]);
    }
    return "{" + steps + "}";
}

// When each step began and ended; an inventory and a plan have no steps.
std::string Times(const PrinterReport& printer, const UpgradePlan* plan) {
    if (plan->inventory || plan->preview) return "null";
    std::string times;
    for (int k = 0; k < kImageKindCount; ++k) {
        std::string step = "null";
        if (printer.stepStarted[k][0] != '\0') {
            step = "{\"started\": " + Quoted(printer.stepStarted[k]) + ", \"ended\": " +
                   (printer.stepEnded[k][0] != '\0' ? Quoted(printer.stepEnded[k]) : "null") + "}";
        }
        times += std::string(k == 0 ? "" : ", ") +
                 Quoted(ImageKindName(static_cast<ImageKind>(k))) + ": " + step;
    }
    return "{" + times + "}";
}

std::string Printer(const PrinterReport& printer, int number, const UpgradePlan* plan) {
    char hex[2 * kSerialLength + 1];
    for (int i = 0; i < kSerialLength; ++i)
        snprintf(hex + 2 * i, 3, "%02x", printer.serial.bytes[i]);
    return "    {\"number\": " + std::to_string(number) +
           ", \"serial\": " + QuotedUpToZero(printer.serial.bytes, kSerialLength) +
           ", \"serial_hex\": " + Quoted(hex) +
           ",\n     \"outcome\": " + Quoted(kPrinterOutcomes[printer.outcome]) +
           ",\n     \"steps\": " + Steps(printer, plan) +
           ",\n     \"times\": " + Times(printer, plan) + ",\n     \"error\": " + Error(printer) +
           ",\n     \"firmware\": " + Firmware(printer) + "}";
}

// The image's SHA-256 as the settings give it, in lower case, when they give one.
std::string Sha256(const ImageSlot* slot) {
    if (!slot->hasSha256) return "";
    char hex[kSha256HexLength + 1];
    Sha256ToHex(slot->sha256, hex);
    return ", \"sha256\": " + Quoted(hex);
}

// The expected versions of the kinds that have one, written as the firmware's are, so that the
// two compare as text.
std::string Expected(const UpgradePlan* plan) {
    std::string out;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (!plan->versions.given[k]) continue;
        char version[8];
        snprintf(version, sizeof version, "%.2x.%.2x", plan->versions.major[k],
                 plan->versions.minor[k]);
        out += std::string(out.empty() ? "" : ", ") + Quoted(kImageKinds[k].name) + ": " +
               Quoted(version);
    }
    return "{" + out + "}";
}

std::string Images(const UpgradePlan* plan) {
    std::string out;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        if (!SlotNamesImage(slot)) continue;
        out += std::string(out.empty() ? "\n" : ",\n") +
               "    {\"kind\": " + Quoted(ImageKindName(static_cast<ImageKind>(k))) +
               ", \"path\": " + Quoted(slot->path) + ", \"size\": " + std::to_string(slot->size) +
               Sha256(slot) + "}";
    }
    return out.empty() ? "[]" : "[" + out + "\n  ]";
}

// The chosen printers the list lacked, each as the settings give it.
std::string Missing(const RunReport* report) {
    std::string out;
    const PrinterChoice& choice = report->plan->printers;
    for (int i = 0; i < choice.count; ++i) {
        if (report->missing[i])
            out += std::string(out.empty() ? "" : ", ") + Quoted(choice.given[i]);
    }
    return "[" + out + "]";
}

// The warnings about the settings' names, each as the console line without "Warning: ", when
// there are any.
std::string Warnings(const UpgradePlan* plan) {
    const SettingsWarnings& warnings = plan->warnings;
    if (warnings.count == 0) return "";
    const size_t prefix = strlen("Warning: ");
    std::string out;
    for (int i = 0; i < warnings.count; ++i) {
        out += std::string(i == 0 ? "\n    " : ",\n    ") + Quoted(warnings.lines[i] + prefix);
    }
    if (warnings.more > 0) {
        out += ",\n    " + Quoted(("and " + std::to_string(warnings.more) + " more").c_str());
    }
    return ",\n  \"warnings\": [" + out + "\n  ]";
}

// The run's mode in the report's words.
const char* RunModeText(const UpgradePlan* plan) {
    if (plan->inventory) return "inventory";
    return plan->preview ? "plan" : "upgrade";
}

}  // namespace

const char* ReportPrinterOutcomeText(ReportPrinterOutcome outcome) {
    return kPrinterOutcomes[outcome];
}

const char* ReportStepText(ReportStep step) {
    return kReportStepTexts[step];
}

std::string RunReportDocument(const RunReport* report) {
    std::string out =
        "{\n  \"tool\": \"qx40fwup\",\n  \"version\": " + Quoted(QX40_VERSION) +
        ",\n  \"mode\": " + Quoted(RunModeText(report->plan)) +
        (report->plan->parallel ? ",\n  \"parallel\": true" : "") +
        ",\n  \"settings\": " + Quoted(report->plan->settingsPath) +
        ",\n  \"library\": " + (report->library[0] != '\0' ? Quoted(report->library) : "null") +
        (report->rehearsal ? ",\n  \"rehearsal\": true" : "") +
        ",\n  \"started\": " + Quoted(report->started) +
        ",\n  \"ended\": " + (report->ended[0] != '\0' ? Quoted(report->ended) : "null") +
        ",\n  \"outcome\": " + Quoted(kRunOutcomes[report->outcome]) +
        ",\n  \"error\": " + RunError(report->error) + Warnings(report->plan) +
        ",\n  \"images\": " + (report->startupFailed ? std::string("[]") : Images(report->plan));
    if (AnyVersionExpected(&report->plan->versions)) {
        out += ",\n  \"expected\": " + Expected(report->plan);
    }
    if (report->listed) {
        out += ",\n  \"detected\": " + std::to_string(report->detected);
        if (report->plan->printers.count > 0) out += ",\n  \"missing\": " + Missing(report);
        out += ",\n  \"printers\": [";
        for (uint16_t n = 0; n < report->reached; ++n) {
            out += std::string(n == 0 ? "\n" : ",\n") +
                   Printer(report->printers[n], n + 1, report->plan);
        }
        out += report->reached > 0 ? "\n  ]" : "]";
    }
    return out + "\n}\n";
}
