// Loaded into a run (LD_PRELOAD) to stand for a disk that fails when it is
// asked to keep what was written: fsync and fdatasync of a regular file
// (RASTREL_FAIL_SYNC_OF=file) or of a directory (=dir) fail with the error
// RASTREL_FAIL_SYNC names (EIO, ENOSPC; none: every sync succeeds). Each
// call is noted in the file $RASTREL_SYNC_LOG as "fsync file", "fdatasync
// dir" and so on, so that a test can tell which were asked for, in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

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
    close(fd);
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
