#include "engine/result_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/file_io.h"

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkDepth = 40;

// The copy into a mount point goes through a buffer of this size.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int cannotCreate(const char* dist) {
    std::fprintf(stderr, "File '%s' cannot create.\n", dist);
    return -1;
}

int writeError(const char* dist) {
    std::fprintf(stderr, "'%s' write error.\n", dist);
    return -1;
}

// Finds what dist names. An existing file is found by the kernel itself,
// which also understands links such as /dev/stdout; a name that leads
// nowhere is followed link by link, since a dangling link names the file
// to create. Gives false when the links loop or cannot be read.
bool resolveTarget(const char* dist, std::string& path, bool& exists, struct stat& st) {
    if (stat(dist, &st) == 0) {
        exists = true;
        path = dist;
        if (S_ISREG(st.st_mode)) {
            // The temporary file must go beside the file itself, not beside a link to it.
            if (char* real = realpath(dist, nullptr)) {
                path = real;
                std::free(real);
            }
        }
        return true;
    }
    exists = false;
    path = dist;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        struct stat lst {};
        if (lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;  // the create reports it
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0 || std::size_t(n) >= sizeof link) return false;
        const std::string next(link, std::size_t(n));
        path = (next.empty() || next[0] == '/') ? next : directoryOf(path) + "/" + next;
    }
    return false;
}

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file the temporary file replaces keeps its owner, group and
// permission bits where the process may set them; a new file gets what a
// plain create would give it.
void copyAttributes(int fd, bool exists, const struct stat& st) {
    if (!exists) {
        (void)fchmod(fd, creationMode());
        return;
    }
    if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, (uid_t)-1, st.st_gid);
    (void)fchmod(fd, st.st_mode & 07777);
}

int openForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

// Copies the finished temporary file into the destination itself.
int copyInto(const char* dist, const std::string& from, const std::string& to) {
    UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd out(in ? openForWriting(to) : -1);
    if (!in || !out) return cannotCreate(dist);
    std::unique_ptr<std::uint8_t[], decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::malloc(kCopyBytes)), &std::free);
    if (!buffer) return writeError(dist);
    for (;;) {
        const ssize_t got = read(in.get(), buffer.get(), kCopyBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return writeError(dist);
        if (got == 0) break;
        if (!writeAll(out.get(), buffer.get(), std::size_t(got))) return writeError(dist);
    }
    return out.close() ? 0 : writeError(dist);
}

}  // namespace

ResultFile::~ResultFile() {
    fd_.reset();
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
}

int prepareResult(const char* dist, ResultFile& result) {
    result.dist_ = dist;
    if (!resolveTarget(dist, result.path_, result.exists_, result.st_)) return cannotCreate(dist);
    result.regular_ = result.exists_ && S_ISREG(result.st_.st_mode);
    if (result.exists_ && !result.regular_) {
        result.inPlace_ = true;
        return 0;
    }
    // A rename would split the hard links of the file from it.
    if (result.regular_ && result.st_.st_nlink > 1) {
        result.inPlace_ = true;
        return 0;
    }
    // A file its owner made read-only is not replaced behind their back.
    if (result.regular_ && access(result.path_.c_str(), W_OK) != 0) return cannotCreate(dist);

    std::string temp = directoryOf(result.path_) + "/.rastrel-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // No room for a second file in the directory, but the file itself
        // may still be writable: write it in place, as a plain open would.
        if (!result.regular_) return cannotCreate(dist);
        result.inPlace_ = true;
        return 0;
    }
    result.fd_.reset(fd);
    result.tempPath_ = temp;
    copyAttributes(fd, result.exists_, result.st_);
    return 0;
}

int openResultInPlace(ResultFile& result) {
    result.fd_.reset(openForWriting(result.path_));
    return result.fd_ ? 0 : cannotCreate(result.dist_);
}

bool writeResult(ResultFile& result, const void* bytes, std::size_t n) {
    return writeAll(result.fd_.get(), bytes, n);
}

int finishResult(ResultFile& result) {
    if (!result.fd_.close()) {
        // The destructor removes the temporary file.
        return writeError(result.dist_);
    }
    if (result.tempPath_.empty()) return 0;
    const std::string temp = result.tempPath_;
    if (std::rename(temp.c_str(), result.path_.c_str()) == 0) {
        result.tempPath_.clear();
        return 0;
    }
    // A file that is a mount point of its own cannot be replaced, only written.
    if (result.regular_ && errno == EBUSY) {
        const int rc = copyInto(result.dist_, temp, result.path_);
        return rc;  // the destructor removes the temporary file
    }
    return cannotCreate(result.dist_);
}
