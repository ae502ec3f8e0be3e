// The POSIX backend of the platform layer.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/message_table.h"
#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/platform_seams.h"
#include "platform/utf8.h"

int PlatformGetVersion(uint32_t* platformId) {
    *platformId = 2;  // no older families here: answer as the NT family
    return 1;
}

int PlatformGetCurrentDirectory(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    if (getcwd(buffer, size) == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

char PlatformPathSeparator(void) {
    return '/';
}

int PlatformSettingsNameStandsAlone(const char*) {
    return 0;
}

int64_t PlatformOpenFileLength(FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

int PlatformIsSpecialFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode) ? 1 : 0;
}

int PlatformMatchFiles(const char*, std::vector<std::string>*) {
    return 0;  // the shell has expanded every wildcard that names a file
}

int PlatformFileIdentity(const char* path, FileIdentity* identity) {
    struct stat info;
    if (stat(path, &info) != 0) return 0;
    identity->volume = static_cast<uint64_t>(info.st_dev);
    identity->file = static_cast<uint64_t>(info.st_ino);
    return 1;
}

void BackendExamineFile(const char* path, FileFacts* facts) {
    struct stat info;
    if (stat(path, &info) != 0) {
        facts->denied = errno == EACCES || errno == EPERM;
        facts->found = errno != ENOENT && errno != ENOTDIR;
        snprintf(facts->reason, sizeof facts->reason, "%s", strerror(errno));
        return;
    }
    facts->found = 1;
    facts->folder = S_ISDIR(info.st_mode);
    facts->regular = S_ISREG(info.st_mode);
    facts->size = static_cast<int64_t>(info.st_size);
    if (!facts->regular) return;  // a pipe or device is never opened: it may block
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        facts->denied = errno == EACCES || errno == EPERM;
        snprintf(facts->reason, sizeof facts->reason, "%s", strerror(errno));
        return;
    }
    facts->opens = 1;
    fclose(file);
}

void PlatformFullPath(const char* path, char* out, size_t size) {
    char directory[PATH_MAX];
    if (path[0] == '/' || getcwd(directory, sizeof directory) == nullptr ||
        snprintf(out, size, "%s/%s", directory, path) >= static_cast<int>(size)) {
        snprintf(out, size, "%s", path);
    }
}

namespace {
int InterruptsKnown();
}  // namespace

void PlatformGetConsoleFacts(ConsoleFacts* facts) {
    facts->inputIsConsole = isatty(STDIN_FILENO) ? 1 : 0;
    facts->outputIsConsole = isatty(STDOUT_FILENO) ? 1 : 0;
    // A program that leads its terminal's session was started in a terminal of its own, with no
    // shell before it.
    if (!facts->inputIsConsole) {
        facts->processes = 0;
    } else {
        facts->processes = getsid(0) == getpid() ? 1 : 2;
    }
}

void PlatformWaitForEnter(uint32_t milliseconds) {
    fflush(stdout);
    const uint32_t start = PlatformGetTickCount();
    const int interruptsBefore = InterruptsKnown();
    // Short slices, as the sleeps take them: an interrupt is known only once its notice is out.
    const uint32_t kSlice = 50;
    for (;;) {
        const uint32_t passed = PlatformGetTickCount() - start;
        if (passed >= milliseconds || InterruptsKnown() != interruptsBefore) return;
        const uint32_t left = milliseconds - passed;
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(left < kSlice ? left : kSlice));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return;
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0 || c == '\n' || c == '\r') return;
    }
}

namespace {

// Makes the folder's new entry for `path` last: without it, a power cut may lose the rename.
void SyncFolderOf(const char* path) {
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        strcpy(folder, ".");
    } else if (static_cast<size_t>(slash - path) < sizeof folder) {
        const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
        memcpy(folder, path, length);
        folder[length] = '\0';
    } else {
        return;
    }
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

namespace {

// Writes every piece of `next` to `file`; answers 1, 0 on a failed write with errno set, or -1
// when the source failed.
int WritePieces(FILE* file, FilePieceSource next, void* context) {
    for (;;) {
        const char* bytes = nullptr;
        size_t size = 0;
        const int got = next(context, &bytes, &size);
        if (got <= 0) return got == 0 ? 1 : -1;
        if (size > 0 && fwrite(bytes, 1, size, file) != size) return 0;
    }
}

}  // namespace

int PlatformWriteFilePieces(const char* path, FilePieceSource next, void* context, char* reason,
                            size_t reasonSize) {
    char temporary[PATH_MAX];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", path) >=
        static_cast<int>(sizeof temporary)) {
        BackendSayWhy(strerror(ENAMETOOLONG), reason, reasonSize);
        return 0;
    }
    FILE* file = fopen(temporary, "wb");
    if (file == nullptr) {
        BackendSayWhy(strerror(errno), reason, reasonSize);
        return 0;
    }
    errno = 0;
    const int pieces = WritePieces(file, next, context);
    bool written = pieces == 1 && fflush(file) == 0 && fsync(fileno(file)) == 0;
    int error = errno;
    if (fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary, path) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary);
        if (pieces >= 0) BackendSayWhy(strerror(error != 0 ? error : EIO), reason, reasonSize);
        return 0;
    }
    SyncFolderOf(path);
    return 1;
}

namespace {

int gRunLock = -1;  // the locked file while this process holds the run lock

// The lock's file: in the user's own runtime folder, or in /tmp under a name of the user's own.
void RunLockPath(char* path, size_t size) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        snprintf(path, size, "%s/qx40fwup.lock", runtime);
    } else {
        snprintf(path, size, "/tmp/qx40fwup-%lu.lock", static_cast<unsigned long>(getuid()));
    }
}

// What the holder of the lock on `descriptor` wrote down of itself.
void ReadHolder(int descriptor, RunLockHolder* holder) {
    char text[128];
    const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
    if (got <= 0) return;
    text[got] = '\0';
    BackendReadRunLockFacts(text, holder);
}

void WriteHolder(int descriptor) {
    char text[128];
    BackendWriteRunLockFacts(static_cast<uint32_t>(getpid()), static_cast<int64_t>(time(nullptr)),
                             text, sizeof text);
    const size_t length = strlen(text);
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, text, length, 0) < 0) {
        // The facts serve only the line of a run that is refused: without them that line goes
        // without its parenthesis, and the lock holds all the same.
    }
}

}  // namespace

int PlatformTakeRunLock(RunLockHolder* holder, char* where, size_t whereSize, char* reason,
                        size_t reasonSize) {
    memset(holder, 0, sizeof *holder);
    char path[PATH_MAX];
    RunLockPath(path, sizeof path);
    snprintf(where, whereSize, "%s", path);
    // Never through a link, and only a file of this user's own: a name in /tmp may have been
    // laid there by anyone.
    const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        BackendSayWhy(strerror(errno), reason, reasonSize);
        return kRunLockUnavailable;
    }
    struct stat info;
    const char* refused = nullptr;
    if (gPlatformSeams.fileStatus(descriptor, &info) != 0) {
        refused = strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refused = "not a regular file";
    } else if (info.st_uid != geteuid()) {
        refused = "it belongs to another user";
    } else if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ReadHolder(descriptor, holder);
            close(descriptor);
            return kRunLockHeldByAnother;
        }
        refused = strerror(errno);
    }
    if (refused != nullptr) {
        BackendSayWhy(refused, reason, reasonSize);
        close(descriptor);
        return kRunLockUnavailable;
    }
    WriteHolder(descriptor);
    gRunLock = descriptor;
    return kRunLockTaken;
}

void PlatformReleaseRunLock(void) {
    if (gRunLock < 0) return;
    // The facts of a run that has ended must not name it to the next one refused.
    if (ftruncate(gRunLock, 0) != 0) {
        // The lock goes all the same; the next holder writes its own facts.
    }
    close(gRunLock);
    gRunLock = -1;
}

namespace {

int FlushDescriptor(intptr_t file) {
    return fsync(static_cast<int>(file)) == 0 ? 1 : 0;
}

int FileStatus(int descriptor, struct stat* info) {
    return fstat(descriptor, info);
}

}  // namespace

PlatformSeams gPlatformSeams = {FlushDescriptor, FileStatus};

namespace {

// Why a file or folder cannot be written, in words for the console.
void DescribeWriteError(int error, char* reason, size_t size) {
    if (error == EACCES || error == EPERM || error == EROFS) {
        snprintf(reason, size, "no permission");
    } else if (error == ENOENT) {
        snprintf(reason, size, "its folder is missing");
    } else {
        snprintf(reason, size, "%s", strerror(error));
    }
}

}  // namespace

int PlatformAppendFile(const char* path, const char* bytes, size_t size, char* reason,
                       size_t reasonSize) {
    struct stat before;
    const bool made = stat(path, &before) != 0;
    const int descriptor = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        DescribeWriteError(errno, reason, reasonSize);
        return 0;
    }
    int error = 0;
    for (size_t done = 0; done < size && error == 0;) {
        const ssize_t written = write(descriptor, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(written);
    }
    if (error == 0 && !gPlatformSeams.flushFile(descriptor)) error = errno;
    if (close(descriptor) != 0 && error == 0) error = errno;
    if (error != 0) {
        DescribeWriteError(error, reason, reasonSize);
        return 0;
    }
    // A file made here lasts only once its folder's entry does.
    if (made) SyncFolderOf(path);
    return 1;
}

int PlatformMakeFolders(const char* folder, char* reason, size_t reasonSize) {
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) {
        snprintf(reason, reasonSize, "its name is too long");
        return 0;
    }
    // Each level from the top, so that a missing one above is made first.
    for (size_t i = 1;; ++i) {
        const char c = path[i];
        if (c != '/' && c != '\0') continue;
        path[i] = '\0';
        struct stat info;
        if (stat(path, &info) != 0) {
            if (mkdir(path, 0755) != 0 && errno != EEXIST) {
                DescribeWriteError(errno, reason, reasonSize);
                return 0;
            }
        } else if (!S_ISDIR(info.st_mode)) {
            snprintf(reason, reasonSize, "%s is not a folder", path);
            return 0;
        }
        path[i] = c;
        if (c == '\0') return 1;
    }
}

int PlatformStateFolder(char* folder, size_t size, char* reason, size_t reasonSize) {
    // A relative XDG_STATE_HOME is no folder to trust, as the base-directory rules have it.
    const char* state = getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return snprintf(folder, size, "%s", state) < static_cast<int>(size) ? 1 : 0;
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        snprintf(reason, reasonSize, "neither XDG_STATE_HOME nor HOME is set");
        return 0;
    }
    const char* separator = home[strlen(home) - 1] == '/' ? "" : "/";
    if (snprintf(folder, size, "%s%s.local/state", home, separator) >= static_cast<int>(size)) {
        snprintf(reason, reasonSize, "its name is too long");
        return 0;
    }
    return 1;
}

void PlatformComputerName(char* name, size_t size) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        snprintf(name, size, "unknown");
        return;
    }
    snprintf(name, size, "%s", host);
}

uint32_t PlatformProcessId(void) {
    return static_cast<uint32_t>(getpid());
}

int PlatformLocalDateTime(int64_t seconds, char* text, size_t size) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm local;
    if (localtime_r(&moment, &local) == nullptr ||
        strftime(text, size, "%Y-%m-%d %H:%M", &local) == 0) {
        if (size > 0) text[0] = '\0';
        return 0;
    }
    return 1;
}

int PlatformSystemProfileString(const char*, const char*, const char*, char* buffer, uint32_t size,
                                const char*) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return -1;
}

int PlatformSystemProfileInt(const char*, const char*, int32_t, const char*, uint32_t*) {
    return 0;
}

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves out stand for the C1 controls of
// the same value, as Windows' own conversion gives them.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void BackendCodePageToUtf8(const char* bytes, size_t size, std::string* out) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        Utf8Append(c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c, out);
    }
}

FILE* PlatformOpenFile(const char* path, const char* mode) {
    return fopen(path, mode);
}

void PlatformTakeArguments(int*, char***) {
    // The arguments are the bytes the system handed over, as every other name here.
}

void PlatformGetEnvironment(const char* name, char* value, size_t size) {
    const char* text = getenv(name);
    snprintf(value, size, "%s", text != nullptr ? text : "");
}

int PlatformLoadMessage(uint32_t id, char* buffer, int size) {
    return MessageTableLookup(id, buffer, size);
}

uint32_t PlatformGetTickCount(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void PlatformBeginFineTimer(void) {}

void PlatformEndFineTimer(void) {}

void PlatformSleep(uint32_t milliseconds) {
    struct timespec left;
    left.tv_sec = milliseconds / 1000u;
    left.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    while (nanosleep(&left, &left) != 0) {
    }
}

namespace {

const int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first signal that came; 0 before. Written only by the handler.
volatile sig_atomic_t gInterruptSignal = 0;
volatile sig_atomic_t gInterruptCount = 0;  // every signal that came, the first included
std::atomic<const char*> gInterruptNotice{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads it");

// The notices are written by a thread of their own, through the same locked stream as all other
// output, so that a notice lands after whatever was printed before it, even when that still
// waits in the buffer. The handler hands each notice over through a pipe.
int gNoticePipe[2] = {-1, -1};
bool gNoticeThread = false;
std::atomic<int> gNoticesShown{0};

void WriteAll(const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0) break;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Only what is safe in a signal handler: a flag, strlen and write.
extern "C" void OnInterruptSignal(int signalNumber) {
    const int savedErrno = errno;
    if (gInterruptSignal == 0) gInterruptSignal = signalNumber;
    gInterruptCount = gInterruptCount + 1;
    const char* notice = gInterruptNotice.load();
    if (!gNoticeThread) {
        if (notice != nullptr) WriteAll(notice);
    } else if (write(gNoticePipe[1], &notice, sizeof notice) != sizeof notice) {
        // A full pipe holds notices enough; this one is dropped.
    }
    errno = savedErrno;
}

void* ShowNotices(void*) {
    for (;;) {
        const char* notice = nullptr;
        const ssize_t got = read(gNoticePipe[0], &notice, sizeof notice);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof notice)) return nullptr;
        if (notice != nullptr) {
            fputs(notice, stdout);
            fflush(stdout);
        }
        gNoticesShown.fetch_add(1);
    }
}

// Starts the notice thread with the watched signals blocked in it, so that they always reach
// the tool's own thread and end its sleeps there.
bool StartNoticeThread() {
    if (pipe(gNoticePipe) != 0) return false;
    fcntl(gNoticePipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(gNoticePipe[1], F_SETFD, FD_CLOEXEC);
    sigset_t watched;
    sigset_t previous;
    sigemptyset(&watched);
    for (int signalNumber : kWatchedSignals) sigaddset(&watched, signalNumber);
    pthread_sigmask(SIG_BLOCK, &watched, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, ShowNotices, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        close(gNoticePipe[0]);
        close(gNoticePipe[1]);
        return false;
    }
    pthread_detach(thread);
    return true;
}

// The interrupts the tool's thread may know of by now: with the notice thread, those whose
// notice is out.
int InterruptsKnown() {
    return gNoticeThread ? gNoticesShown.load() : static_cast<int>(gInterruptCount);
}

}  // namespace

void PlatformWatchInterrupts(void) {
    if (!gNoticeThread) gNoticeThread = StartNoticeThread();
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kWatchedSignals) sigaddset(&action.sa_mask, signalNumber);
    // Reads and writes carry on across a signal; only the sleeps below come back early.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kWatchedSignals) sigaction(signalNumber, &action, nullptr);
}

// The run learns of an interrupt once its notice is out, so that what it says after the
// interrupt ("The upgrade was stopped.") always follows the notice.
int PlatformInterrupted(void) {
    if (gInterruptSignal == 0) return 0;
    return !gNoticeThread || gNoticesShown.load() > 0 ? 1 : 0;
}

int PlatformInterruptTyped(void) {
    return PlatformInterrupted() && gInterruptSignal == SIGINT ? 1 : 0;
}

void PlatformSetInterruptNotice(const char* notice) {
    gInterruptNotice.store(notice);
}

void PlatformSleepUnlessInterrupted(uint32_t milliseconds) {
    // Short slices: a signal that lands just before a slice begins delays the return by one
    // slice at most; one that lands during it ends the slice at once (EINTR).
    const uint32_t kSlice = 50;
    while (milliseconds > 0 && !PlatformInterrupted()) {
        const uint32_t step = milliseconds < kSlice ? milliseconds : kSlice;
        struct timespec left;
        left.tv_sec = 0;
        left.tv_nsec = static_cast<long>(step) * 1000000L;
        while (nanosleep(&left, &left) != 0 && errno == EINTR && !PlatformInterrupted()) {
        }
        milliseconds -= step;
    }
}

void PlatformExitInterrupted(void) {
    fflush(stdout);
    const int signalNumber = gInterruptSignal != 0 ? static_cast<int>(gInterruptSignal) : SIGINT;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);  // only if the default action did not end the process
}

namespace {

// Each block starts with its mapping's length, in a header of its own.
const size_t kBlockHeader = 64;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

#include <sanitizer/asan_interface.h>

// Under AddressSanitizer the blocks come from its heap, so that a stray access is caught.
void* PlatformAllocImageBuffer(uint32_t size) {
    return size == 0 ? nullptr : calloc(size, 1);
}
void PlatformFreeImageBuffer(void* buffer) {
    free(buffer);
}
void PlatformMarkImageBufferUse(void* buffer, uint32_t used, uint32_t capacity) {
    if (buffer == nullptr || used > capacity) return;
    ASAN_UNPOISON_MEMORY_REGION(buffer, used);
    ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(buffer) + used, capacity - used);
}

#else

void PlatformMarkImageBufferUse(void*, uint32_t, uint32_t) {}

void* PlatformAllocImageBuffer(uint32_t size) {
    if (size == 0) return nullptr;
    // A private anonymous mapping comes zero-filled from the system, nothing to clear; taking
    // all its pages at once costs less than a fault for each page as the image is read in.
    const size_t length = kBlockHeader + size;
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    memcpy(block, &length, sizeof length);
    return static_cast<uint8_t*>(block) + kBlockHeader;
}

void PlatformFreeImageBuffer(void* buffer) {
    if (buffer == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(buffer) - kBlockHeader;
    size_t length = 0;
    memcpy(&length, block, sizeof length);
    munmap(block, length);
}

#endif

int BackendWriteConsole(const char*, size_t) {
    return 0;  // a terminal takes UTF-8 as it stands
}

int BackendStdoutIsConsole(void) {
    return isatty(STDOUT_FILENO) ? 1 : 0;
}

void PlatformClearConsole(void) {
    // Only a terminal is cleared; a file or pipe that takes the output gets nothing.
    if (isatty(STDOUT_FILENO)) {
        fputs("\033[H\033[2J\033[3J", stdout);
        fflush(stdout);
    }
}

const char* PlatformPrinterLibraryName(void) {
    return "libOVQX40upgrade.so";
}

void PlatformRestrictLibrarySearch(void) {
    // The library is only ever loaded by a full path (platform_shared.cpp); its own dependencies
    // follow the system loader's rules, which never include the working directory unless a
    // search path of the caller's names it.
}

namespace {

// Where the printer library may come from, after the program's own folder: fixed, full paths.
// Neither LD_LIBRARY_PATH nor the loader's cache is consulted, so neither an empty element of a
// search path nor anything else can name the working directory.
const char* const kSystemLibraryFolders[] = {"/usr/local/lib/", "/usr/lib/"};

// The folder of the running program, with a trailing '/', or empty when it cannot be found.
bool GetProgramFolder(char* folder, size_t size) {
    folder[0] = '\0';
    const ssize_t length = readlink("/proc/self/exe", folder, size - 1);
    if (length <= 0 || static_cast<size_t>(length) >= size - 1) {
        folder[0] = '\0';
        return false;
    }
    folder[length] = '\0';
    char* slash = strrchr(folder, '/');
    if (slash == nullptr) {
        folder[0] = '\0';
        return false;
    }
    slash[1] = '\0';
    return true;
}

}  // namespace

int BackendLibraryFolders(LibraryFolder* folders, int capacity) {
    int count = 0;
    if (count < capacity) {
        GetProgramFolder(folders[count].path, sizeof folders[count].path);
        folders[count++].unknown = "its folder";
    }
    for (const char* systemFolder : kSystemLibraryFolders) {
        if (count >= capacity) break;
        snprintf(folders[count].path, sizeof folders[count].path, "%s", systemFolder);
        folders[count++].unknown = systemFolder;
    }
    return count;
}

int BackendLibraryFileExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? 1 : 0;
}

void* BackendLoadLibraryAt(const char* path, char* reason, size_t reasonSize) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        snprintf(reason, reasonSize, "%s", error != nullptr ? error : path);
    }
    return library;
}

void* PlatformFindOperation(void* library, const char* name, int /*ordinal*/) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

void PlatformUnloadLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

void* PlatformFindNamedExport(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

void PlatformProgramFolder(char* folder, size_t size) {
    if (size > 0) GetProgramFolder(folder, size);
}

int PlatformFolderFiles(const char* folder, const char* suffix, std::vector<std::string>* names) {
    struct stat info;
    if (lstat(folder, &info) != 0 && errno == ENOENT) return -1;
    DIR* listing = opendir(folder);
    if (listing == nullptr) return 0;
    const size_t suffixLength = strlen(suffix);
    std::vector<std::string> found;
    for (struct dirent* entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
        const size_t length = strlen(entry->d_name);
        if (length <= suffixLength || strcmp(entry->d_name + length - suffixLength, suffix) != 0) {
            continue;
        }
        const std::string path = std::string(folder) + "/" + entry->d_name;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(entry->d_name);
    }
    closedir(listing);
    std::sort(found.begin(), found.end());
    names->insert(names->end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

void PlatformModuleFolder(const void* address, char* folder, size_t size) {
    if (size == 0) return;
    folder[0] = '\0';
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return;
    char resolved[PATH_MAX];
    const char* path = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    const char* slash = strrchr(path, '/');
    if (slash == nullptr || static_cast<size_t>(slash - path) + 2 > size) return;
    memcpy(folder, path, static_cast<size_t>(slash - path) + 1);
    folder[slash - path + 1] = '\0';
}

void PlatformSetConsoleTitle(const char*) {
    // A terminal's title is the terminal's own: left alone.
}

void PlatformRestoreConsoleTitle(void) {}
