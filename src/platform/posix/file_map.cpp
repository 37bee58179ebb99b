// Mappings of a file on POSIX: mmap and munmap, ftruncate, and SIGBUS,
// which a store into a mapped page that the file cannot hold raises, taken
// on the thread that stored and made a write error there.
#include "platform/file_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/posix/file_map.h"
#include "platform/posix/fs_extras.h"
#include "platform/system_error.h"

namespace {

// The store that runs on this thread: the pages of its window, and where
// the first page the file could not hold begins, once one faulted. Read by
// the handler on the thread the fault stopped.
struct StoreGuard {
    unsigned char* begin;
    unsigned char* end;  // the end of the window's last page
    unsigned char* volatile lostFrom;
};
thread_local std::atomic<StoreGuard*> tStore{nullptr};

// The page size, taken before any store (sysconf is not a handler's call).
std::atomic<std::uintptr_t> gPageBytes{4096};

// A SIGBUS of a store into its window: the window's pages from the one
// that faulted on are replaced by private memory, which takes the rest of
// the store and goes nowhere, and the store reports the fault once it
// returns. No jump out of the handler: the copy runs to its end, whichever
// code does it (the C library's, a sanitizer's). Any other SIGBUS is the
// system's, as if there were no handler: restored to the default, the
// faulting instruction runs again and the process dies of it; a SIGBUS
// another process or thread sent (no instruction to run again) is raised
// anew, and the process dies of that.
extern "C" void onStoreFault(int, siginfo_t* info, void*) {
    const bool sent = info->si_code <= 0;
    StoreGuard* guard = sent ? nullptr : tStore.load(std::memory_order_relaxed);
    if (guard != nullptr) {
        // The copy touches its own buffer and the window, and only a page of
        // the window can fault so: where the system does not say which (an
        // emulator may not), the whole window is lost.
        auto* at = static_cast<unsigned char*>(info->si_addr);
        if (at < guard->begin || at >= guard->end) at = guard->begin;
        const std::uintptr_t page = gPageBytes.load(std::memory_order_relaxed);
        auto* from = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
        void* p = mmap(from, std::size_t(guard->end - from), PROT_READ | PROT_WRITE,
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            guard->lostFrom = from;
            return;
        }
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(SIGBUS, &dfl, nullptr);
    if (sent) (void)raise(SIGBUS);
}

Status takeStoreFaults() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) gPageBytes.store(std::uintptr_t(page), std::memory_order_relaxed);
    struct sigaction act {};
    act.sa_sigaction = onStoreFault;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_SIGINFO;
    return sigaction(SIGBUS, &act, nullptr) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}

}  // namespace

bool fillsThroughMappings() { return fillsThroughMappingsHere(); }

bool keptInMemoryOnly(NativeFile file) { return holdsFilesInMemory(file); }

Status checkRoomAndExtend(int fd, std::uint64_t bytes) {
    struct statvfs fs {};
    if (fstatvfs(fd, &fs) != 0) return lastSystemFault(StatusKind::kWriteError);
    // A file system that gives no size (f_blocks 0: an unlimited tmpfs, some
    // network ones) says nothing of its room: the stores find out.
    const std::uint64_t unit = fs.f_frsize != 0 ? std::uint64_t(fs.f_frsize) : std::uint64_t(fs.f_bsize);
    if (fs.f_blocks != 0 && std::uint64_t(fs.f_bavail) < (bytes + unit - 1) / unit) {
        return systemFault(StatusKind::kWriteError, ENOSPC);
    }
    return ftruncate(fd, off_t(bytes)) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}

Status sizeForFill(NativeFile fd, std::uint64_t bytes) {
    if (const Status taken = takeStoreFaults(); !taken.ok()) return taken;
    return makeRoomForFill(fd, bytes);
}

Status sizeOfFile(NativeFile fd, std::uint64_t& bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return lastSystemFault(StatusKind::kWriteError);
    bytes = std::uint64_t(st.st_size);
    return okStatus();
}

Status MappedWindow::map(NativeFile fd, std::uint64_t offset, std::size_t bytes) {
    if (const Status unmapped = unmap(); !unmapped.ok()) return unmapped;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    if (p == MAP_FAILED) return lastSystemFault(StatusKind::kWriteError);
    base_ = static_cast<unsigned char*>(p);
    bytes_ = bytes;
    lostFrom_ = bytes;
    hintHugePages(p, bytes);
    return okStatus();
}

Status MappedWindow::store(std::size_t at, const void* bytes, std::size_t n) {
    // Past a page that faulted, the window is no longer the file's.
    if (at + n > lostFrom_) return fail(StatusKind::kWriteError);
    const std::uintptr_t page = gPageBytes.load(std::memory_order_relaxed);
    StoreGuard guard{base_, base_ + (bytes_ + page - 1) / page * page, nullptr};
    tStore.store(&guard, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(base_ + at, bytes, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tStore.store(nullptr, std::memory_order_relaxed);
    unsigned char* const lost = guard.lostFrom;
    if (lost == nullptr) return okStatus();
    lostFrom_ = std::size_t(lost - base_);
    return fail(StatusKind::kWriteError);
}

Status MappedWindow::unmap() {
    if (base_ == nullptr) return okStatus();
    unsigned char* const base = base_;
    base_ = nullptr;
    return munmap(base, bytes_) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}
