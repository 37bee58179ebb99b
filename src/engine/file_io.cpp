/*
 * Repeats pread or write until all n bytes have moved, so callers get one yes or no; after a
 * failure, part of the bytes may already have moved.
 */
#include "engine/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace {

// No single call moves more than this, the most Linux moves at once anyway.
constexpr std::size_t kMaxCall = std::size_t(1) << 30;

}  // namespace

bool readAt(int fd, std::uint64_t offset, void* into, std::size_t n) {
    auto* p = static_cast<unsigned char*>(into);
    while (n != 0) {
        // pread leaves the descriptor's file position alone, so concurrent calls can share fd.
        const ssize_t got = pread(fd, p, n < kMaxCall ? n : kMaxCall, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes came.
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

bool writeAll(int fd, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n != 0) {
        const ssize_t put = write(fd, p, n < kMaxCall ? n : kMaxCall);
        if (put < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (put <= 0) return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}
