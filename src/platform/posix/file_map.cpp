// Mappings of a file on POSIX: mmap and munmap, ftruncate, and SIGBUS,
// which a store into a mapped page that the file cannot hold raises, taken
// on the thread that stored and made a write error there.
#include "platform/file_map.h"

#include <setjmp.h>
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

// Where a store that faulted goes back to on this thread, or none outside
// a store. Read by the handler on the thread the fault stopped.
thread_local std::atomic<sigjmp_buf*> tStoreRecovery{nullptr};

// A SIGBUS of a store goes back into the store, which reports it. Any
// other is the system's, as if there were no handler: restored to the
// default, the faulting instruction runs again and the process dies of it.
extern "C" void onStoreFault(int) {
    sigjmp_buf* recovery = tStoreRecovery.load(std::memory_order_relaxed);
    if (recovery != nullptr) siglongjmp(*recovery, 1);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(SIGBUS, &dfl, nullptr);
}

// The handler of SIGBUS. SA_NODEFER: the handler leaves by a jump that
// restores no signal mask, so SIGBUS must not be blocked while it runs
// (a second fault on a thread that blocks it would end the process).
Status takeStoreFaults() {
    struct sigaction act {};
    act.sa_handler = onStoreFault;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_NODEFER;
    return sigaction(SIGBUS, &act, nullptr) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}

}  // namespace

bool fillsThroughMappings() { return fillsThroughMappingsHere(); }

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
    hintHugePages(p, bytes);
    return okStatus();
}

Status MappedWindow::store(std::size_t at, const void* bytes, std::size_t n) {
    sigjmp_buf recovery;
    if (sigsetjmp(recovery, 0) != 0) {
        tStoreRecovery.store(nullptr, std::memory_order_relaxed);
        return fail(StatusKind::kWriteError);
    }
    tStoreRecovery.store(&recovery, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(base_ + at, bytes, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tStoreRecovery.store(nullptr, std::memory_order_relaxed);
    return okStatus();
}

Status MappedWindow::unmap() {
    if (base_ == nullptr) return okStatus();
    unsigned char* const base = base_;
    base_ = nullptr;
    return munmap(base, bytes_) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}
