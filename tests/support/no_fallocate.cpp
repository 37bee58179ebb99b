// Loaded into a run (LD_PRELOAD) to stand for a file system that cannot
// reserve room: every fallocate fails with EOPNOTSUPP, and each call is
// noted in the file $RASTREL_NO_FALLOCATE_LOG so that a test can tell the
// run asked.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int refuse() {
    if (const char* log = std::getenv("RASTREL_NO_FALLOCATE_LOG")) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, "fallocate\n", 10);
            close(fd);
        }
    }
    errno = EOPNOTSUPP;
    return -1;
}

}  // namespace

extern "C" int fallocate(int, int, off_t, off_t) { return refuse(); }
extern "C" int fallocate64(int, int, off64_t, off64_t) { return refuse(); }
