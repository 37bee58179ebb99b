// Loaded into a run (LD_PRELOAD) to fail, or to undermine, the calls of a
// fill through mappings, one at a time:
//
//   RASTREL_MAP_FAULT_CALL=mmap|munmap|madvise|fallocate|ftruncate and
//   RASTREL_MAP_FAULT_NTH=N: the Nth such call fails with the error
//     RASTREL_MAP_FAULT_ERRNO names (ENOMEM, ENOSPC, EIO, EFBIG, EINVAL,
//     EOPNOTSUPP, ENODEV; EIO by default). mmap, munmap and madvise count
//     only the calls on shared mappings of a file.
//   RASTREL_MAP_CUT_AT=N: before the Nth shared mapping of a file is made,
//     the file is cut to RASTREL_MAP_CUT_TO bytes, as another program
//     could cut it.
//   RASTREL_MAP_ROOM=unknown: fstatvfs reports a file system of no size,
//     whose free room is then not checked (the stores find out).
//
// Every call it sees is noted, one word a line, in $RASTREL_MAP_LOG, so
// that a test can tell how many there were.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The shared mappings of a file made so far, to tell their munmap from
// the others; a run holds a few at once.
constexpr int kMappings = 256;
std::atomic<std::uintptr_t> gShared[kMappings];
std::atomic<int> gCount[8];

enum Call { kMmap, kMunmap, kMadvise, kFallocate, kFtruncate, kCut };
const char* const kNames[] = {"mmap", "munmap", "madvise", "fallocate", "ftruncate"};

long number(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::strtol(v, nullptr, 10) : 0;
}

void note(Call call) {
    const char* log = std::getenv("RASTREL_MAP_LOG");
    if (log == nullptr) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[16];
    const std::size_t n = std::strlen(kNames[call]);
    std::memcpy(line, kNames[call], n);
    line[n] = '\n';
    (void)!write(fd, line, n + 1);
    close(fd);
}

int errorNamed() {
    const char* e = std::getenv("RASTREL_MAP_FAULT_ERRNO");
    if (e == nullptr) return EIO;
    const struct { const char* name; int code; } codes[] = {
        {"ENOMEM", ENOMEM}, {"ENOSPC", ENOSPC}, {"EIO", EIO},         {"EFBIG", EFBIG},
        {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP}, {"ENODEV", ENODEV},
    };
    for (const auto& c : codes) {
        if (std::strcmp(c.name, e) == 0) return c.code;
    }
    return EIO;
}

// Counts the call and says whether it is the one to fail.
bool failsNow(Call call) {
    note(call);
    const int nth = gCount[call].fetch_add(1) + 1;
    const char* which = std::getenv("RASTREL_MAP_FAULT_CALL");
    return which != nullptr && std::strcmp(which, kNames[call]) == 0 && nth == number("RASTREL_MAP_FAULT_NTH");
}

bool sharedFile(int flags, int fd) { return (flags & MAP_SHARED) != 0 && fd >= 0; }

bool isShared(void* address) {
    for (auto& slot : gShared) {
        if (slot.load() == std::uintptr_t(address)) return true;
    }
    return false;
}

void keep(void* address) {
    for (auto& slot : gShared) {
        std::uintptr_t none = 0;
        if (slot.compare_exchange_strong(none, std::uintptr_t(address))) return;
    }
}

void forget(void* address) {
    for (auto& slot : gShared) {
        std::uintptr_t held = std::uintptr_t(address);
        if (slot.compare_exchange_strong(held, 0)) return;
    }
}

// The calls this library stands in front of: the next ones in the
// process, not the bare system calls, so that what else watches them (a
// race detector that forgets the shadow of unmapped memory) still does,
// and so that the 64-bit offsets of the 64 forms reach the system whole
// on a 32-bit system.
using MmapFn = void* (*)(void*, std::size_t, int, int, int, off_t);
using Mmap64Fn = void* (*)(void*, std::size_t, int, int, int, off64_t);
using MunmapFn = int (*)(void*, std::size_t);
using MadviseFn = int (*)(void*, std::size_t, int);
using FtruncateFn = int (*)(int, off_t);
using Ftruncate64Fn = int (*)(int, off64_t);
using FallocateFn = int (*)(int, int, off_t, off_t);
using Fallocate64Fn = int (*)(int, int, off64_t, off64_t);

template <typename Fn>
Fn nextCall(std::atomic<Fn>& cached, const char* name) {
    Fn fn = cached.load();
    if (fn == nullptr) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        cached.store(fn);
    }
    return fn;
}
std::atomic<MmapFn> gNextMmap{nullptr};
std::atomic<Mmap64Fn> gNextMmap64{nullptr};
std::atomic<MunmapFn> gNextMunmap{nullptr};
std::atomic<MadviseFn> gNextMadvise{nullptr};
std::atomic<FtruncateFn> gNextFtruncate{nullptr};
std::atomic<Ftruncate64Fn> gNextFtruncate64{nullptr};
std::atomic<FallocateFn> gNextFallocate{nullptr};
std::atomic<Fallocate64Fn> gNextFallocate64{nullptr};

void* mapNext(void* address, std::size_t length, int prot, int flags, int fd, off64_t offset, bool wide) {
    if (wide) {
        if (const Mmap64Fn next = nextCall(gNextMmap64, "mmap64")) return next(address, length, prot, flags, fd, offset);
    } else if (const MmapFn next = nextCall(gNextMmap, "mmap")) {
        return next(address, length, prot, flags, fd, off_t(offset));
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, prot, flags, fd, off_t(offset)));
}

void* mapped(void* address, std::size_t length, int prot, int flags, int fd, off64_t offset, bool wide) {
    if (sharedFile(flags, fd)) {
        const int nth = gCount[kCut].fetch_add(1) + 1;
        if (nth == number("RASTREL_MAP_CUT_AT")) (void)syscall(SYS_ftruncate, fd, off_t(number("RASTREL_MAP_CUT_TO")));
        if (failsNow(kMmap)) {
            errno = errorNamed();
            return MAP_FAILED;
        }
    }
    void* p = mapNext(address, length, prot, flags, fd, offset, wide);
    if (p != MAP_FAILED && sharedFile(flags, fd)) keep(p);
    return p;
}

int cut(int fd, off64_t length, bool wide) {
    if (failsNow(kFtruncate)) {
        errno = errorNamed();
        return -1;
    }
    if (wide) {
        if (const Ftruncate64Fn next = nextCall(gNextFtruncate64, "ftruncate64")) return next(fd, length);
    } else if (const FtruncateFn next = nextCall(gNextFtruncate, "ftruncate")) {
        return next(fd, off_t(length));
    }
    return int(syscall(SYS_ftruncate, fd, off_t(length)));
}

int reserve(int fd, int mode, off64_t offset, off64_t length, bool wide) {
    if (failsNow(kFallocate)) {
        errno = errorNamed();
        return -1;
    }
    if (wide) {
        if (const Fallocate64Fn next = nextCall(gNextFallocate64, "fallocate64")) return next(fd, mode, offset, length);
    } else if (const FallocateFn next = nextCall(gNextFallocate, "fallocate")) {
        return next(fd, mode, off_t(offset), off_t(length));
    }
    return int(syscall(SYS_fallocate, fd, mode, off_t(offset), off_t(length)));
}

template <typename Stat>
int roomOf(int fd, Stat* buf, const char* real) {
    using Fn = int (*)(int, Stat*);
    const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, real));
    const int r = next != nullptr ? next(fd, buf) : -1;
    const char* room = std::getenv("RASTREL_MAP_ROOM");
    if (r == 0 && room != nullptr && std::strcmp(room, "unknown") == 0) buf->f_blocks = 0;
    return r;
}

}  // namespace

extern "C" void* mmap(void* a, std::size_t n, int prot, int flags, int fd, off_t off) {
    return mapped(a, n, prot, flags, fd, off, false);
}
extern "C" void* mmap64(void* a, std::size_t n, int prot, int flags, int fd, off64_t off) {
    return mapped(a, n, prot, flags, fd, off, true);
}
extern "C" int munmap(void* a, std::size_t n) {
    if (isShared(a)) {
        if (failsNow(kMunmap)) {
            errno = errorNamed();
            return -1;
        }
        forget(a);
    }
    if (const MunmapFn next = nextCall(gNextMunmap, "munmap")) return next(a, n);
    return int(syscall(SYS_munmap, a, n));
}
extern "C" int madvise(void* a, std::size_t n, int advice) {
    if (isShared(a) && failsNow(kMadvise)) {
        errno = errorNamed();
        return -1;
    }
    if (const MadviseFn next = nextCall(gNextMadvise, "madvise")) return next(a, n, advice);
    return int(syscall(SYS_madvise, a, n, advice));
}
extern "C" int ftruncate(int fd, off_t n) { return cut(fd, n, false); }
extern "C" int ftruncate64(int fd, off64_t n) { return cut(fd, n, true); }
extern "C" int fallocate(int fd, int mode, off_t off, off_t n) { return reserve(fd, mode, off, n, false); }
extern "C" int fallocate64(int fd, int mode, off64_t off, off64_t n) { return reserve(fd, mode, off, n, true); }
extern "C" int fstatvfs(int fd, struct statvfs* buf) { return roomOf(fd, buf, "fstatvfs"); }
extern "C" int fstatvfs64(int fd, struct statvfs64* buf) { return roomOf(fd, buf, "fstatvfs64"); }
