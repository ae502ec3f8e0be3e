// What each system's backend (platform_posix.cpp, platform_win32.cpp) supplies to the policy
// that platform_shared.cpp holds once for every system. Only the platform layer includes it.
#ifndef QX40_PLATFORM_PLATFORM_BACKEND_H
#define QX40_PLATFORM_PLATFORM_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum { kMaxLibraryFolders = 4 };

// A folder the printer library may be loaded from. An empty `path` is a folder the system could
// not tell; `unknown` then names it in the reason of a failed load ("its folder").
typedef struct LibraryFolder {
    char path[kLibraryPathSize];
    const char* unknown;
} LibraryFolder;

// The folders the printer library may come from, in the order they are tried: the program's own
// folder first, then the system's fixed library folders; never the working directory, never a
// folder that the environment names. Answers how many were written (at most `capacity`).
int BackendLibraryFolders(LibraryFolder* folders, int capacity);

// 1 when `path` names a file that a load by full path should be tried on.
int BackendLibraryFileExists(const char* path);

// Loads the library at the full path `path`. Null when it cannot be loaded, with the system's
// reason in `reason` (at most `reasonSize` bytes, terminated, without a final period).
void* BackendLoadLibraryAt(const char* path, char* reason, size_t reasonSize);

// 1 when standard output is a terminal or a console, 0 for a file or a pipe.
int BackendStdoutIsConsole(void);

// Writes the UTF-8 `text` of `length` bytes to the console in the console's own characters,
// where the system needs that to show names outside its code page; answers 0 where the bytes
// go through standard output as they are.
int BackendWriteConsole(const char* text, size_t length);

// What the system tells of a file that is to be read.
typedef struct FileFacts {
    int found;   // something is there
    int denied;  // the system refuses access to it
    int folder;
    int regular;       // a regular file
    int64_t size;      // its length, for a regular file
    int opens;         // it can be opened for reading
    char reason[128];  // the system's own words when none of the above tells why, or empty
} FileFacts;

void BackendExamineFile(const char* path, FileFacts* facts);

// Copies the system's `words` into `reason` of `size` bytes (nothing when `reason` is null), its
// first letter in lower case, as the tool's other reasons begin.
void BackendSayWhy(const char* words, char* reason, size_t size);

// What the run lock's holder writes down of itself: its process id and, in seconds since 1970,
// when it took the lock, as the text `BackendReadRunLockFacts` reads back.
void BackendWriteRunLockFacts(uint32_t process, int64_t started, char* text, size_t size);

// Answers 1 with `holder` filled when `text` holds the facts written as above; 0 otherwise.
int BackendReadRunLockFacts(const char* text, RunLockHolder* holder);

// Appends the `size` bytes at `bytes`, text in the system's code page, to `out` as UTF-8. Systems
// without code pages read them as Windows-1252.
void BackendCodePageToUtf8(const char* bytes, size_t size, std::string* out);

#endif
