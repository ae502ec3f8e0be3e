// The run report as one JSON document.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "record/run_report.h"
#include "record/serial_members.h"
#include "text/json_line.h"
#include "version.h"

namespace {

// The texts of the report's values, in the order of their enums.
const char* const kReportStepTexts[] = {"not reached", "not named", "sent", "failed"};
// Indexed by ReportPrinterOutcome, so a new outcome needs its text at the same place here as in
// the enum.
const char* const kPrinterOutcomes[] = {"upgraded",   "incomplete", "failed",  "interrupted",
                                        "skipped",    "listed",     "current", "mismatch",
                                        "unverified", "newer",      "planned"};
const char* const kRunOutcomes[] = {"running", "completed", "failed", "interrupted"};

// Takes the array by reference so that its length is deduced from its type; a plain pointer would
// not compile. Being constexpr, it can serve in the asserts below.
template <typename T, size_t N>
constexpr size_t CountOf(T (&)[N]) {
    return N;
}
// An enum value added without its text stops the build here instead of reading past the table at
// run time. Only the counts are compared: two texts in swapped places would still compile and put
// the wrong word in the report.
static_assert(CountOf(kReportStepTexts) == kReportStepCount, "a text for every step value");
static_assert(CountOf(kPrinterOutcomes) == kReportPrinterOutcomeCount,
              "a text for every printer outcome");
static_assert(CountOf(kRunOutcomes) == kRunOutcomeCount, "a text for every run outcome");

// A field as the readout printed it.
std::string Field(const uint8_t* block, int offset, int length) {
    return QuotedUpToZero(block + offset, static_cast<size_t>(length));
}

// Gives null when no readout was printed, so that a reader can tell that from a readout whose
// fields are empty.
std::string Firmware(const PrinterReport& printer) {
    if (!printer.hasFirmware) return "null";
    std::string out = "{";
    for (int k = 0; k < kImageKindCount; ++k) {
        // The field offsets count from the start of the kind's own block, while ShownVersionText
        // takes the whole record and the kind's index.
        const uint8_t* block = printer.firmware + kImageKinds[k].blockOffset;
        char version[kVersionTextSize];
        ShownVersionText(printer.firmware, k, version);
        out += std::string(k == 0 ? "" : ", ") +
               JsonQuoted(ImageKindName(static_cast<ImageKind>(k))) +
               ": {\"name\": " + Field(block, kProgramNameOffset, kProgramNameLength) +
               ", \"type\": " + Field(block, kProgramTypeOffset, kProgramTypeLength) +
               ", \"date\": " + Field(block, kCreateDateOffset, kCreateDateLength) +
               ", \"version\": " + JsonQuoted(version) + "}";
    }
    return out + "}";
}

// A failure without a library code leaves "code" out rather than writing 0, which could be taken
// for a real code. With code 5 and text "x" the result is {"code": 5, "text": "x"}.
std::string RunError(const ReportedError& error) {
    if (!error.present) return "null";
    std::string out = "{";
    if (error.hasCode) out += "\"code\": " + std::to_string(error.code) + ", ";
    return out + "\"text\": " + JsonQuoted(error.text) + "}";
}

// Unlike the run's own error, a printer's names the step it arose in. That member is always there,
// so the optional code can bring its comma in front.
std::string Error(const PrinterReport& printer) {
    if (!printer.hasError) return "null";
    std::string out = "{\"step\": " + JsonQuoted(printer.errorStep);
    if (printer.errorHasCode) out += ", \"code\": " + std::to_string(printer.errorCode);
    return out + ", \"text\": " + JsonQuoted(printer.errorText) + "}";
}

// The steps of an upgrade; an inventory and a plan have none.
std::string Steps(const PrinterReport& printer, const UpgradePlan* plan) {
    // Null sets these modes apart from an upgrade that never got to a printer's steps, which lists
    // each kind with its step text.
    if (plan->inventory || plan->preview) return "null";
    std::string steps;
    for (int k = 0; k < kImageKindCount; ++k) {
        steps += std::string(k == 0 ? "" : ", ") +
                 JsonQuoted(ImageKindName(static_cast<ImageKind>(k))) + ": " +
                 JsonQuoted(kReportStepTexts[printer.steps[k]]);
    }
    return "{" + steps + "}";
}

// When each step began and ended; an inventory and a plan have no steps.
std::string Times(const PrinterReport& printer, const UpgradePlan* plan) {
    if (plan->inventory || plan->preview) return "null";
    std::string times;
    for (int k = 0; k < kImageKindCount; ++k) {
        // A step has one of three shapes: null when it never began, a start with "ended" null when
        // it began and has no end yet, or both times. An end without a start is not shown.
        std::string step = "null";
        if (printer.stepStarted[k][0] != '\0') {
            step = "{\"started\": " + JsonQuoted(printer.stepStarted[k]) + ", \"ended\": " +
                   (printer.stepEnded[k][0] != '\0' ? JsonQuoted(printer.stepEnded[k]) : "null") +
                   "}";
        }
        times += std::string(k == 0 ? "" : ", ") +
                 JsonQuoted(ImageKindName(static_cast<ImageKind>(k))) + ": " + step;
    }
    return "{" + times + "}";
}

std::string Printer(const PrinterReport& printer, int number, const UpgradePlan* plan) {
    return "    {\"number\": " + std::to_string(number) + ", " + SerialMembers(printer.serial) +
           ",\n     \"outcome\": " + JsonQuoted(kPrinterOutcomes[printer.outcome]) +
           ",\n     \"steps\": " + Steps(printer, plan) +
           ",\n     \"times\": " + Times(printer, plan) + ",\n     \"error\": " + Error(printer) +
           ",\n     \"firmware\": " + Firmware(printer) + "}";
}

// The image's SHA-256 as the settings give it, in lower case, when they give one.
std::string Sha256(const ImageSlot* slot) {
    // The member comes with its leading comma, or as nothing at all, so Images can append it
    // straight after the size.
    if (!slot->hasSha256) return "";
    char hex[kSha256HexLength + 1];
    Sha256ToHex(slot->sha256, hex);
    return ", \"sha256\": " + JsonQuoted(hex);
}

// The expected versions of the kinds that have one, written as the firmware's are, so that the
// two compare as text.
std::string Expected(const UpgradePlan* plan) {
    std::string out;
    for (int k = 0; k < kImageKindCount; ++k) {
        // Kinds are skipped here, so the comma depends on what was already written and not on k.
        // If only the second and third kinds have a version, a test for k == 0 would put a comma
        // before the first member.
        if (!plan->versions.given[k]) continue;
        char version[kVersionTextSize];
        VersionText(plan->versions.major[k], plan->versions.minor[k], version);
        out += std::string(out.empty() ? "" : ", ") + JsonQuoted(kImageKinds[k].name) + ": " +
               JsonQuoted(version);
    }
    return "{" + out + "}";
}

std::string Images(const UpgradePlan* plan) {
    std::string out;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        // Slots without an image are passed over, so the list can be shorter than the number of
        // kinds, or empty.
        if (!SlotNamesImage(slot)) continue;
        out += std::string(out.empty() ? "\n" : ",\n") +
               "    {\"kind\": " + JsonQuoted(ImageKindName(static_cast<ImageKind>(k))) +
               ", \"path\": " + JsonQuoted(slot->path) +
               ", \"size\": " + std::to_string(slot->size) + Sha256(slot) + "}";
    }
    return out.empty() ? "[]" : "[" + out + "\n  ]";
}

// The chosen printers the list lacked, each as the settings give it.
std::string Missing(const RunReport* report) {
    std::string out;
    const PrinterChoice& choice = report->plan->printers;
    for (int i = 0; i < choice.count; ++i) {
        // The flags in missing run parallel to the plan's choice: index i means the same printer
        // in both.
        if (report->missing[i])
            out += std::string(out.empty() ? "" : ", ") + JsonQuoted(choice.given[i]);
    }
    return "[" + out + "]";
}

// The warnings about the settings' names, then the run's own, each as the console line without
// "Warning: ", when there are any.
std::string Warnings(const RunReport* report) {
    const SettingsWarnings& warnings = report->plan->warnings;
    // The settings' lines still carry this prefix, so its 9 characters are stepped over; each line
    // must therefore begin with it. The run's own warnings are stored without it and are taken
    // whole below.
    const size_t prefix = strlen("Warning: ");
    std::vector<std::string> lines;
    for (int i = 0; i < warnings.count; ++i)
        lines.push_back(JsonQuoted(warnings.lines[i] + prefix));
    // Each group ends with its own count of what was left out, so "and 3 more" can stand in the
    // middle of the list, before the run's warnings.
    if (warnings.more > 0) {
        lines.push_back(JsonQuoted(("and " + std::to_string(warnings.more) + " more").c_str()));
    }
    for (int i = 0; i < report->warningCount; ++i) lines.push_back(JsonQuoted(report->warnings[i]));
    if (report->warningsMore > 0) {
        lines.push_back(
            JsonQuoted(("and " + std::to_string(report->warningsMore) + " more").c_str()));
    }
    if (lines.empty()) return "";
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "\n    " : ",\n    ") + line;
    return ",\n  \"warnings\": [" + out + "\n  ]";
}

// Who signed the settings and where the signature is, only when a trusted key verified it.
std::string Signature(const UpgradePlan* plan) {
    if (plan->signedBy[0] == '\0') return "";
    return ",\n  \"signature\": {\"key\": " + JsonQuoted(plan->signedBy) +
           ", \"file\": " + JsonQuoted(plan->signaturePath) + "}";
}

// The run's mode in the report's words.
const char* RunModeText(const UpgradePlan* plan) {
    // Inventory is tested first: a plan with both flags set reads as an inventory.
    if (plan->inventory) return "inventory";
    return plan->preview ? "plan" : "upgrade";
}

}  // namespace

// Returns a string from the table, which the caller must not free. The index is not checked, so
// the enum's closing count value must not be passed; the same holds for the two functions below.
const char* ReportRunOutcomeText(ReportRunOutcome outcome) {
    return kRunOutcomes[outcome];
}

const char* ReportPrinterOutcomeText(ReportPrinterOutcome outcome) {
    return kPrinterOutcomes[outcome];
}

const char* ReportStepText(ReportStep step) {
    return kReportStepTexts[step];
}

// Needs report->plan to be set, since it is read throughout. A run still under way can be written
// too: its "ended" is null and its outcome "running". Optional members bring their own leading
// comma, so leaving one out keeps the JSON valid.
std::string RunReportDocument(const RunReport* report) {
    std::string out =
        "{\n  \"tool\": \"qx40fwup\",\n  \"version\": " + JsonQuoted(QX40_VERSION) +
        ",\n  \"mode\": " + JsonQuoted(RunModeText(report->plan)) +
        (report->plan->parallel ? ",\n  \"parallel\": true" : "") +
        ",\n  \"settings\": " + JsonQuoted(report->plan->settingsPath) + Signature(report->plan) +
        ",\n  \"history\": " +
        (report->historyPath[0] != '\0' ? JsonQuoted(report->historyPath) : "null") +
        ",\n  \"library\": " + (report->library[0] != '\0' ? JsonQuoted(report->library) : "null") +
        (report->rehearsal ? ",\n  \"rehearsal\": true" : "") +
        ",\n  \"started\": " + JsonQuoted(report->started) +
        ",\n  \"ended\": " + (report->ended[0] != '\0' ? JsonQuoted(report->ended) : "null") +
        ",\n  \"outcome\": " + JsonQuoted(kRunOutcomes[report->outcome]) +
        ",\n  \"error\": " + RunError(report->error) + Warnings(report) +
        ",\n  \"images\": " + (report->startupFailed ? std::string("[]") : Images(report->plan));
    if (AnyVersionExpected(&report->plan->versions)) {
        out += ",\n  \"expected\": " + Expected(report->plan);
    }
    // Until the printers are listed, these members are absent, which differs from a list that
    // found none: that gives "detected": 0 and an empty array.
    if (report->listed) {
        out += ",\n  \"detected\": " + std::to_string(report->detected);
        if (report->plan->printers.count > 0) out += ",\n  \"missing\": " + Missing(report);
        out += ",\n  \"printers\": [";
        // Goes by reached, not detected: with 5 detected and 2 reached, "detected" says 5 and the
        // array holds numbers 1 and 2. The entries beyond reached are not to be shown.
        for (uint16_t n = 0; n < report->reached; ++n) {
            out += std::string(n == 0 ? "\n" : ",\n") +
                   Printer(report->printers[n], n + 1, report->plan);
        }
        // With no printer reached no line was opened, so the bracket closes at once as [].
        out += report->reached > 0 ? "\n  ]" : "]";
    }
    return out + "\n}\n";
}
