// Reading a scenario file into the simulator's state.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_reader.h"
#include "simulator/sim_names.h"
#include "simulator/sim_state.h"
#include "text/hex_digit.h"

namespace {

enum { kTextSize = 3 * 1023 + 1 };  // 1023 characters, three bytes each at most

// Where values come from: a scenario file, or nothing (the built-in fleet), and a file of keys
// laid over it for one run (QX40SIM_FAULTS).
struct Source {
    const char* path;     // null for the built-in fleet
    const char* overlay;  // null when there is none
    bool kit;             // the path is the packaged kit's rehearsal.ini
};

// Most bytes the kit's printers take a send unless rehearsal.ini says otherwise: a rehearsal's
// progress line counts up as a real printer's does, in place of one line for a whole image.
const uint32_t kKitSendMax = 64 * 1024;

// The key's text in the file at `path`; false when the file, its section or the key lacks it.
bool Lookup(const char* path, const char* section, const char* key, std::string* text) {
    if (path == nullptr) return false;
    static const char kAbsent[] = "\x01";
    char value[kTextSize];
    ProfileReadString(section, key, kAbsent, value, sizeof value, path);
    if (strcmp(value, kAbsent) == 0) return false;
    *text = value;
    return true;
}

bool Lookup(const Source& src, const char* section, const char* key, std::string* text) {
    return Lookup(src.overlay, section, key, text) || Lookup(src.path, section, key, text);
}

std::string ReadText(const Source& src, const char* section, const char* key,
                     const std::string& fallback) {
    std::string text;
    return Lookup(src, section, key, &text) ? text : fallback;
}

uint32_t ReadNumber(const Source& src, const char* section, const char* key, uint32_t fallback) {
    std::string text;
    if (!Lookup(src, section, key, &text) || text.empty()) return fallback;
    return ProfileParseNumber(text.c_str());
}

// A serial from SERIAL_HEX (16 hex digits, any bytes) or SERIAL (text, zero-padded to 8).
bool ReadSerial(const Source& src, const char* section, uint8_t* serial) {
    const std::string hex = ReadText(src, section, "SERIAL_HEX", "");
    if (hex.size() == 2 * kSerialLength) {
        for (int i = 0; i < kSerialLength; ++i) {
            const int high = HexDigitValue(hex[2 * i]);
            const int low = HexDigitValue(hex[2 * i + 1]);
            if (high < 0 || low < 0) return false;
            serial[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return true;
    }
    const std::string text = ReadText(src, section, "SERIAL", "\x01");
    if (text == "\x01") return false;
    memset(serial, 0, kSerialLength);
    const size_t length = static_cast<size_t>(kSerialLength);
    memcpy(serial, text.data(), text.size() < length ? text.size() : length);
    return true;
}

std::vector<uint16_t> ParseStatusList(const std::string& text) {
    std::vector<uint16_t> list;
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long value = strtoul(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        list.push_back(static_cast<uint16_t>(value));
        p = end;
    }
    return list;
}

std::vector<uint16_t> StatusSequence(const std::string& list, uint32_t busyCount) {
    std::vector<uint16_t> sequence = ParseStatusList(list);
    if (!sequence.empty()) return sequence;
    sequence.assign(busyCount, 2100);  // "The printer is busy", then done
    sequence.push_back(0);
    return sequence;
}

int OperationByName(const std::string& name) {
    if (name == "ANY") return kOpAny;
    for (int op = 0; op < kOpCount; ++op) {
        if (name == SimOperationName(op)) return op;
    }
    return -2;
}

int ActionByName(const std::string& name) {
    const char* const names[] = {"FAIL", "NUMBER", "SERIAL", "NULL",  "STATUS",
                                 "TAKE", "COUNT",  "ALTER",  "RESIZE"};
    for (int i = 0; i < 9; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

// What a printer's programs show before it takes any image, in step order.
struct ProgramDefaults {
    const char* name;
    const char* type;
    const char* date;
    uint32_t version;  // major * 256 + minor
};

const ProgramDefaults kPrograms[kImageKindCount] = {
    {"QX40USB", "USB CONTROLLER", "2025/02/03", 0x0107},
    {"QX40MAIN", "MAIN CONTROLLER", "2025/03/14", 0x0212},
    {"QX40DSP", "IMAGE PROCESSOR", "2025/03/10", 0x0105},
    {"QX40TBL", "COLOR TABLE", "2025/01/20", 0x0003},
};

uint32_t ParseVersion(const std::string& text, uint32_t fallback) {
    unsigned major = 0;
    unsigned minor = 0;
    if (sscanf(text.c_str(), "%x.%x", &major, &minor) != 2) return fallback;
    return (major & 0xFFu) * 256u + (minor & 0xFFu);
}

void ReadProgramBlocks(const Source& src, const char* section, SimPrinter* printer) {
    for (int k = 0; k < kImageKindCount; ++k) {
        const ProgramDefaults& program = kPrograms[k];
        const std::string prefix = kImageKinds[k].name;
        const std::string name = ReadText(src, section, (prefix + "_NAME").c_str(), program.name);
        const std::string type = ReadText(src, section, (prefix + "_TYPE").c_str(), program.type);
        const std::string date = ReadText(src, section, (prefix + "_DATE").c_str(), program.date);
        const uint32_t version = ParseVersion(
            ReadText(src, section, (prefix + "_VERSION").c_str(), ""), program.version);
        SimWriteProgramBlock(printer->info, kImageKinds[k].blockOffset, name.c_str(), type.c_str(),
                             date.c_str(), static_cast<uint8_t>(version >> 8),
                             static_cast<uint8_t>(version));
    }
}

void DefaultSerial(int index, uint8_t* serial) {
    char text[16];
    snprintf(text, sizeof text, "QX4%05d", 21001 + index);
    memcpy(serial, text, kSerialLength);
}

void LoadPrinters(const Source& src, SimState* state) {
    const uint32_t count = ReadNumber(src, "FLEET", "COUNT", 2);
    const uint32_t sendMax = ReadNumber(src, "FLEET", "SEND_MAX", src.kit ? kKitSendMax : 0);
    const uint32_t busyCount = ReadNumber(src, "FLEET", "BUSY_COUNT", src.path ? 2 : 40);
    const std::string statusList = ReadText(src, "FLEET", "STATUS", "");
    const uint32_t infoFail = ReadNumber(src, "FLEET", "INFO_FAIL", 0);
    const uint32_t infoLength = ReadNumber(src, "FLEET", "INFO_LENGTH", kEngineInfoLength);
    const uint32_t infoFill = ReadNumber(src, "FLEET", "INFO_FILL", kEngineInfoLength);
    const uint32_t rewriteMs = ReadNumber(src, "FLEET", "REWRITE_MS", 0);
    state->printers.resize(count > 65535 ? 65535 : count);
    for (size_t i = 0; i < state->printers.size(); ++i) {
        SimPrinter& printer = state->printers[i];
        printer = SimPrinter();
        char section[32];
        snprintf(section, sizeof section, "PRINTER%u", static_cast<unsigned>(i + 1));
        if (!ReadSerial(src, section, printer.serial))
            DefaultSerial(static_cast<int>(i), printer.serial);
        printer.present = true;
        printer.sendMax = ReadNumber(src, section, "SEND_MAX", sendMax);
        printer.statusSequence = StatusSequence(ReadText(src, section, "STATUS", statusList),
                                                ReadNumber(src, section, "BUSY_COUNT", busyCount));
        printer.infoFail = ReadNumber(src, section, "INFO_FAIL", infoFail) != 0;
        printer.infoLength = ReadNumber(src, section, "INFO_LENGTH", infoLength);
        printer.infoFill = ReadNumber(src, section, "INFO_FILL", infoFill);
        // A printer's own statuses take the place of the fleet's rewrite time: a fault file
        // can make one printer of a timed kit stuck or failing.
        std::string own;
        const bool ownStatuses =
            Lookup(src, section, "STATUS", &own) || Lookup(src, section, "BUSY_COUNT", &own);
        printer.rewriteMs = ReadNumber(src, section, "REWRITE_MS", ownStatuses ? 0 : rewriteMs);
        // KEEPS_VERSION=MAIN,DSP: a printer whose flash takes those images but keeps its old
        // programs, as a failed rewrite that reports no error would leave it.
        const std::string keeps = "," + ReadText(src, section, "KEEPS_VERSION", "") + ",";
        for (int k = 0; k < kImageKindCount; ++k) {
            printer.keepsVersion[k] =
                keeps.find("," + std::string(kImageKinds[k].name) + ",") != std::string::npos;
        }
        SimBuildInfoRecord(&printer, static_cast<int>(i));
        ReadProgramBlocks(src, section, &printer);
    }
}

void LoadFaults(const Source& src, SimState* state) {
    for (int i = 1; i <= 64; ++i) {
        char section[32];
        snprintf(section, sizeof section, "FAULT%d", i);
        const int op = OperationByName(ReadText(src, section, "OP", ""));
        if (op == -2) continue;
        SimFault fault = SimFault();
        fault.operation = op;
        fault.at = ReadNumber(src, section, "AT", 1);
        fault.times = ReadNumber(src, section, "TIMES", 1);
        fault.action = ActionByName(ReadText(src, section, "ACTION", "FAIL"));
        if (fault.action < 0) continue;
        fault.code = static_cast<uint16_t>(ReadNumber(src, section, "CODE", 0));
        fault.value = ReadNumber(src, section, "VALUE", 0);
        ReadSerial(src, section, fault.serial);
        fault.file = ReadText(src, section, "FILE", "");
        state->faults.push_back(fault);
    }
}

void LoadListChange(const Source& src, SimState* state) {
    SimListChange& change = state->listChange;
    change.after = ReadNumber(src, "LIST", "CHANGE_AFTER", 0);
    change.removeIndex = static_cast<int>(ReadNumber(src, "LIST", "REMOVE", 0)) - 1;
    change.returnAfter = ReadNumber(src, "LIST", "RETURN_AFTER", 0);
    change.replaceIndex = static_cast<int>(ReadNumber(src, "LIST", "REPLACE", 0)) - 1;
    if (!ReadSerial(src, "LIST", change.serial)) DefaultSerial(900, change.serial);
    // ORDER=2,1: a printer that restarts can come back at another place in the list.
    for (uint16_t position : ParseStatusList(ReadText(src, "LIST", "ORDER", ""))) {
        if (position >= 1) change.order.push_back(position - 1);
    }
}

// [IMAGES] DIGEST=KIND hh.hh: the version a printer shows after taking the image whose file has
// that SHA-256. An image the kit does not know shows what any other image does.
void LoadKnownImages(const Source& src, SimState* state) {
    for (const char* path : {src.path, src.overlay}) {
        std::vector<ProfileLine> lines;
        if (path == nullptr || !ProfileReadLines(path, &lines)) continue;
        bool inImages = false;
        for (const ProfileLine& line : lines) {
            if (line.header) {
                inImages = ProfileNamesMatch(line.name, "IMAGES");
                continue;
            }
            SimKnownImage image = SimKnownImage();
            if (!inImages || !ParseSha256Hex(line.name.c_str(), image.digest) ||
                !SimParseImageVersion(line.value, &image.kind, &image.major, &image.minor)) {
                continue;
            }
            state->knownImages.push_back(image);
        }
    }
}

// The printers as the kit's printers.state keeps them: each one's serial and programs, over
// what rehearsal.ini gives. A printer the file does not hold stays as rehearsal.ini has it.
void ApplySavedPrinters(const Source& saved, SimState* state) {
    for (size_t i = 0; i < state->printers.size(); ++i) {
        char section[32];
        snprintf(section, sizeof section, "PRINTER%u", static_cast<unsigned>(i + 1));
        SimPrinter& printer = state->printers[i];
        std::string hex;
        if (!Lookup(saved, section, "SERIAL_HEX", &hex)) continue;
        ReadSerial(saved, section, printer.serial);
        ReadProgramBlocks(saved, section, &printer);
    }
}

// A text field of a program block as the state file writes it: quoted, so that its spaces are
// kept, with any byte that would end the line or the value as '?'.
std::string SavedText(const uint8_t* field, int length) {
    std::string text;
    for (int i = 0; i < length && field[i] != 0; ++i) {
        const unsigned char c = field[i];
        text += c < 0x20 || c == '"' || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return "\"" + text + "\"";
}

// Whether the kit's rehearsal.ini, unmarked, holds its marker mistyped.
bool KitMarkMistyped(const std::string& kitFile) {
    std::vector<ProfileLine> lines;
    return ProfileReadLines(kitFile.c_str(), &lines) && SimMistypedKitMark(lines);
}

// The scenario's file (or a kit's rehearsal.ini whose marker is mistyped) and the file of
// faults, judged by the names the simulator reads; answers false with the first refusal.
bool JudgeFiles(const char* scenario, const char* overlay, std::string* refusal) {
    for (const char* path : {scenario, overlay}) {
        std::vector<ProfileLine> lines;
        if (path == nullptr || !ProfileReadLines(path, &lines)) continue;
        if (!SimJudgeNames(lines, path, refusal)) return false;
    }
    return true;
}

}  // namespace

void SimSaveKit(SimState* state) {
    if (state->source != kSimKitRemembers) return;
    std::string text =
        "; The simulated printers of this rehearsal kit as the last rehearsal left them: each\r\n"
        "; one's serial and the programs it shows. rehearse.cmd reset deletes this file, and\r\n"
        "; they start afresh from rehearsal.ini.\r\n";
    for (size_t i = 0; i < state->printers.size(); ++i) {
        const SimPrinter& printer = state->printers[i];
        text += "\r\n[PRINTER" + std::to_string(i + 1) +
                "]\r\nSERIAL_HEX=" + SimSerialHex(printer.serial) + "\r\n";
        for (int k = 0; k < kImageKindCount; ++k) {
            const uint8_t* block = printer.info + kImageKinds[k].blockOffset;
            const std::string kind = kImageKinds[k].name;
            char version[8];
            snprintf(version, sizeof version, "%02x.%02x", block[kVersionMajorOffset],
                     block[kVersionMinorOffset]);
            text += kind + "_NAME=" + SavedText(block + kProgramNameOffset, kProgramNameLength) +
                    "\r\n" + kind +
                    "_TYPE=" + SavedText(block + kProgramTypeOffset, kProgramTypeLength) + "\r\n" +
                    kind + "_DATE=" + SavedText(block + kCreateDateOffset, kCreateDateLength) +
                    "\r\n" + kind + "_VERSION=" + version + "\r\n";
        }
    }
    if (!PlatformWriteFileWhole(state->statePath.c_str(), text.data(), text.size(), nullptr, 0)) {
        state->source = kSimKitForgets;
        SimJournal(*state, "# %s cannot be written: the printers forget this run",
                   state->statePath.c_str());
    }
}

void SimLoadScenario(SimState* state) {
    // The library's own folder: the packaged kit's rehearsal.ini stands beside it.
    static const char kHere = 0;
    char folder[kLibraryPathSize];
    PlatformModuleFolder(&kHere, folder, sizeof folder);
    SimLoadScenarioFrom(state, folder);
}

void SimLoadScenarioFrom(SimState* state, const std::string& kitFolder) {
    if (state->download.savedImage != nullptr) fclose(state->download.savedImage);
    *state = SimState();
    // Names in UTF-8, as every name inside the tool: a folder of any letters is found.
    char scenario[kLibraryPathSize];
    char faults[kLibraryPathSize];
    char journal[kLibraryPathSize];
    char received[kLibraryPathSize];
    PlatformGetEnvironment("QX40SIM_SCENARIO", scenario, sizeof scenario);
    PlatformGetEnvironment("QX40SIM_FAULTS", faults, sizeof faults);
    PlatformGetEnvironment("QX40SIM_JOURNAL", journal, sizeof journal);
    PlatformGetEnvironment("QX40SIM_RECEIVED", received, sizeof received);
    // A scenario named for a run never keeps anything: test suites stay independent.
    const std::string kitFile = kitFolder + "rehearsal.ini";
    const bool kit = scenario[0] == '\0' && !kitFolder.empty() &&
                     ProfileReadInt("REHEARSAL", "KIT", 0, kitFile.c_str()) == 1;
    const Source src{scenario[0] != '\0' ? scenario : (kit ? kitFile.c_str() : nullptr),
                     faults[0] != '\0' ? faults : nullptr, kit};
    state->journalPath = journal;
    state->receivedDir = received;
    state->source = scenario[0] != '\0' ? kSimNamedScenario
                    : kit               ? kSimKitRemembers
                                        : kSimBuiltInFleet;
    state->selected = -1;
    state->loaded = true;
    // A mistyped marker would otherwise give the built-in fleet without a word.
    const bool mistypedKit = src.path == nullptr && scenario[0] == '\0' && !kitFolder.empty() &&
                             KitMarkMistyped(kitFile);
    if (!JudgeFiles(mistypedKit ? kitFile.c_str() : src.path, src.overlay, &state->refusal)) {
        // Nothing of a refused file is taken, and the kit's memory is left as it was.
        SimJournal(*state, "# refused: %s", state->refusal.c_str());
        return;
    }
    state->callDelayMs = ReadNumber(src, "FLEET", "CALL_DELAY_MS", 0);
    state->statusDelayMs = ReadNumber(src, "FLEET", "STATUS_DELAY_MS", src.path ? 0 : 5);
    state->linkKbps = ReadNumber(src, "FLEET", "LINK_KBPS", 0);
    LoadPrinters(src, state);
    LoadFaults(src, state);
    LoadListChange(src, state);
    LoadKnownImages(src, state);
    if (kit) {
        state->statePath = kitFolder + "printers.state";
        ApplySavedPrinters(Source{state->statePath.c_str(), nullptr, false}, state);
        SimSaveKit(state);  // at once: a folder that cannot be written is known from the start
    }
    if (src.path != nullptr) {
        FILE* check = PlatformOpenFile(src.path, "rb");
        if (check == nullptr)
            SimJournal(*state, "# scenario %s cannot be read", src.path);
        else
            fclose(check);
    }
}
