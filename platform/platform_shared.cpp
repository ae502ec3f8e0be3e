// The platform layer's policy, written once for every system; the backends supply only what
// differs between systems (platform_backend.h).
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/profile_reader.h"
#include "platform/utf8.h"

int PlatformJoinText(char* out, size_t size, const char* first, const char* second,
                     const char* third) {
    const size_t a = strlen(first);
    const size_t b = strlen(second);
    const size_t c = strlen(third);
    if (size == 0 || a > size - 1 || b > size - 1 - a || c > size - 1 - a - b) return 0;
    memmove(out, first, a);  // `out` may be `first` itself
    memcpy(out + a, second, b);
    memcpy(out + a + b, third, c);
    out[a + b + c] = '\0';
    return 1;
}

size_t PlatformTextUnits(const char* text) {
    size_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        size_t length = 0;
        units += Utf8Units(p, &length);
        p += length;
    }
    return units;
}

int PlatformJoinPath(char (&out)[kPathBufferSize], const char* first, const char* second,
                     const char* third) {
    char joined[kPathBufferSize];
    if (!PlatformJoinText(joined, first, second, third)) return 0;
    if (PlatformTextUnits(joined) > kPathUnits - 1) return 0;
    memcpy(out, joined, strlen(joined) + 1);
    return 1;
}

uint32_t PlatformGetProfileString(const char* section, const char* key, const char* defaultText,
                                  char* buffer, uint32_t size, const char* path) {
    return ProfileReadString(section, key, defaultText, buffer, size, path);
}

uint32_t PlatformGetProfileInt(const char* section, const char* key, int32_t defaultValue,
                               const char* path) {
    return ProfileReadInt(section, key, defaultValue, path);
}

namespace {

enum { kLiveInterval = 100 };  // ms at most that a progress line waits in the buffer

// Standard output into a file or a pipe goes through this buffer; a console takes every text
// at once, unbuffered.
char gOutputBuffer[1 << 16];
bool gBuffered = false;
uint32_t gLastFlush = 0;

void Flush() {
    fflush(stdout);
    gLastFlush = PlatformGetTickCount();
}

// Whatever the tool printed goes out before it blocks, so that nothing it said waits out a
// sleep: the countdown, the pauses between status queries and the closing pause.
void SleepAfterFlush(uint32_t milliseconds) {
    if (gBuffered) Flush();
    PlatformSleepUnlessInterrupted(milliseconds);
}

const char* gLinePrefix = nullptr;
bool gAtLineStart = true;

void WriteOut(const char* text, size_t length);

// A text as the line prefix has it: whole lines, each named, none rewritten in place.
void WritePrefixed(const char* text, size_t length) {
    if (length > 0 && text[length - 1] == '\r') return;
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        if (gAtLineStart && text[i] != '\n') out += gLinePrefix;
        gAtLineStart = text[i] == '\n';
        out += text[i];
    }
    WriteOut(out.data(), out.size());
}

void Write(const char* text, size_t length) {
    if (gLinePrefix != nullptr) {
        WritePrefixed(text, length);
        return;
    }
    WriteOut(text, length);
}

void WriteOut(const char* text, size_t length) {
    if (!gBuffered && BackendWriteConsole(text, length)) return;
    fwrite(text, 1, length, stdout);
    if (!gBuffered) return;
    // A line end goes out at once, so that no error line is ever held back; texts that are
    // rewritten in place go out at least every 100 ms, so that a watched pipe stays live.
    if (memchr(text, '\n', length) != nullptr ||
        PlatformGetTickCount() - gLastFlush >= kLiveInterval) {
        Flush();
    }
}

}  // namespace

void PlatformSetLinePrefix(const char* prefix) {
    gLinePrefix = prefix;
    gAtLineStart = true;
}

PlatformClock PlatformSystemClock(void) {
    return PlatformClock{PlatformGetTickCount, SleepAfterFlush, PlatformInterrupted};
}

void PlatformPrepareConsole(void) {
    gBuffered = !BackendStdoutIsConsole();
    if (gBuffered) {
        setvbuf(stdout, gOutputBuffer, _IOFBF, sizeof gOutputBuffer);
        gLastFlush = PlatformGetTickCount();
    } else {
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
}

void PlatformPrint(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        Write(text, static_cast<size_t>(length));
    } else if (length >= 0) {
        // Longer than any of the tool's own lines: only a long path or serial gets here.
        char* whole = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
        if (whole != nullptr) {
            vsnprintf(whole, static_cast<size_t>(length) + 1, format, again);
            Write(whole, static_cast<size_t>(length));
            free(whole);
        }
    }
    va_end(again);
}

namespace {

bool EndsInSeparator(const char* folder) {
    const size_t length = strlen(folder);
    return length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
}

// "A", "A or B", "A, B or C": the folders as the reason of a failed load names them.
void DescribeFolders(const LibraryFolder* folders, int count, char* text, size_t size) {
    text[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < count && used < size; ++i) {
        const char* joint = i == 0 ? "" : (i == count - 1 ? " or " : ", ");
        const char* name = folders[i].path[0] != '\0' ? folders[i].path : folders[i].unknown;
        const int written = snprintf(text + used, size - used, "%s%s", joint, name);
        if (written < 0) return;
        used += static_cast<size_t>(written);
    }
}

}  // namespace

// The search policy: the first folder that holds the library is the one it is loaded from, and
// no other is tried after it, so a failed load there is never made good by a copy elsewhere.
void* PlatformLoadLibrary(const char* fileName, char (&path)[kLibraryPathSize], char* reason,
                          size_t reasonSize) {
    path[0] = '\0';
    LibraryFolder folders[kMaxLibraryFolders];
    const int count = BackendLibraryFolders(folders, kMaxLibraryFolders);
    const char separator[2] = {PlatformPathSeparator(), '\0'};
    for (int i = 0; i < count; ++i) {
        const char* folder = folders[i].path;
        if (folder[0] == '\0' ||
            !PlatformJoinText(path, folder, EndsInSeparator(folder) ? "" : separator, fileName) ||
            !BackendLibraryFileExists(path)) {
            continue;
        }
        void* library = BackendLoadLibraryAt(path, reason, reasonSize);
        if (library == nullptr) path[0] = '\0';
        return library;
    }
    char where[kMaxLibraryFolders * kLibraryPathSize];
    DescribeFolders(folders, count, where, sizeof where);
    snprintf(reason, reasonSize, "not found in %s", where);
    return nullptr;
}

void PlatformDescribeUnreadable(const char* path, char* reason, size_t size) {
    FileFacts facts;
    memset(&facts, 0, sizeof facts);
    BackendExamineFile(path, &facts);
    const char* text = nullptr;
    if (facts.denied) {
        text = "no permission";
    } else if (!facts.found) {
        text = "not found";
    } else if (facts.folder) {
        text = "a folder";
    } else if (!facts.regular && facts.reason[0] != '\0') {
        text = facts.reason;  // the system could not look at it: its own words say why
    } else if (!facts.regular) {
        text = "not a regular file";
    } else if (facts.size > INT32_MAX) {
        text = "2 GiB or more";
    } else if (!facts.opens) {
        text = facts.reason[0] != '\0' ? facts.reason : "it cannot be opened";
    } else {
        text = "it cannot be measured";
    }
    snprintf(reason, size, "%s", text);
}

void BackendSayWhy(const char* words, char* reason, size_t size) {
    if (reason == nullptr || size == 0) return;
    snprintf(reason, size, "%s", words);
    if (reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
}

void BackendWriteRunLockFacts(uint32_t process, int64_t started, char* text, size_t size) {
    snprintf(text, size, "process=%" PRIu32 "\nstarted=%" PRId64 "\n", process, started);
}

namespace {

// The number after `key` at the start of a line of `text`, up to that line's end.
bool ReadFact(const char* text, const char* key, long long* value) {
    const size_t length = strlen(key);
    for (const char* line = text; line != nullptr && *line != '\0';) {
        if (strncmp(line, key, length) == 0) {
            char* end = nullptr;
            *value = strtoll(line + length, &end, 10);
            return end != line + length && *end == '\n';
        }
        line = strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return false;
}

}  // namespace

int BackendReadRunLockFacts(const char* text, RunLockHolder* holder) {
    long long process = 0;
    long long started = 0;
    if (!ReadFact(text, "process=", &process) || !ReadFact(text, "started=", &started) ||
        process <= 0 || process > UINT32_MAX || started < 0) {
        return 0;
    }
    holder->known = 1;
    holder->process = static_cast<uint32_t>(process);
    holder->started = started;
    return 1;
}

namespace {

// The one piece of PlatformWriteFileWhole.
struct WholePiece {
    const char* bytes;
    size_t size;
    bool given;
};

int NextWholePiece(void* context, const char** bytes, size_t* size) {
    WholePiece* piece = static_cast<WholePiece*>(context);
    if (piece->given) return 0;
    piece->given = true;
    *bytes = piece->bytes;
    *size = piece->size;
    return 1;
}

}  // namespace

int PlatformWriteFileWhole(const char* path, const char* bytes, size_t size, char* reason,
                           size_t reasonSize) {
    WholePiece piece = {bytes, size, false};
    return PlatformWriteFilePieces(path, NextWholePiece, &piece, reason, reasonSize);
}
