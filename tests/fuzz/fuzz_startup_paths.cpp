// Fuzz target: start-up's path handling over arbitrary program paths, arguments and working
// directories.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/startup.h"
#include "platform/platform.h"
#include "settings/upgrade_plan.h"

namespace {

// Splits the input at zero bytes into the program's path, the argument and the directory.
std::string Part(const uint8_t*& data, size_t& size) {
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t length = end != nullptr ? static_cast<size_t>(end - data) : size;
    std::string part(reinterpret_cast<const char*>(data), length);
    const size_t taken = end != nullptr ? length + 1 : length;
    data += taken;
    size -= taken;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string program = Part(data, size);
    const std::string argument = Part(data, size);
    const std::string directory = Part(data, size);

    // Paths fit in 259 UTF-16 units, whatever bytes they are made of.
    const auto fitting = [](const std::string& text) {
        return PlatformTextUnits(text.c_str()) <= 259 ? 1 : 0;
    };
    char prefix[kPathBufferSize];
    memset(prefix, 0x7F, sizeof prefix);
    const int fits = GetDirectoryPart(prefix, program.c_str());
    if (memchr(prefix, '\0', sizeof prefix) == nullptr) abort();
    if (fits != fitting(program)) abort();
    const std::string cut = prefix;
    // Everything up to the last backslash, or nothing.
    const size_t slash = program.rfind('\\');
    const std::string expected =
        fits && slash != std::string::npos ? program.substr(0, slash + 1) : "";
    if (cut != expected) abort();

    const int appended = AppendSettingsName(prefix, argument.c_str());
    if (appended != fitting(cut + argument)) abort();
    if (std::string(prefix) != (appended ? cut + argument : cut)) abort();

    char path[kPathBufferSize];
    memset(path, 0x7F, sizeof path);
    const int joined = JoinSettingsPath(path, directory.c_str(), '\\', prefix);
    const std::string name = prefix;
    if (memchr(path, '\0', sizeof path) == nullptr) abort();
    if (joined != fitting(directory + "\\" + name)) abort();
    if (std::string(path) != (joined ? directory + "\\" + name : "")) abort();
    return 0;
}
