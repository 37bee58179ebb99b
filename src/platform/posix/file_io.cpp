/*
 * Reads, writes and identifies files through raw descriptors, turning system failures into a
 * Status. The transfer loops cap a call at kMaxCall, repeat it after EINTR, and step past a short
 * transfer until nothing is left; readSome stops after one successful read. readAt and writeAt
 * carry their own offset and leave the descriptor's position alone, while the sequential calls
 * move it.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_id.h"
#include "platform/system_error.h"

namespace {

// No single call moves more than this, the most Linux moves at once anyway.
constexpr std::size_t kMaxCall = std::size_t(1) << 30;

}  // namespace

Status closeFile(NativeFile file) { return ::close(file) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError); }

Status openForReading(const char* path, UniqueFile& file, FileInfo& info) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The status is made before reset, because closing a descriptor held from earlier could
        // change errno. On either failure info stays untouched.
        const Status failed = lastSystemFault(StatusKind::kOpenError, path);
        file.reset();
        return failed;
    }
    file.reset(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const Status failed = lastSystemFault(StatusKind::kStatError, path);
        file.reset();
        return failed;
    }
    info.id = idOf(st);
    info.size = std::int64_t(st.st_size);
    info.regular = S_ISREG(st.st_mode);
    return okStatus();
}

Status readAt(NativeFile fd, std::uint64_t offset, void* into, std::size_t n) {
    auto* p = static_cast<unsigned char*>(into);
    while (n != 0) {
        const ssize_t got = pread(fd, p, n < kMaxCall ? n : kMaxCall, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastSystemFault(StatusKind::kReadError);
        if (got == 0) return fail(StatusKind::kReadError);  // the file ends first
        p += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return okStatus();
}

// got may be less than n, and 0 for a nonzero n means the end of the file; it is set only on
// success.
Status readSome(NativeFile fd, void* into, std::size_t n, std::size_t& got) {
    for (;;) {
        const ssize_t r = read(fd, into, n < kMaxCall ? n : kMaxCall);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return lastSystemFault(StatusKind::kReadError);
        got = std::size_t(r);
        return okStatus();
    }
}

Status writeAll(NativeFile fd, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n != 0) {
        const ssize_t put = write(fd, p, n < kMaxCall ? n : kMaxCall);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return lastSystemFault(StatusKind::kWriteError);
        // A zero return leaves no errno to report, so the status is made without a system code;
        // trying again could loop forever.
        if (put == 0) return fail(StatusKind::kWriteError);
        p += put;
        n -= std::size_t(put);
    }
    return okStatus();
}

Status writeAt(NativeFile fd, std::uint64_t offset, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n != 0) {
        const ssize_t put = pwrite(fd, p, n < kMaxCall ? n : kMaxCall, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return lastSystemFault(StatusKind::kWriteError);
        if (put == 0) return fail(StatusKind::kWriteError);
        p += put;
        n -= std::size_t(put);
        offset += std::uint64_t(put);
    }
    return okStatus();
}

// Both pieces go out in one writev where possible; an empty piece or a sum above kMaxCall takes
// two writeAll calls in the same order.
Status writeBoth(NativeFile fd, const void* a, std::size_t na, const void* b, std::size_t nb) {
    if (na == 0 || nb == 0 || na + nb > kMaxCall) {
        if (const Status first = writeAll(fd, a, na); !first.ok()) return first;
        return writeAll(fd, b, nb);
    }
    iovec io[2] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}};
    int first = 0;
    while (first < 2) {
        const ssize_t put = writev(fd, io + first, 2 - first);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return lastSystemFault(StatusKind::kWriteError);
        if (put == 0) return fail(StatusKind::kWriteError);
        // A short write: what is left of the two pieces goes in the next call.
        std::size_t done = std::size_t(put);
        while (first < 2 && done >= io[first].iov_len) done -= io[first++].iov_len;
        // With na 10, nb 20 and put 15, the loop above uses up the first piece and leaves done at
        // 5, so the second resumes 5 bytes in with 15 to go.
        if (first < 2) {
            io[first].iov_base = static_cast<unsigned char*>(io[first].iov_base) + done;
            io[first].iov_len -= done;
        }
    }
    return okStatus();
}

Status standardOutputId(FileId& id) {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0) return lastSystemFault(StatusKind::kStatError);
    id = idOf(st);
    return okStatus();
}

Status fileIdOfPath(const char* path, FileId& id) {
    struct stat st {};
    if (stat(path, &st) != 0) return lastSystemFault(StatusKind::kStatError, path);
    id = idOf(st);
    return okStatus();
}

// Compares identities rather than names, so an id that fileIdOfPath took through a symbolic link
// matches too; if /dev/null cannot be looked up, the answer is false.
bool isNullDevice(const FileId& id) {
    FileId null;
    return fileIdOfPath("/dev/null", null).ok() && null == id;
}
