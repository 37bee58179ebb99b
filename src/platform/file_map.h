// Filling an open regular file through mappings of it, window by window:
// the file is given its size and its room first, then each thread maps a
// window, stores its bytes there and unmaps it, so that every core writes
// into the file's pages at once without a write call (and without the
// file's lock that each write call takes). A store that the file cannot
// take raises no signal that ends the process: it is a write error of the
// thread that stored (MappedWindow::store).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"
#include "platform/file_io.h"

// Windows start at multiples of this many bytes of the file: a multiple of
// every page size, and the size of a huge page, so that a window can be
// mapped in huge pages where the file system keeps them.
constexpr std::uint64_t kMapWindowAlign = std::uint64_t(2) << 20;

// Whether a run on this system fills a regular file through mappings
// (Linux). Elsewhere it writes in file order, as it does a pipe; the
// calls below work on every POSIX system all the same.
bool fillsThroughMappings();

// Whether the open file lies on a file system that keeps its files in
// memory alone (Linux's tmpfs); false where the system cannot tell.
bool keptInMemoryOnly(NativeFile file);

// Makes an open regular file, empty so far, `bytes` long for a fill
// through mappings, with room for all of it: reserved where the file
// system does so without a pass over the pages (Linux: fallocate, as on
// ext4, XFS and Btrfs; not on tmpfs, where it would clear every page),
// else the file system's free room checked and the file extended. A
// file-size limit shorter than `bytes` fails here. Also makes this process
// ready to take a fault of a store (MappedWindow::store). Gives ok, or
// kWriteError with the system's code, the file then of some size between
// 0 and `bytes`.
Status sizeForFill(NativeFile file, std::uint64_t bytes);

// The size of an open file now. Gives ok or kWriteError.
Status sizeOfFile(NativeFile file, std::uint64_t& bytes);

// A window of an open file mapped for reading and writing, shared with
// the file; unmapped when it goes. A window is one thread's at a time.
class MappedWindow {
public:
    MappedWindow() = default;
    ~MappedWindow() { (void)unmap(); }
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;

    // Maps `bytes` bytes (at least 1) of the file from `offset`, a multiple
    // of kMapWindowAlign, with the hint for huge pages where the system has
    // one; bytes past the file's end may be mapped, but not stored into.
    // Unmaps what was mapped before. Gives ok or kWriteError with the
    // system's code.
    Status map(NativeFile file, std::uint64_t offset, std::size_t bytes);

    // Copies n bytes into the window, `at` bytes from its start. A store
    // the file cannot take (its file system out of room, the file cut
    // shorter by another process) is caught on this thread, whichever it
    // is: it gives kWriteError (no system's code: no call failed), and so
    // does every later store into the window from that page on; the bytes
    // of the file are then some of the new and some of the old. Gives ok
    // otherwise.
    Status store(std::size_t at, const void* bytes, std::size_t n);

    // Unmaps the window, if one is mapped. Gives ok, or kWriteError with
    // the system's code (the window is forgotten either way).
    Status unmap();

    bool mapped() const { return base_ != nullptr; }

private:
    unsigned char* base_ = nullptr;
    std::size_t bytes_ = 0;
    // The window's bytes from here on are no longer the file's: a store
    // into them faulted.
    std::size_t lostFrom_ = 0;
};
