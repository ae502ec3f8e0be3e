// Reading a scenario file into the simulator's state.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "profile_reader.h"
#include "sim_state.h"

namespace {

enum { kTextSize = 3 * 1023 + 1 };  // 1023 characters, three bytes each at most

// Where values come from: a scenario file, or nothing (the built-in fleet).
struct Source {
    const char* path;  // null for the built-in fleet
};

std::string ReadText(const Source& src, const char* section, const char* key,
                     const std::string& fallback) {
    if (src.path == nullptr) return fallback;
    char text[kTextSize];
    ProfileReadString(section, key, fallback.c_str(), text, sizeof text, src.path);
    return text;
}

uint32_t ReadNumber(const Source& src, const char* section, const char* key, uint32_t fallback) {
    if (src.path == nullptr) return fallback;
    return ProfileReadInt(section, key, static_cast<int32_t>(fallback), src.path);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A serial from SERIAL_HEX (16 hex digits, any bytes) or SERIAL (text, zero-padded to 8).
bool ReadSerial(const Source& src, const char* section, uint8_t* serial) {
    const std::string hex = ReadText(src, section, "SERIAL_HEX", "");
    if (hex.size() == 2 * kSerialLength) {
        for (int i = 0; i < kSerialLength; ++i) {
            const int high = HexValue(hex[2 * i]);
            const int low = HexValue(hex[2 * i + 1]);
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
    const uint32_t sendMax = ReadNumber(src, "FLEET", "SEND_MAX", 0);
    const uint32_t busyCount = ReadNumber(src, "FLEET", "BUSY_COUNT", src.path ? 2 : 40);
    const std::string statusList = ReadText(src, "FLEET", "STATUS", "");
    const uint32_t infoFail = ReadNumber(src, "FLEET", "INFO_FAIL", 0);
    const uint32_t infoLength = ReadNumber(src, "FLEET", "INFO_LENGTH", kEngineInfoLength);
    const uint32_t infoFill = ReadNumber(src, "FLEET", "INFO_FILL", kEngineInfoLength);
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
    change.replaceIndex = static_cast<int>(ReadNumber(src, "LIST", "REPLACE", 0)) - 1;
    if (!ReadSerial(src, "LIST", change.serial)) DefaultSerial(900, change.serial);
    // ORDER=2,1: a printer that restarts can come back at another place in the list.
    for (uint16_t position : ParseStatusList(ReadText(src, "LIST", "ORDER", ""))) {
        if (position >= 1) change.order.push_back(position - 1);
    }
}

}  // namespace

void SimLoadScenario(SimState* state) {
    if (state->download.savedImage != nullptr) fclose(state->download.savedImage);
    *state = SimState();
    // Names in UTF-8, as every name inside the tool: a folder of any letters is found.
    char scenario[kLibraryPathSize];
    char journal[kLibraryPathSize];
    char received[kLibraryPathSize];
    PlatformGetEnvironment("QX40SIM_SCENARIO", scenario, sizeof scenario);
    PlatformGetEnvironment("QX40SIM_JOURNAL", journal, sizeof journal);
    PlatformGetEnvironment("QX40SIM_RECEIVED", received, sizeof received);
    const Source src{scenario[0] != '\0' ? scenario : nullptr};
    state->journalPath = journal;
    state->receivedDir = received;
    state->callDelayMs = ReadNumber(src, "FLEET", "CALL_DELAY_MS", 0);
    state->statusDelayMs = ReadNumber(src, "FLEET", "STATUS_DELAY_MS", src.path ? 0 : 5);
    LoadPrinters(src, state);
    LoadFaults(src, state);
    LoadListChange(src, state);
    state->selected = -1;
    state->loaded = true;
    if (src.path != nullptr) {
        FILE* check = PlatformOpenFile(src.path, "rb");
        if (check == nullptr)
            SimJournal(*state, "# scenario %s cannot be read", src.path);
        else
            fclose(check);
    }
}
