// Loaded into a run (LD_PRELOAD) to stand for another program that changes
// the destination between the run's look at it and its open: the first
// time the run opens the name $RASTREL_SWAP_NAME for writing, that name is
// removed and the file, FIFO, directory or link at $RASTREL_SWAP_WITH is
// renamed to it, then the open goes on. With RASTREL_SWAP_ON=stat the swap
// comes instead before the first fstatat of the name (the destination
// found after the echo chose its stream); with RASTREL_SWAP_ON=reopen
// before the first open for reading of a name that begins with
// ".rastrel-" (a temporary file opened again), whatever
// $RASTREL_SWAP_NAME says. "swapped" is written to $RASTREL_SWAP_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool gSwapped = false;

bool swapOn(const char* when) {
    const char* on = std::getenv("RASTREL_SWAP_ON");
    return on != nullptr && std::strcmp(on, when) == 0;
}

// Whether this call is the one the swap comes before.
bool isTheMoment(const char* path, bool opening, int flags) {
    if (swapOn("reopen")) {
        return opening && (flags & O_ACCMODE) == O_RDONLY && std::strncmp(path, ".rastrel-", 9) == 0;
    }
    const char* name = std::getenv("RASTREL_SWAP_NAME");
    if (name == nullptr || std::strcmp(path, name) != 0 || opening == swapOn("stat")) return false;
    return !opening || (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

void swapBefore(int dir, const char* path, bool opening, int flags) {
    const char* with = std::getenv("RASTREL_SWAP_WITH");
    if (gSwapped || with == nullptr || !isTheMoment(path, opening, flags)) return;
    gSwapped = true;
    (void)unlinkat(dir, path, 0);
    (void)renameat(AT_FDCWD, with, dir, path);
    if (const char* log = std::getenv("RASTREL_SWAP_LOG")) {
        using Open = int (*)(const char*, int, ...);
        const int fd = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"))(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            (void)!write(fd, "swapped\n", 8);
            close(fd);
        }
    }
}

int openAt(const char* symbol, int dir, const char* path, int flags, mode_t mode) {
    swapBefore(dir, path, true, flags);
    using OpenAt = int (*)(int, const char*, int, ...);
    return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol))(dir, path, flags, mode);
}

// The mode is passed only with O_CREAT or O_TMPFILE, whose bits include
// O_DIRECTORY's: an open of a directory alone passes none.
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

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags) {
    swapBefore(dir, path, false, 0);
    using StatAt = int (*)(int, const char*, struct stat*, int);
    return reinterpret_cast<StatAt>(dlsym(RTLD_NEXT, "fstatat"))(dir, path, st, flags);
}

extern "C" int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
    swapBefore(dir, path, false, 0);
    using StatAt = int (*)(int, const char*, struct stat64*, int);
    return reinterpret_cast<StatAt>(dlsym(RTLD_NEXT, "fstatat64"))(dir, path, st, flags);
}
