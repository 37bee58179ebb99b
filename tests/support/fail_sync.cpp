// Loaded into a run (LD_PRELOAD) to stand for a disk that fails when it is
// asked to keep what was written: fsync and fdatasync of a regular file
// (RASTREL_FAIL_SYNC_OF=file) or of a directory (=dir) fail with the error
// RASTREL_FAIL_SYNC names (EIO, ENOSPC; none: every sync succeeds). Each
// call is noted in the file $RASTREL_SYNC_LOG as "fsync file", "fdatasync
// dir" and so on, so that a test can tell which were asked for, in order.
//
// The same disk may fail to clean up after such a fault: with
// RASTREL_NO_UNNAMED=1 no file without a name can be made (an open with
// O_TMPFILE fails with EOPNOTSUPP, as on a file system that has none);
// RASTREL_FAIL_UNLINK_OF=PREFIX fails with EIO every unlinkat of a name
// that begins with PREFIX; RASTREL_FAIL_CLOSE_OF=written fails with EIO
// the close of a regular file open for writing (the descriptor closed all
// the same, as Linux does).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int realClose(int fd) {
    using Close = int (*)(int);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    return next(fd);
}

void note(const char* call, const char* kind) {
    const char* log = std::getenv("RASTREL_SYNC_LOG");
    if (log == nullptr) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[64];
    const std::size_t a = std::strlen(call);
    const std::size_t b = std::strlen(kind);
    std::memcpy(line, call, a);
    line[a] = ' ';
    std::memcpy(line + a + 1, kind, b);
    line[a + 1 + b] = '\n';
    (void)!write(fd, line, a + b + 2);
    realClose(fd);
}

int failedOrNot(const char* call, int fd) {
    struct stat st {};
    const char* kind = fstat(fd, &st) != 0 ? "bad" : S_ISDIR(st.st_mode) ? "dir" : S_ISREG(st.st_mode) ? "file" : "other";
    note(call, kind);
    const char* of = std::getenv("RASTREL_FAIL_SYNC_OF");
    const char* error = std::getenv("RASTREL_FAIL_SYNC");
    if (of == nullptr || error == nullptr || std::strcmp(of, kind) != 0) return 0;
    if (std::strcmp(error, "EIO") == 0) errno = EIO;
    else if (std::strcmp(error, "ENOSPC") == 0) errno = ENOSPC;
    else return 0;
    return -1;
}

}  // namespace

// Nothing is synced for real: a test needs only the answer.
extern "C" int fsync(int fd) { return failedOrNot("fsync", fd); }
extern "C" int fdatasync(int fd) { return failedOrNot("fdatasync", fd); }

namespace {

bool isSet(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

int openAt(const char* symbol, int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && isSet("RASTREL_NO_UNNAMED", "1")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using OpenAt = int (*)(int, const char*, int, ...);
    return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol))(dir, path, flags, mode);
}

mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt("openat", dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt("openat64", dir, path, flags, mode);
}

extern "C" int unlinkat(int dir, const char* path, int flags) {
    const char* prefix = std::getenv("RASTREL_FAIL_UNLINK_OF");
    if (prefix != nullptr && *prefix != '\0' && std::strncmp(path, prefix, std::strlen(prefix)) == 0) {
        errno = EIO;
        return -1;
    }
    using UnlinkAt = int (*)(int, const char*, int);
    return reinterpret_cast<UnlinkAt>(dlsym(RTLD_NEXT, "unlinkat"))(dir, path, flags);
}

extern "C" int close(int fd) {
    struct stat st {};
    const int mode = fcntl(fd, F_GETFL);
    const bool written = mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int closed = realClose(fd);
    if (closed != 0 || !written || !isSet("RASTREL_FAIL_CLOSE_OF", "written")) return closed;
    errno = EIO;
    return -1;
}
