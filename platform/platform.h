// The operating-system services the tool needs. The policy shared by every system is written
// once (platform_shared.cpp); one backend per system supplies the rest (platform_posix.cpp,
// platform_win32.cpp, through platform_backend.h). Nothing outside platform/ talks to the
// system.
#ifndef QX40_PLATFORM_PLATFORM_H
#define QX40_PLATFORM_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// Text inside the tool is UTF-8; only the platform layer converts it to and from what the system
// takes. Paths and text buffers hold 260 characters, the terminator included, counted in UTF-16
// units as Windows' own limit counts them, so their UTF-8 buffers take three bytes a unit.
enum {
    kPathUnits = 260,
    kPathBufferSize = 3 * (kPathUnits - 1) + 1,
};

// --- Text ------------------------------------------------------------------------------------

// Writes `first`, `second` and `third` one after the other into `out` of `size` bytes,
// terminated. Answers 1 when the whole text fits; 0 otherwise, with `out` as it was, since a
// path cut short would name another file. `out` may be `first` itself.
int PlatformJoinText(char* out, size_t size, const char* first, const char* second,
                     const char* third);

template <size_t N>
inline int PlatformJoinText(char (&out)[N], const char* first, const char* second,
                            const char* third) {
    return PlatformJoinText(out, N, first, second, third);
}

// The UTF-16 units of a UTF-8 text, as Windows counts a path's length: one for each character,
// two for one beyond the Basic Multilingual Plane, one for each byte that is no UTF-8.
size_t PlatformTextUnits(const char* text);

// PlatformJoinText for a path: answers 0, with `out` as it was, also when the joined path is
// longer than 259 UTF-16 units.
int PlatformJoinPath(char (&out)[kPathBufferSize], const char* first, const char* second,
                     const char* third);

// --- Start-up --------------------------------------------------------------------------------

// Replaces the arguments that main received with the command line as the system holds it, in
// UTF-8: on Windows from the wide command line, so that a name outside the code page arrives
// whole; elsewhere they stay as they are. The new arguments live as long as the process.
void PlatformTakeArguments(int* argc, char*** argv);

// The environment variable `name` as UTF-8; empty when it is not set.
void PlatformGetEnvironment(const char* name, char* value, size_t size);

// --- Platform family -------------------------------------------------------------------------

// The version query behind the NT-family test: answers what GetVersionExA answers (1 on
// success) and sets *platformId to the platform identifier. Systems without platform families
// report the NT identifier (2), so that the settings file is looked up in the working directory.
int PlatformGetVersion(uint32_t* platformId);

// --- Files and folders -----------------------------------------------------------------------

// Writes the working directory, terminated, into `buffer` of `size` bytes. Answers 1 on
// success, 0 when the system cannot report it or it does not fit.
int PlatformGetCurrentDirectory(char* buffer, uint32_t size);

// The separator that joins the working directory and the settings name.
char PlatformPathSeparator(void);

// 1 when a settings name is a full path that stands on its own and is not to be joined to the
// working directory: on Windows a name with a drive letter ("C:\fw\upgrade.ini") or a UNC
// prefix ("\\server\share\..."), as Windows hands over a file dropped on the program.
// Joined to the working directory such a name could never exist. Elsewhere never.
int PlatformSettingsNameStandsAlone(const char* settingsName);

// Opens the file at `path` (UTF-8) as fopen does, with `mode` such as "rb".
FILE* PlatformOpenFile(const char* path, const char* mode);

// The byte length of an open file when it is a regular file, -1 otherwise (a directory, a
// device, a pipe) or when the length cannot be determined.
int64_t PlatformOpenFileLength(FILE* file);

// 1 when `path` names something that exists but is not a regular file (opening such a thing,
// a pipe say, may block or read endlessly), 0 otherwise.
int PlatformIsSpecialFile(const char* path);

// Why the file at `path` cannot be read as an image, in words for the console: "not found", "a
// folder", "not a regular file", "2 GiB or more", "no permission", or the system's own reason.
void PlatformDescribeUnreadable(const char* path, char* reason, size_t size);

// `path` as a full path, as the system resolves it from the working directory, for the console;
// `path` itself when that cannot be told.
void PlatformFullPath(const char* path, char* out, size_t size);

// On Windows, whose command interpreter hands a program its wildcards as typed: the files (not
// folders) of its folder that `pattern` names with `*` (any characters) and `?` (one) in its last
// part, without regard to letter case, appended to `paths` in name order, each as the pattern's
// folder as typed joined with its name. Answers how many: 0 for a pattern without a wildcard in
// its last part or one that matches no file, and on other systems, where the shell has already
// expanded them.
int PlatformMatchFiles(const char* pattern, std::vector<std::string>* paths);

// What tells one file from every other, whatever spelling of its path names it: on Windows its
// volume's serial number and its index on that volume, elsewhere its device and inode.
typedef struct FileIdentity {
    uint64_t volume;
    uint64_t file;
} FileIdentity;

// Answers 1 with the identity of the file at `path` (a link followed); 0 when the system cannot
// tell it.
int PlatformFileIdentity(const char* path, FileIdentity* identity);

// Makes `path` hold exactly `size` bytes of `bytes`, never anything torn: they are written to a
// temporary file in the same folder, flushed to the disk, and the temporary file then replaces
// `path` in one step. Answers 1 on success; 0 otherwise, with `path` as it was, no temporary
// file left and, when `reason` is not null, why in the system's words (beginning in lower case,
// without a final period) in `reason` of `reasonSize` bytes.
int PlatformWriteFileWhole(const char* path, const char* bytes, size_t size, char* reason,
                           size_t reasonSize);

// The pieces of a file written whole, one at a time, so that no more than a piece need be held:
// each call answers 1 with the next piece in *bytes and *size, 0 after the last, and -1 when the
// pieces cannot be had. The file is replaced only after the source's last call, so that a source
// may close there a file it reads from, `path` itself included.
typedef int (*FilePieceSource)(void* context, const char** bytes, size_t* size);

// PlatformWriteFileWhole of the pieces `next` gives, in order. A source that answers -1 fails the
// write as a failed write does, `path` as it was, but `reason` is left for its caller to fill.
int PlatformWriteFilePieces(const char* path, FilePieceSource next, void* context, char* reason,
                            size_t reasonSize);

// --- One run per computer --------------------------------------------------------------------

// Who holds the run lock, as the holder wrote it down when it took the lock.
typedef struct RunLockHolder {
    int known;         // 0: what the holder wrote cannot be read
    uint32_t process;  // its process id
    int64_t started;   // when it took the lock, in seconds since 1970 (UTC)
} RunLockHolder;

enum RunLockResult {
    kRunLockTaken,          // held by this process until PlatformReleaseRunLock or its end
    kRunLockHeldByAnother,  // another process holds it: the holder's facts are in *holder
    kRunLockUnavailable,    // it cannot be made at all: `where` names it, `reason` says why
};

// Takes the computer's one lock of the printers, without waiting: on Windows the named mutex
// Global\qx40fwup (Local\qx40fwup where that is refused), whose holder writes its process id
// and start time into %ProgramData%\qx40fwup\running.txt; elsewhere an advisory lock (flock) on
// $XDG_RUNTIME_DIR/qx40fwup.lock, or /tmp/qx40fwup-UID.lock when that variable is unset or
// empty, the same facts written into the locked file. The system lets go of it however the
// process ends, a crash included. Answers a RunLockResult; `where` (the lock's name) and
// `reason` (the system's words, in lower case as the other reasons begin) are filled for
// kRunLockUnavailable.
int PlatformTakeRunLock(RunLockHolder* holder, char* where, size_t whereSize, char* reason,
                        size_t reasonSize);

// Lets go of the lock, the holder's facts wiped first; nothing when this process holds none.
void PlatformReleaseRunLock(void);

// Appends `size` bytes to the file at `path`, made when missing, and flushes them to the disk
// before it answers, so that a power cut a moment later leaves them in the file. Answers 1; 0 when
// they cannot be written, with the reason in `reason` (words for the console: "no permission",
// "its folder is missing", or the system's own).
int PlatformAppendFile(const char* path, const char* bytes, size_t size, char* reason,
                       size_t reasonSize);

// Makes the folder `folder` and every folder above it that is missing. Answers 1 when the folder
// is there; 0 otherwise, with the reason as above.
int PlatformMakeFolders(const char* folder, char* reason, size_t reasonSize);

// The folder where the tool keeps what outlives a run, for every user of the computer alike:
// on Windows %ProgramData%, elsewhere $XDG_STATE_HOME (a full path), or ~/.local/state when it is
// unset or empty; both as the environment gives them. Answers 0, with why in `reason`, when the
// environment names none.
int PlatformStateFolder(char* folder, size_t size, char* reason, size_t reasonSize);

// --- The computer ----------------------------------------------------------------------------

// The computer's own name, or "unknown" when the system cannot tell it.
void PlatformComputerName(char* name, size_t size);

// The process's id, as the system numbers it.
uint32_t PlatformProcessId(void);

// `seconds` since 1970-01-01 UTC as the computer's local date and time, "2026-12-18 14:02";
// answers 0, with `text` empty, when the system cannot tell it.
int PlatformLocalDateTime(int64_t seconds, char* text, size_t size);

// --- Settings files --------------------------------------------------------------------------

// As GetPrivateProfileString: the key's text (or `defaultText`) in UTF-8 into `buffer` of
// `size` bytes, cut between characters to (size - 1) / 3 UTF-16 units and terminated, so that
// a buffer of kPathBufferSize bytes takes 259 units; answers the number of units copied. The
// file is read by our own reader on every system, in whatever encoding it was saved
// (profile_reader.h).
uint32_t PlatformGetProfileString(const char* section, const char* key, const char* defaultText,
                                  char* buffer, uint32_t size, const char* path);

// As GetPrivateProfileInt: the key's value as an unsigned 32-bit number, or `defaultValue`.
uint32_t PlatformGetProfileInt(const char* section, const char* key, int32_t defaultValue,
                               const char* path);

// The system's own profile call on a settings file, for the tests that compare our reader with
// it: Windows' GetPrivateProfileStringW, in UTF-8 as above. Elsewhere there is none: answers
// -1 and leaves `buffer` empty.
int PlatformSystemProfileString(const char* section, const char* key, const char* defaultText,
                                char* buffer, uint32_t size, const char* path);

// The same for GetPrivateProfileIntW: answers 1 with the value in *value, or 0 where there is no
// such call.
int PlatformSystemProfileInt(const char* section, const char* key, int32_t defaultValue,
                             const char* path, uint32_t* value);

// --- Message table ---------------------------------------------------------------------------

// LoadStringA on the program's string table: copies the text of `id` (low 16 bits count) into
// `buffer` of `size` bytes, cut and terminated; answers the number of characters copied, 0 when
// the id has no text (the buffer then holds an empty string).
int PlatformLoadMessage(uint32_t id, char* buffer, int size);

// --- Time ------------------------------------------------------------------------------------

// Milliseconds since an arbitrary start, unsigned 32-bit, wrapping at 2^32.
uint32_t PlatformGetTickCount(void);

// Blocks the calling thread for `milliseconds`.
void PlatformSleep(uint32_t milliseconds);

// For the length of a run the system's timer keeps to a millisecond, so that the countdowns, the
// pauses and the polls end within a millisecond or two of their time (Windows' default is 15.6
// ms). The resolution is given back by PlatformEndFineTimer, by PlatformExitInterrupted and at
// the process's exit, whichever comes first; either call again does nothing. Nothing elsewhere.
void PlatformBeginFineTimer(void);
void PlatformEndFineTimer(void);

// The clock the waits use, and the interrupt flag the run looks at between its steps; tests
// hand in their own. `interrupted` may be null: nothing ever interrupts that run.
typedef struct PlatformClock {
    uint32_t (*getTickCount)(void);
    void (*sleep)(uint32_t milliseconds);
    int (*interrupted)(void);
} PlatformClock;

// The system's clock: PlatformGetTickCount, PlatformSleepUnlessInterrupted after standard
// output has been flushed, and PlatformInterrupted.
PlatformClock PlatformSystemClock(void);

// 1 once the run that goes by `clock` has been interrupted; a clock without an interrupt flag
// never is.
inline int RunInterrupted(const PlatformClock* clock) {
    return clock->interrupted != nullptr && clock->interrupted() ? 1 : 0;
}

// --- Interrupts ------------------------------------------------------------------------------

// From here on an interrupt no longer ends the process: Ctrl-C, Ctrl-Break, SIGINT, SIGTERM and
// SIGHUP, and on Windows the closing of the console window, a log-off and a shut-down, only set
// the flag that PlatformInterrupted answers and write the current notice (below) to standard
// output at once. Where the system ends the process itself after a grace time (the Windows
// close, log-off and shut-down events) the process is held until PlatformExitInterrupted, for
// as long as the system grants.
void PlatformWatchInterrupts(void);

// 1 once an interrupt has come, 0 before.
int PlatformInterrupted(void);

// 1 when the first interrupt was typed in the window (Ctrl-C or Ctrl-Break; SIGINT elsewhere);
// 0 before any, and when it was the window's closing, a log-off, a shut-down or a signal that a
// program or the system sent (SIGTERM, SIGHUP): the window is then going away.
int PlatformInterruptTyped(void);

// The text written at each interrupt from now on: a static text, or null for none.
void PlatformSetInterruptNotice(const char* notice);

// Sleeps `milliseconds`, but comes back within about 50 ms of an interrupt.
void PlatformSleepUnlessInterrupted(uint32_t milliseconds);

// Ends the process as an interrupted program ends: by the signal that came, with its default
// action (a shell sees 128 + the signal's number), or on Windows with STATUS_CONTROL_C_EXIT.
// Standard output is flushed first. Called only when PlatformInterrupted answers 1.
void PlatformExitInterrupted(void);

// --- Image buffers ---------------------------------------------------------------------------

// A zero-filled block of `size` bytes that stays put until it is released, or null when the
// memory cannot be had; a request of 0 bytes also yields null.
void* PlatformAllocImageBuffer(uint32_t size);

// Releases a block from PlatformAllocImageBuffer; null is ignored.
void PlatformFreeImageBuffer(void* buffer);

// Tells the memory checker, where there is one (the asan preset), that only the first `used`
// of the block's `capacity` bytes may be touched until the next call; elsewhere nothing.
void PlatformMarkImageBufferUse(void* buffer, uint32_t used, uint32_t capacity);

// --- Console ---------------------------------------------------------------------------------

// Clears the console once at start-up. Writes nothing when standard output is not a console.
void PlatformClearConsole(void);

// Sets the console window's title for as long as the tool runs; the title it had is put back by
// PlatformRestoreConsoleTitle and on every way out of the process that the tool takes, an
// interrupt's included. Nothing where there is no console title.
void PlatformSetConsoleTitle(const char* title);
void PlatformRestoreConsoleTitle(void);

// Sets standard output up once, before anything is printed: a terminal or a console shows every
// text at once, texts ending in "\r" included; a file or a pipe gets the same bytes through a
// buffer (see PlatformPrint).
void PlatformPrepareConsole(void);

// What the console is at start-up: how many processes share it (1: this one alone, as when the
// program was started from a desktop by a double-click; 0 when there is no console), and
// whether standard input and standard output are that console.
typedef struct ConsoleFacts {
    int processes;
    int inputIsConsole;
    int outputIsConsole;
} ConsoleFacts;

void PlatformGetConsoleFacts(ConsoleFacts* facts);

// Waits until Enter is pressed on the console, `milliseconds` have passed or, once interrupts
// are watched, an interrupt comes; one that came before the wait began does not end it.
void PlatformWaitForEnter(uint32_t milliseconds);

// From now on every line that PlatformPrint writes begins with `prefix` (a static text, or one
// that lives until the next call), but for an empty line, and a text that ends in "\r" (a line
// rewritten in place) is left out: lines of several printers side by side each name their
// printer, and none is written over. Null puts plain output back.
void PlatformSetLinePrefix(const char* prefix);

// Formatted output on standard output, the tool's one channel. Into a file or a pipe the text is
// buffered and goes out at every line end, at least every 100 ms while texts that end in "\r"
// go on, before every sleep of the system clock and at exit; an interrupt notice never overtakes
// what was printed before it.
void PlatformPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// --- Shared libraries ------------------------------------------------------------------------

// The file name of the printer library on this system.
const char* PlatformPrinterLibraryName(void);

// Keeps the working directory out of every later library load of the process, the loads that
// the printer library makes of its own companions included. Called once, before anything is
// loaded; nothing to do where the loader never looks there.
void PlatformRestrictLibrarySearch(void);

enum { kLibraryPathSize = 4096 };  // a library's full path, terminator included

// Loads the printer library `fileName` by its full path: from the program's own folder, or else
// from the system's library folders (the backend names them); never by a bare name, never from
// the working directory. Answers the library, with the full path it was loaded from in `path`;
// null when it cannot be loaded, with the reason in `reason` (a text of at most `reasonSize`
// bytes, terminated, without a final period).
void* PlatformLoadLibrary(const char* fileName, char (&path)[kLibraryPathSize], char* reason,
                          size_t reasonSize);

// The address of one operation of a loaded library: by `name` where the system binds by name,
// by `ordinal` where it binds by export ordinal. Null when the library lacks it.
void* PlatformFindOperation(void* library, const char* name, int ordinal);

// Unloads a library from PlatformLoadLibrary; null is ignored.
void PlatformUnloadLibrary(void* library);

// The address of an export of a loaded library by its name alone, or null. It asks the loader,
// never the library: the tool calls what it finds only in a library of its own.
void* PlatformFindNamedExport(void* library, const char* name);

// The folder, with its final separator, of the module (program or library) that holds the code
// at `address`; empty when the system cannot tell.
void PlatformModuleFolder(const void* address, char* folder, size_t size);

// --- Signatures ------------------------------------------------------------------------------

// What PlatformCheckP256Signature found.
enum PlatformSignatureCheck {
    kKeyNotP256,            // the text is not a PEM public key of ECDSA on P-256
    kKeyUsable,             // it is, and no signature was given
    kSignatureVerified,     // the key verifies the signature of the message
    kSignatureNotVerified,  // it does not
};

// Reads `pem` (`pemSize` bytes, as `openssl pkey -pubout` writes a public key) by the system's
// own crypto and, when `signature` is not null, verifies that signature (r then s, 32
// big-endian bytes each) of the SHA-256 of `message`'s `messageSize` bytes with it. Answers a
// PlatformSignatureCheck.
int PlatformCheckP256Signature(const char* pem, size_t pemSize, const uint8_t* message,
                               size_t messageSize, const uint8_t* signature);

// The folder of the running program, with its final separator; empty when the system cannot
// tell it.
void PlatformProgramFolder(char* folder, size_t size);

// The names (not paths) of the regular files in `folder` whose names end in `suffix` (without
// regard to letter case on Windows), appended to `names` in name order. Answers how many; -1
// when there is nothing at `folder` at all. Something there that cannot be listed (a file, a
// folder without permission) has no names: 0.
int PlatformFolderFiles(const char* folder, const char* suffix, std::vector<std::string>* names);

#endif
