#include "engine/result_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/statfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>

#include "engine/file_io.h"
#include "engine/interrupt.h"

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkDepth = 40;

// The copy into a mount point goes through a buffer of this size.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

int cannotCreate(const char* dist) {
    std::fprintf(stderr, "File '%s' cannot create.\n", dist);
    return -1;
}

int writeError(const char* dist) {
    std::fprintf(stderr, "'%s' write error.\n", dist);
    return -1;
}

// The components of a path, in order. A path that ends in '/' names a
// directory: it ends in "." then, which no file can be written as.
void pushComponents(const std::string& path, std::deque<std::string>& into) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back(".");
    into.insert(into.begin(), parts.begin(), parts.end());
}

// A directory held open only to name files in it. O_PATH needs no right to
// read it; elsewhere a plain read-only open serves.
#if defined(O_PATH)
constexpr int kDirectoryOnly = O_PATH;
#else
constexpr int kDirectoryOnly = O_RDONLY;
#endif

int openDirectory(int at, const char* name, bool follow) {
    return openat(at, name, kDirectoryOnly | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// The rule of the kernel's fs.protected_symlinks: a link in a sticky,
// world-writable directory is followed only by its owner or when the
// directory's owner owns it too.
bool linkMayBeFollowed(int dir, const struct stat& link) {
    struct stat d {};
    if (fstat(dir, &d) != 0) return false;
    const bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == d.st_uid;
}

// Whether dir lies on /proc, whose links only the kernel can follow.
bool onProc(int dir) {
#if defined(__linux__)
    constexpr long kProcMagic = 0x9fa0;  // the file system of /proc
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && long(fs.f_type) == kProcMagic;
#else
    (void)dir;
    return false;
#endif
}

// Finds the directory and the name that dist comes to once every link is
// followed. Gives false when a link is refused, loops or cannot be read,
// or a directory on the way cannot be opened.
bool resolveDestination(const char* dist, UniqueFd& dir, std::string& name, bool& viaKernel) {
    const std::string path = dist;
    if (path.empty()) return false;
    std::deque<std::string> rest;
    pushComponents(path, rest);
    dir.reset(openDirectory(AT_FDCWD, path[0] == '/' ? "/" : ".", true));
    if (!dir || rest.empty()) return false;
    int links = 0;
    viaKernel = false;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        const bool last = rest.empty();
        struct stat st {};
        if (fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last) return false;
            name = part;  // nothing there yet: the file to create
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinkDepth || !linkMayBeFollowed(dir.get(), st)) return false;
            if (onProc(dir.get())) {
                // Its text may be no path at all (pipe:[…]): the kernel follows it.
                if (last) {
                    name = part;
                    viaKernel = true;
                    return true;
                }
                UniqueFd next(openDirectory(dir.get(), part.c_str(), true));
                if (!next) return false;
                dir = std::move(next);
                continue;
            }
            char text[PATH_MAX];
            const ssize_t n = readlinkat(dir.get(), part.c_str(), text, sizeof text);
            if (n <= 0 || std::size_t(n) >= sizeof text) return false;
            const std::string target(text, std::size_t(n));
            if (target[0] == '/') {
                dir.reset(openDirectory(AT_FDCWD, "/", true));
                if (!dir) return false;
            }
            pushComponents(target, rest);
            if (rest.empty()) rest.push_back(".");  // a link to "/"
            continue;
        }
        if (last) {
            name = part;
            return true;
        }
        UniqueFd next(openDirectory(dir.get(), part.c_str(), false));
        if (!next) return false;
        dir = std::move(next);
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

// A new ".rastrel-XXXXXX" file in dir, made as mkstemp makes one. Gives
// its descriptor, or -1.
int makeTemporary(int dir, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = std::uint64_t(std::time(nullptr)) * 0x9E3779B97F4A7C15u ^ std::uint64_t(getpid()) << 32 ^
                         std::uint64_t(reinterpret_cast<std::uintptr_t>(&name));
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    seed ^= std::uint64_t(now.tv_nsec) * 0xBF58476D1CE4E5B9u;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".rastrel-";
        for (int i = 0; i < 6; ++i) {
            seed ^= seed >> 31;
            seed *= 0x94D049BB133111EBu;
            seed ^= seed >> 29;
            name += kLetters[seed % (sizeof kLetters - 1)];
        }
        const int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Reserves the first `bytes` of the file without writing them (fallocate
// mode 0; never posix_fallocate, whose fallback writes into the file).
int reserve(int fd, std::uint64_t bytes) {
#if defined(__linux__)
    return fallocate(fd, 0, 0, off_t(bytes));
#else
    (void)fd;
    (void)bytes;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

}  // namespace

void ResultFile::dropTemporary() {
    if (tempName_.empty()) return;
    const InterruptBlock block;
    (void)unlinkat(dir_.get(), tempName_.c_str(), 0);
    disarmInterruptCleanup();
    tempName_.clear();
}

ResultFile::~ResultFile() {
    fd_.reset();
    dropTemporary();
}

int prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result) {
    result.dist_ = dist;
    result.bytes_ = bytes;
    if (!resolveDestination(dist, result.dir_, result.name_, result.viaKernel_)) return cannotCreate(dist);
    const char* name = result.name_.c_str();
    result.exists_ = fstatat(result.dir_.get(), name, &result.st_, result.viaKernel_ ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    result.regular_ = result.exists_ && S_ISREG(result.st_.st_mode);
    // What /dev/stdout and its kind lead to is written where the kernel opens it.
    if (result.viaKernel_) {
        if (!result.exists_) return cannotCreate(dist);
        result.inPlace_ = true;
        return 0;
    }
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
    if (result.regular_ && faccessat(result.dir_.get(), name, W_OK, 0) != 0) return cannotCreate(dist);

    int fd = -1;
    {
        // A signal from here on finds the name it must remove.
        const InterruptBlock block;
        fd = makeTemporary(result.dir_.get(), result.tempName_);
        if (fd >= 0) {
            armInterruptCleanup(result.dir_.get(), result.tempName_.c_str());
        } else {
            result.tempName_.clear();
        }
    }
    if (fd < 0) {
        // No room for a second file in the directory, but the file itself
        // may still be writable: write it in place, as a plain open would.
        if (!result.regular_) return cannotCreate(dist);
        result.inPlace_ = true;
        return 0;
    }
    result.fd_.reset(fd);
    copyAttributes(fd, result.exists_, result.st_);
    return 0;
}

int openResultInPlace(ResultFile& result) {
    const int follow = result.viaKernel_ ? 0 : O_NOFOLLOW;
    if (!result.regular_) {
        result.fd_.reset(openat(result.dir_.get(), result.name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | follow));
        return result.fd_ ? 0 : cannotCreate(result.dist_);
    }
    // The old bytes stay until the new ones come: the result's room is
    // reserved first, so that no byte changes when there is none.
    result.fd_.reset(openat(result.dir_.get(), result.name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | follow));
    if (!result.fd_) return cannotCreate(result.dist_);
    struct stat st {};
    if (fstat(result.fd_.get(), &st) != 0) return writeError(result.dist_);
    // A file-size limit stops a write at the limit even inside the old
    // file, where the reservation asks for no new room: a result longer
    // than the limit fails here.
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && result.bytes_ > limit.rlim_cur) {
        result.fd_.reset();
        return writeError(result.dist_);
    }
    if (result.bytes_ != 0 && reserve(result.fd_.get(), result.bytes_) != 0) {
        const int error = errno;
        if (error != EOPNOTSUPP && error != ENOSYS) {
            // A failed reservation may have grown the file: cut it back.
            (void)ftruncate(result.fd_.get(), st.st_size);
            result.fd_.reset();
            return writeError(result.dist_);
        }
    }
    return 0;
}

bool writeResult(ResultFile& result, const void* bytes, std::size_t n) {
    return writeAll(result.fd_.get(), bytes, n);
}

// The finished temporary file copied into the destination itself.
int copyIntoPlace(ResultFile& result) {
    UniqueFd in(openat(result.dir_.get(), result.tempName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) return cannotCreate(result.dist_);
    if (openResultInPlace(result) != 0) return -1;
    std::unique_ptr<std::uint8_t[], decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::malloc(kCopyBytes)), &std::free);
    if (!buffer) return writeError(result.dist_);
    for (;;) {
        const ssize_t got = read(in.get(), buffer.get(), kCopyBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return writeError(result.dist_);
        if (got == 0) break;
        if (!writeAll(result.fd_.get(), buffer.get(), std::size_t(got))) return writeError(result.dist_);
    }
    return 0;
}

int finishResult(ResultFile& result) {
    if (result.tempName_.empty()) {
        // In place: a regular file drops whatever lay behind the result.
        if (result.regular_ && ftruncate(result.fd_.get(), off_t(result.bytes_)) != 0) return writeError(result.dist_);
        return result.fd_.close() ? 0 : writeError(result.dist_);
    }
    // The destructor removes the temporary file on every failure.
    if (!result.fd_.close()) return writeError(result.dist_);
    int renameError = 0;
    {
        // Renamed and forgotten as one step, as far as a signal can tell.
        const InterruptBlock block;
        if (renameat(result.dir_.get(), result.tempName_.c_str(), result.dir_.get(), result.name_.c_str()) == 0) {
            disarmInterruptCleanup();
            result.tempName_.clear();
            return 0;
        }
        renameError = errno;
    }
    // A file that is a mount point of its own cannot be replaced, only written.
    if (result.regular_ && renameError == EBUSY) {
        if (copyIntoPlace(result) != 0) return -1;
        result.dropTemporary();
        if (ftruncate(result.fd_.get(), off_t(result.bytes_)) != 0) return writeError(result.dist_);
        return result.fd_.close() ? 0 : writeError(result.dist_);
    }
    return cannotCreate(result.dist_);
}
