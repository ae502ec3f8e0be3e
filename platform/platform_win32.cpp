// The Windows backend of the platform layer, on the Win32 calls the tool has always used.
#include <windows.h>

// After windows.h, which it needs.
#include <mmsystem.h>
#include <sddl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console_events.h"
#include "platform/pe_exports.h"
#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/platform_seams.h"
#include "platform/utf8.h"

namespace {

// Text inside the tool is UTF-8; the system's wide calls take UTF-16. These two are the only
// places that convert. A byte that is no UTF-8 (none comes from our own reader) becomes U+FFFD.
// `length` -1: up to the terminator; `codePage` other than UTF-8 only for a settings file saved
// in the code page.
std::wstring Wide(const char* text, int length = -1, UINT codePage = CP_UTF8) {
    const int units = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, text, length, &wide[0], units);
    if (length < 0) wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

std::string Utf8(const wchar_t* text, int length = -1) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
    if (length < 0) out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

// Copies `text` into `buffer` of `size` bytes when it fits whole; answers 0 otherwise, with an
// empty buffer, as a cut path would name another file.
int CopyWhole(const std::string& text, char* buffer, size_t size) {
    if (text.size() + 1 > size) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

int PlatformGetVersion(uint32_t* platformId) {
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;  // 148
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    *platformId = info.dwPlatformId;
    return ok ? 1 : 0;
}

int PlatformGetCurrentDirectory(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    wchar_t directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    // A directory that does not fit comes back as the size it would need, buffer untouched.
    if (length == 0 || length >= MAX_PATH) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyWhole(Utf8(directory), buffer, size);
}

char PlatformPathSeparator(void) {
    return '\\';
}

int PlatformSettingsNameStandsAlone(const char* settingsName) {
    const char first = settingsName[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (letter && settingsName[1] == ':') return 1;
    return settingsName[0] == '\\' && settingsName[1] == '\\' ? 1 : 0;
}

FILE* PlatformOpenFile(const char* path, const char* mode) {
    return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

void PlatformTakeArguments(int* argc, char*** argv) {
    // The wide command line holds every name whole; main's arguments went through the code page.
    static std::string* texts = nullptr;
    static char** arguments = nullptr;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count < 0) return;
    texts = new std::string[static_cast<size_t>(count) + 1];
    arguments = new char*[static_cast<size_t>(count) + 1];
    for (int i = 0; i < count; ++i) {
        texts[i] = Utf8(wide[i]);
        arguments[i] = &texts[i][0];
    }
    arguments[count] = nullptr;
    LocalFree(wide);
    *argc = count;
    *argv = arguments;
}

void PlatformGetEnvironment(const char* name, char* value, size_t size) {
    wchar_t text[32768];
    const DWORD length = GetEnvironmentVariableW(Wide(name).c_str(), text, 32768);
    if (length == 0 || length >= 32768 || !CopyWhole(Utf8(text), value, size)) {
        if (size > 0) value[0] = '\0';
    }
}

int64_t PlatformOpenFileLength(FILE* file) {
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return static_cast<int64_t>(info.st_size);
}

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the path's last part is one of the names Windows keeps for its devices, in any
// folder and with any extension ("C:\work\NUL.ini" is the null device), or the path is in the
// device namespace.
bool NamesDevice(const char* path) {
    if (strncmp(path, "\\\\.\\", 4) == 0 || strncmp(path, "\\\\?\\", 4) == 0) return true;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    char base[16];
    size_t length = 0;
    while (name[length] != '\0' && name[length] != '.' && length < sizeof base - 1) {
        base[length] = UpperAscii(name[length]);
        ++length;
    }
    while (length > 0 && base[length - 1] == ' ') --length;
    base[length] = '\0';
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (strcmp(base, device) == 0) return true;
    }
    return length == 4 && (strncmp(base, "COM", 3) == 0 || strncmp(base, "LPT", 3) == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

int PlatformIsSpecialFile(const char* path) {
    if (NamesDevice(path)) return 1;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? 1 : 0;
}

namespace {

// The system's text for an error code, in UTF-8, without its line end and final period; empty
// when it has none.
std::string SystemText(DWORD error) {
    wchar_t wide[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   wide, 512, nullptr);
    std::string text = Utf8(wide);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

void SystemText(DWORD error, char* text, size_t size) {
    const std::string words = SystemText(error);
    if (words.empty()) {
        snprintf(text, size, "error %lu", static_cast<unsigned long>(error));
    } else {
        snprintf(text, size, "%s", words.c_str());
    }
}

bool NotFoundError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

}  // namespace

void BackendExamineFile(const char* path, FileFacts* facts) {
    if (NamesDevice(path)) {
        facts->found = 1;
        return;
    }
    const std::wstring wide = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        facts->denied = error == ERROR_ACCESS_DENIED;
        facts->found = !NotFoundError(error);
        SystemText(error, facts->reason, sizeof facts->reason);
        return;
    }
    facts->found = 1;
    facts->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts->regular = !facts->folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    facts->size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    if (!facts->regular) return;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        facts->denied = error == ERROR_ACCESS_DENIED;
        SystemText(error, facts->reason, sizeof facts->reason);
        return;
    }
    facts->opens = 1;
    CloseHandle(file);
}

namespace {

// `name` against `pattern`, both in upper case: `*` any characters, `?` one.
bool MatchesPattern(const wchar_t* pattern, const wchar_t* name) {
    if (*pattern == L'\0') return *name == L'\0';
    if (*pattern == L'*') {
        for (const wchar_t* rest = name;; ++rest) {
            if (MatchesPattern(pattern + 1, rest)) return true;
            if (*rest == L'\0') return false;
        }
    }
    if (*name == L'\0' || (*pattern != L'?' && *pattern != *name)) return false;
    return MatchesPattern(pattern + 1, name + 1);
}

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Name order as a folder's listing shows it: letter case aside first, then by the letters.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
    const int order = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a < b;
}

}  // namespace

int PlatformMatchFiles(const char* pattern, std::vector<std::string>* paths) {
    const char* last = pattern;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
    }
    if (strpbrk(last, "*?") == nullptr) return 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    // The search also matches a name's short form ("*.fw" finds "notes.fwx" as NOTES~1.FW): the
    // name itself must match.
    const std::wstring wanted = Upper(Wide(last));
    std::vector<std::wstring> names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (MatchesPattern(wanted.c_str(), Upper(found.cFileName).c_str())) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), NameBefore);
    const std::string folder(pattern, static_cast<size_t>(last - pattern));
    for (const std::wstring& name : names) paths->push_back(folder + Utf8(name.c_str()));
    return static_cast<int>(names.size());
}

int PlatformFileIdentity(const char* path, FileIdentity* identity) {
    // No access asked for: the file's information alone, also of a file another program holds.
    HANDLE file =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return 0;
    identity->volume = information.dwVolumeSerialNumber;
    identity->file =
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return 1;
}

void PlatformFullPath(const char* path, char* out, size_t size) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(Wide(path).c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !CopyWhole(Utf8(full), out, size)) {
        snprintf(out, size, "%s", path);
    }
}

namespace {

// Why a call failed, from the system's error code.
void SaySystemWhy(DWORD error, char* reason, size_t reasonSize) {
    char words[256];
    SystemText(error, words, sizeof words);
    BackendSayWhy(words, reason, reasonSize);
}

}  // namespace

namespace {

// Writes `size` bytes to `file`; answers false with *error set when a write fails.
bool WriteAll(HANDLE file, const char* bytes, size_t size, DWORD* error) {
    for (size_t done = 0; done < size;) {
        const size_t left = size - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD count = 0;
        if (WriteFile(file, bytes + done, chunk, &count, nullptr) == 0 || count != chunk) {
            *error = GetLastError();
            return false;
        }
        done += count;
    }
    return true;
}

// Writes every piece of `next` to `file`; answers 1, 0 on a failed write with *error set, or -1
// when the source failed.
int WritePieces(HANDLE file, FilePieceSource next, void* context, DWORD* error) {
    for (;;) {
        const char* bytes = nullptr;
        size_t size = 0;
        const int got = next(context, &bytes, &size);
        if (got <= 0) return got == 0 ? 1 : -1;
        if (!WriteAll(file, bytes, size, error)) return 0;
    }
}

}  // namespace

int PlatformWriteFilePieces(const char* path, FilePieceSource next, void* context, char* reason,
                            size_t reasonSize) {
    const std::wstring target = Wide(path);
    const std::wstring temporary = target + L".tmp";
    if (temporary.size() >= MAX_PATH) {
        SaySystemWhy(ERROR_FILENAME_EXCED_RANGE, reason, reasonSize);
        return 0;
    }
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SaySystemWhy(GetLastError(), reason, reasonSize);
        return 0;
    }
    DWORD error = ERROR_SUCCESS;
    const int pieces = WritePieces(file, next, context, &error);
    bool written = pieces == 1;
    if (!FlushFileBuffers(file) && written) {
        written = false;
        error = GetLastError();
    }
    if (!CloseHandle(file) && written) {
        written = false;
        error = GetLastError();
    }
    if (written && !MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        if (pieces >= 0) {
            SaySystemWhy(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT, reason, reasonSize);
        }
        return 0;
    }
    return 1;
}

namespace {

HANDLE gRunLock = nullptr;  // the mutex while this process holds the run lock
std::string gRunFacts;      // the file its facts went into, or empty

const wchar_t* const kRunLockNames[] = {L"Global\\qx40fwup", L"Local\\qx40fwup"};

// The mutex of `name`, made or opened. Runs of other users, and of other sessions (a service's,
// a desktop's), share the printers all the same: every user may wait on it and release it.
HANDLE OpenRunMutex(const wchar_t* name) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor, nullptr)) {
        attributes.lpSecurityDescriptor = descriptor;
    }
    HANDLE mutex = CreateMutexExW(&attributes, name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    const DWORD error = GetLastError();
    if (descriptor != nullptr) LocalFree(descriptor);
    SetLastError(error);
    return mutex;
}

// %ProgramData%\qx40fwup\running.txt, its folder made when missing; empty when there is none.
std::string RunFactsPath(bool make) {
    wchar_t data[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    const std::wstring folder = std::wstring(data) + L"\\qx40fwup";
    // Every level that is missing, as the history's own folder is made.
    char reason[160];
    if (make) PlatformMakeFolders(Utf8(folder.c_str()).c_str(), reason, sizeof reason);
    return Utf8((folder + L"\\running.txt").c_str());
}

void ReadHolder(RunLockHolder* holder) {
    const std::string path = RunFactsPath(false);
    FILE* file = path.empty() ? nullptr : PlatformOpenFile(path.c_str(), "rb");
    if (file == nullptr) return;
    char text[128];
    const size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[got] = '\0';
    BackendReadRunLockFacts(text, holder);
}

// The facts serve only the line of a run that is refused: without them that line goes without
// its parenthesis, and the lock holds all the same.
void WriteHolder() {
    gRunFacts = RunFactsPath(true);
    if (gRunFacts.empty()) return;
    char text[128];
    BackendWriteRunLockFacts(GetCurrentProcessId(), static_cast<int64_t>(time(nullptr)), text,
                             sizeof text);
    if (!PlatformWriteFileWhole(gRunFacts.c_str(), text, strlen(text), nullptr, 0)) {
        gRunFacts.clear();
    }
}

}  // namespace

int PlatformTakeRunLock(RunLockHolder* holder, char* where, size_t whereSize, char* reason,
                        size_t reasonSize) {
    memset(holder, 0, sizeof *holder);
    HANDLE mutex = nullptr;
    DWORD error = ERROR_SUCCESS;
    for (const wchar_t* name : kRunLockNames) {
        snprintf(where, whereSize, "%s", Utf8(name).c_str());
        mutex = OpenRunMutex(name);
        if (mutex != nullptr) break;
        error = GetLastError();
    }
    if (mutex == nullptr) {
        SaySystemWhy(error, reason, reasonSize);
        return kRunLockUnavailable;
    }
    // A mutex its holder left by crashing comes abandoned: it is this run's now.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        ReadHolder(holder);
        return kRunLockHeldByAnother;
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        SaySystemWhy(GetLastError(), reason, reasonSize);
        CloseHandle(mutex);
        return kRunLockUnavailable;
    }
    gRunLock = mutex;
    WriteHolder();
    return kRunLockTaken;
}

void PlatformReleaseRunLock(void) {
    if (gRunLock == nullptr) return;
    // The facts of a run that has ended must not name it to the next one refused.
    if (!gRunFacts.empty()) DeleteFileW(Wide(gRunFacts.c_str()).c_str());
    gRunFacts.clear();
    ReleaseMutex(gRunLock);
    CloseHandle(gRunLock);
    gRunLock = nullptr;
}

namespace {

int FlushHandle(intptr_t file) {
    return FlushFileBuffers(reinterpret_cast<HANDLE>(file)) ? 1 : 0;
}

}  // namespace

PlatformSeams gPlatformSeams = {FlushHandle};

namespace {

// Why a file or folder cannot be written, in words for the console.
void DescribeWriteError(DWORD error, char* reason, size_t size) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        snprintf(reason, size, "no permission");
    } else if (error == ERROR_PATH_NOT_FOUND) {
        snprintf(reason, size, "its folder is missing");
    } else {
        SystemText(error, reason, size);
    }
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Where the folders that may be made begin: after a drive ("C:\") or a share ("\\server\share\").
size_t FirstFolderAt(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
    size_t at = 2;
    for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
        while (at < path.size() && !IsSeparator(path[at])) ++at;
        if (at < path.size()) ++at;
    }
    return at;
}

}  // namespace

int PlatformAppendFile(const char* path, const char* bytes, size_t size, char* reason,
                       size_t reasonSize) {
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DescribeWriteError(GetLastError(), reason, reasonSize);
        return 0;
    }
    DWORD error = 0;
    for (size_t done = 0; error == 0 && done < size;) {
        const size_t left = size - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD count = 0;
        if (!WriteFile(file, bytes + done, chunk, &count, nullptr) || count == 0) {
            error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
        }
        done += count;
    }
    if (error == 0 && !gPlatformSeams.flushFile(reinterpret_cast<intptr_t>(file))) {
        error = GetLastError();
    }
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error != 0) {
        DescribeWriteError(error, reason, reasonSize);
        return 0;
    }
    return 1;
}

int PlatformMakeFolders(const char* folder, char* reason, size_t reasonSize) {
    const std::wstring path = Wide(folder);
    // Each level from the top, so that a missing one above is made first.
    for (size_t i = FirstFolderAt(path); i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        const std::wstring level = path.substr(0, i);
        if (level.empty() || IsSeparator(level.back())) continue;
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(level.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                DescribeWriteError(GetLastError(), reason, reasonSize);
                return 0;
            }
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            snprintf(reason, reasonSize, "%s is not a folder", Utf8(level.c_str()).c_str());
            return 0;
        }
    }
    return 1;
}

int PlatformStateFolder(char* folder, size_t size, char* reason, size_t reasonSize) {
    PlatformGetEnvironment("ProgramData", folder, size);
    if (folder[0] != '\0') return 1;
    snprintf(reason, reasonSize, "ProgramData is not set");
    return 0;
}

void PlatformComputerName(char* name, size_t size) {
    wchar_t wide[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(wide, &length) || length == 0 || !CopyWhole(Utf8(wide), name, size)) {
        snprintf(name, size, "unknown");
    }
}

uint32_t PlatformProcessId(void) {
    return static_cast<uint32_t>(GetCurrentProcessId());
}

int PlatformLocalDateTime(int64_t seconds, char* text, size_t size) {
    // The system's own time zone rules, not the C library's reading of a TZ variable.
    const uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (seconds < 0 || !FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        if (size > 0) text[0] = '\0';
        return 0;
    }
    snprintf(text, size, "%04u-%02u-%02u %02u:%02u", local.wYear, local.wMonth, local.wDay,
             local.wHour, local.wMinute);
    return 1;
}

int PlatformSystemProfileString(const char* section, const char* key, const char* defaultText,
                                char* buffer, uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    const uint32_t units = (size - 1) / 3 + 1;  // as our reader counts the buffer
    std::wstring wide(units, L'\0');
    const DWORD copied =
        GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(),
                                 Wide(defaultText).c_str(), &wide[0], units, Wide(path).c_str());
    CopyWhole(Utf8(wide.c_str(), static_cast<int>(copied)), buffer, size);
    return static_cast<int>(copied);
}

int PlatformSystemProfileInt(const char* section, const char* key, int32_t defaultValue,
                             const char* path, uint32_t* value) {
    *value = GetPrivateProfileIntW(Wide(section).c_str(), Wide(key).c_str(), defaultValue,
                                   Wide(path).c_str());
    return 1;
}

void BackendCodePageToUtf8(const char* bytes, size_t size, std::string* out) {
    if (size == 0) return;
    // The length is passed: the file's bytes may hold a zero byte.
    const std::wstring wide = Wide(bytes, static_cast<int>(size), CP_ACP);
    if (!wide.empty()) *out += Utf8(wide.data(), static_cast<int>(wide.size()));
}

int PlatformLoadMessage(uint32_t id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    return LoadStringA(GetModuleHandleA(nullptr), id & 0xFFFFu, buffer, size);
}

// The performance counter, not GetTickCount, whose steps are 15.6 ms.
uint32_t PlatformGetTickCount(void) {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0 && !QueryPerformanceFrequency(&frequency)) return GetTickCount();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // In two parts, so that the product cannot overflow however long the system has run.
    const uint64_t whole = static_cast<uint64_t>(counter.QuadPart / frequency.QuadPart);
    const uint64_t part = static_cast<uint64_t>(counter.QuadPart % frequency.QuadPart);
    return static_cast<uint32_t>(whole * 1000u +
                                 part * 1000u / static_cast<uint64_t>(frequency.QuadPart));
}

namespace {

volatile LONG gFineTimer = 0;  // 1 while timeBeginPeriod(1) holds and is not given back

void EndFineTimerAtExit(void) {
    PlatformEndFineTimer();
}

}  // namespace

void PlatformBeginFineTimer(void) {
    static bool registered = false;
    if (InterlockedCompareExchange(&gFineTimer, 0, 0) != 0) return;
    if (timeBeginPeriod(1) != TIMERR_NOERROR) return;
    InterlockedExchange(&gFineTimer, 1);
    if (!registered) registered = atexit(EndFineTimerAtExit) == 0;
}

void PlatformEndFineTimer(void) {
    if (InterlockedExchange(&gFineTimer, 0) != 0) timeEndPeriod(1);
}

void PlatformSleep(uint32_t milliseconds) {
    Sleep(milliseconds);
}

namespace {

volatile LONG gInterrupted = 0;
const char* volatile gInterruptNotice = nullptr;
HANDLE gInterruptEvent = nullptr;      // set at the first interrupt: ends the sleeps at once
HANDLE gNextInterruptEvent = nullptr;  // set at every interrupt; a wait for Enter clears it first
volatile LONG gFirstEvent = -1;        // the event of the first interrupt
HANDLE gFinishedEvent = nullptr;       // set when the process is about to end

HANDLE gHandlerThread = nullptr;  // the thread the last Ctrl-C or Ctrl-Break was handled on

// Keeps the handler's thread at hand, so that the process does not end while that thread is
// still on its way out (Wine kills such a thread, and may leave the loader's lock held).
void NoteHandlerThread() {
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                         SYNCHRONIZE, FALSE, 0)) {
        return;
    }
    HANDLE previous = InterlockedExchangePointer(&gHandlerThread, thread);
    if (previous != nullptr) CloseHandle(previous);
}

static_assert(kConsoleCtrlC == CTRL_C_EVENT && kConsoleCtrlBreak == CTRL_BREAK_EVENT &&
                  kConsoleClose == CTRL_CLOSE_EVENT && kConsoleLogoff == CTRL_LOGOFF_EVENT &&
                  kConsoleShutdown == CTRL_SHUTDOWN_EVENT,
              "the events by Windows' own values");

void HoldUntilFinished() {
    if (gFinishedEvent != nullptr) WaitForSingleObject(gFinishedEvent, INFINITE);
}

void (*gHoldProcess)(void) = HoldUntilFinished;

// Runs on a thread of the system's own, beside the tool's thread.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // The notice goes through the same locked stream as all other output, after whatever was
    // printed before it, and before the run learns of the interrupt, so that what the run says
    // then ("The upgrade was stopped.") follows it.
    const char* notice = gInterruptNotice;
    if (notice != nullptr) {
        fputs(notice, stdout);
        fflush(stdout);
    }
    InterlockedCompareExchange(&gFirstEvent, static_cast<LONG>(event), -1);
    InterlockedExchange(&gInterrupted, 1);
    if (gInterruptEvent != nullptr) SetEvent(gInterruptEvent);
    if (gNextInterruptEvent != nullptr) SetEvent(gNextInterruptEvent);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        NoteHandlerThread();
        return TRUE;
    }
    // The system ends the process as soon as this handler returns, or when its grace time is
    // over: hold it here while the tool's thread finishes what it must.
    gHoldProcess();
    return TRUE;
}

}  // namespace

int PlatformHandleConsoleEvent(unsigned long event) {
    return OnConsoleEvent(static_cast<DWORD>(event)) ? 1 : 0;
}

void PlatformSetConsoleEventHold(void (*hold)(void)) {
    gHoldProcess = hold != nullptr ? hold : HoldUntilFinished;
}

void PlatformWatchInterrupts(void) {
    if (gInterruptEvent == nullptr) gInterruptEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (gFinishedEvent == nullptr) gFinishedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (gNextInterruptEvent == nullptr) {
        gNextInterruptEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int PlatformInterrupted(void) {
    return InterlockedCompareExchange(&gInterrupted, 0, 0) != 0 ? 1 : 0;
}

int PlatformInterruptTyped(void) {
    const LONG first = InterlockedCompareExchange(&gFirstEvent, -1, -1);
    return PlatformInterrupted() && (first == CTRL_C_EVENT || first == CTRL_BREAK_EVENT) ? 1 : 0;
}

void PlatformSetInterruptNotice(const char* notice) {
    gInterruptNotice = notice;
}

void PlatformSleepUnlessInterrupted(uint32_t milliseconds) {
    if (PlatformInterrupted()) return;
    if (gInterruptEvent == nullptr) {
        Sleep(milliseconds);
        return;
    }
    WaitForSingleObject(gInterruptEvent, milliseconds);
}

void PlatformExitInterrupted(void) {
    fflush(stdout);
    // The window outlives the tool: a real upgrade started in it later must not run under the
    // tool's title.
    PlatformRestoreConsoleTitle();
    HANDLE thread = InterlockedExchangePointer(&gHandlerThread, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, 1000);
        CloseHandle(thread);
    }
    PlatformEndFineTimer();
    if (gFinishedEvent != nullptr) SetEvent(gFinishedEvent);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void* PlatformAllocImageBuffer(uint32_t size) {
    if (size == 0) return nullptr;  // a movable block of size zero cannot be locked
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    void* address = GlobalLock(block);
    if (address == nullptr) GlobalFree(block);
    return address;
}

void PlatformFreeImageBuffer(void* buffer) {
    if (buffer == nullptr) return;
    HGLOBAL block = GlobalHandle(buffer);
    GlobalUnlock(block);
    GlobalFree(block);
}

void PlatformMarkImageBufferUse(void*, uint32_t, uint32_t) {}

int BackendWriteConsole(const char* text, size_t length) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode)) return 0;
    const std::wstring wide = Wide(text, static_cast<int>(length));
    if (wide.empty()) return length == 0 ? 1 : 0;
    // The console's own characters: a name outside its code page shows as it is.
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        if (!WriteConsoleW(output, wide.c_str() + done, static_cast<DWORD>(wide.size() - done),
                           &written, nullptr) ||
            written == 0) {
            break;
        }
        done += written;
    }
    return 1;
}

int BackendStdoutIsConsole(void) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 ? 1 : 0;
}

void PlatformGetConsoleFacts(ConsoleFacts* facts) {
    DWORD mode = 0;
    facts->inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 ? 1 : 0;
    facts->outputIsConsole = BackendStdoutIsConsole();
    DWORD processes[2] = {};
    facts->processes = static_cast<int>(GetConsoleProcessList(processes, 2));
}

void PlatformWaitForEnter(uint32_t milliseconds) {
    fflush(stdout);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD start = GetTickCount();
    // Interrupts, once watched, end the wait as their event is set; one that came before is not
    // waited for.
    if (gNextInterruptEvent != nullptr) ResetEvent(gNextInterruptEvent);
    for (;;) {
        const DWORD passed = GetTickCount() - start;
        if (passed >= milliseconds) return;
        const HANDLE waited[2] = {input, gNextInterruptEvent};
        const DWORD count = gNextInterruptEvent != nullptr ? 2 : 1;
        if (WaitForMultipleObjects(count, waited, FALSE, milliseconds - passed) != WAIT_OBJECT_0) {
            return;
        }
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
            return;
        }
    }
}

void PlatformClearConsole(void) {
    // A redirected output is left alone: CLS would write a form feed into it.
    if (!BackendStdoutIsConsole()) return;
    fflush(stdout);
    // The command interpreter of the system folder, never one that COMSPEC or PATH names.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring command = std::wstring(system) + L"\\cmd.exe";
    wchar_t arguments[] = L"cmd.exe /c cls";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(command.c_str(), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

const char* PlatformPrinterLibraryName(void) {
    return "OVQX40upgrade.dll";
}

namespace {

// The reason of a failed load, from the system's error code.
void DescribeLoadError(DWORD error, char* reason, size_t reasonSize) {
    if (error == ERROR_BAD_EXE_FORMAT) {
        snprintf(reason, reasonSize,
                 "error 193: not a library this program can load; this is the %d-bit program, "
                 "and it needs the %d-bit library",
                 static_cast<int>(sizeof(void*) * 8), static_cast<int>(sizeof(void*) * 8));
        return;
    }
    const std::string text = SystemText(error);
    snprintf(reason, reasonSize, "error %lu%s%s", static_cast<unsigned long>(error),
             text.empty() ? "" : ": ", text.c_str());
}

}  // namespace

void PlatformRestrictLibrarySearch(void) {
    // Resolved at run time: systems before Windows 8 without the update lack it.
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC address =
        kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (address != nullptr) {
        SetDefaultDllDirectoriesFn setDefault = nullptr;
        memcpy(&setDefault, &address, sizeof setDefault);
        if (setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    }
    SetDllDirectoryA("");
}

namespace {

// A procedure of kernel32 that not every supported system has, or null.
FARPROC KernelProcedure(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

bool RunsUnderWow64() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    FARPROC address = KernelProcedure("IsWow64Process");
    if (address == nullptr) return false;
    IsWow64ProcessFn isWow64 = nullptr;
    memcpy(&isWow64, &address, sizeof isWow64);
    BOOL wow64 = FALSE;
    return isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// The system folder that a load from this process reaches. A 32-bit program on 64-bit Windows
// is redirected from System32 to SysWOW64, so that is the folder it names, and the one where a
// technician must put the 32-bit library.
UINT SystemLibraryFolder(wchar_t* folder, UINT size) {
    typedef UINT(WINAPI * GetSystemWow64DirectoryFn)(LPWSTR, UINT);
    FARPROC address = RunsUnderWow64() ? KernelProcedure("GetSystemWow64DirectoryW") : nullptr;
    if (address != nullptr) {
        GetSystemWow64DirectoryFn wow64Folder = nullptr;
        memcpy(&wow64Folder, &address, sizeof wow64Folder);
        const UINT length = wow64Folder(folder, size);
        if (length > 0 && length < size) return length;
    }
    return GetSystemDirectoryW(folder, size);
}

// The folder of the module's file (null: the program's) in `folder`, with its separator kept or
// not; empty when the name cannot be had whole or does not fit.
void ModuleFileFolder(HMODULE module, bool keepSeparator, char* folder, size_t size) {
    folder[0] = '\0';
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    wchar_t* slash = length > 0 && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
    if (slash == nullptr) return;
    slash[keepSeparator ? 1 : 0] = L'\0';
    CopyWhole(Utf8(path), folder, size);
}

}  // namespace

int BackendLibraryFolders(LibraryFolder* folders, int capacity) {
    int count = 0;
    if (count < capacity) {
        ModuleFileFolder(nullptr, false, folders[count].path, sizeof folders[count].path);
        folders[count++].unknown = "its folder";
    }
    if (count < capacity) {
        char* system = folders[count].path;
        system[0] = '\0';
        wchar_t wide[MAX_PATH];
        const UINT length = SystemLibraryFolder(wide, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            CopyWhole(Utf8(wide), system, sizeof folders[count].path);
        }
        folders[count++].unknown = "the system folder";
    }
    return count;
}

int BackendLibraryFileExists(const char* path) {
    // The loader takes no longer path.
    const std::wstring wide = Wide(path);
    return wide.size() < MAX_PATH && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES
               ? 1
               : 0;
}

// The library's own dependencies are looked up beside it and in the system folder.
void* BackendLoadLibraryAt(const char* path, char* reason, size_t reasonSize) {
    const std::wstring wide = Wide(path);
    HMODULE module = LoadLibraryExW(
        wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        // Systems without the safe search flags: a full path with the altered search order,
        // from which PlatformRestrictLibrarySearch has taken the working directory.
        module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) DescribeLoadError(GetLastError(), reason, reasonSize);
    return module;
}

void* PlatformFindOperation(void* library, const char* /*name*/, int ordinal) {
    if (library == nullptr) return nullptr;
    // GetProcAddress may answer for an ordinal that the module does not export: its own export
    // directory decides.
    if (!ModuleExportsOrdinal(static_cast<const uint8_t*>(library), kWholeMappedImage,
                              static_cast<uint32_t>(ordinal))) {
        return nullptr;
    }
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
    void* result = nullptr;
    memcpy(&result, &address, sizeof result);
    return result;
}

void PlatformUnloadLibrary(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

void* PlatformFindNamedExport(void* library, const char* name) {
    if (library == nullptr) return nullptr;
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    void* result = nullptr;
    memcpy(&result, &address, sizeof result);
    return result;
}

void PlatformProgramFolder(char* folder, size_t size) {
    if (size > 0) ModuleFileFolder(nullptr, true, folder, size);
}

int PlatformFolderFiles(const char* folder, const char* suffix, std::vector<std::string>* names) {
    const std::wstring wideFolder = Wide(folder);
    if (GetFileAttributesW(wideFolder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return -1;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((wideFolder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    const std::wstring wanted = Upper(Wide(suffix));
    std::vector<std::wstring> matched;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::wstring name = Upper(found.cFileName);
        if (name.size() > wanted.size() &&
            name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0) {
            matched.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(matched.begin(), matched.end(), NameBefore);
    for (const std::wstring& name : matched) names->push_back(Utf8(name.c_str()));
    return static_cast<int>(matched.size());
}

void PlatformModuleFolder(const void* address, char* folder, size_t size) {
    if (size == 0) return;
    folder[0] = '\0';
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return;
    }
    ModuleFileFolder(module, true, folder, size);
}

namespace {

// The title the console had before the tool set its own; empty while the tool has set none.
wchar_t gSavedTitle[1024] = L"";
volatile LONG gTitleSet = 0;

}  // namespace

void PlatformSetConsoleTitle(const char* title) {
    if (InterlockedCompareExchange(&gTitleSet, 0, 0) == 0) {
        if (GetConsoleTitleW(gSavedTitle, 1024) == 0) gSavedTitle[0] = L'\0';
    }
    if (SetConsoleTitleW(Wide(title).c_str())) InterlockedExchange(&gTitleSet, 1);
}

void PlatformRestoreConsoleTitle(void) {
    if (InterlockedExchange(&gTitleSet, 0) != 0) SetConsoleTitleW(gSavedTitle);
}
