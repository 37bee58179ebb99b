// The destination on POSIX: every file is named relative to an open
// directory, so that a link swapped in on the way cannot redirect it.
#include "platform/destination.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/posix/file_id.h"
#include "platform/posix/fs_extras.h"
#include "platform/posix/interrupt_hold.h"
#include "platform/system_error.h"
#include "platform/temp_name.h"

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkDepth = 40;

// The longest name within a directory (NAME_MAX of every file system here).
constexpr std::size_t kMaxPartName = 255;

#if defined(PATH_MAX)
constexpr std::size_t kLinkTextMax = PATH_MAX;
#else
constexpr std::size_t kLinkTextMax = 4096;
#endif

// The components still to walk, the next one on top: a stack of
// NUL-terminated names in one pool. A link's target goes on top of what
// is left, so the pool never holds more than the name and the targets of
// the links followed; past its room the destination is refused.
class PathStack {
public:
    bool empty() const { return count_ == 0; }
    const char* top() const { return pool_ + start_[count_ - 1]; }
    void pop() { used_ = start_[--count_]; }
    bool push(const char* part, std::size_t n) {
        if (count_ == kMaxParts || n + 1 > sizeof pool_ - used_) return false;
        start_[count_++] = used_;
        std::memcpy(pool_ + used_, part, n);
        pool_[used_ + n] = '\0';
        used_ += n + 1;
        return true;
    }

    // Puts the components of path on top, its first one topmost. A path
    // that ends in '/' names a directory: it ends in "." then, which no
    // file can be written as.
    bool pushPath(const char* path, std::size_t n) {
        if (n != 0 && path[n - 1] == '/' && !push(".", 1)) return false;
        std::size_t end = n;
        while (end != 0) {
            std::size_t begin = end;
            while (begin != 0 && path[begin - 1] != '/') --begin;
            const std::size_t len = end - begin;
            const bool dot = len == 1 && path[begin] == '.';
            if (len != 0 && !dot && !push(path + begin, len)) return false;
            end = begin == 0 ? 0 : begin - 1;
        }
        return true;
    }

private:
    static constexpr std::size_t kMaxParts = 4096;
    char pool_[kMaxLinkDepth * kLinkTextMax + 1024];
    std::size_t used_ = 0;
    std::size_t start_[kMaxParts];
    std::size_t count_ = 0;
};

// The walk's two ways of refusing: a call to the system failed (its code
// is kept), or the walk's own rule says no.
Status callFailed() { return lastSystemFault(StatusKind::kCannotCreate); }
Status refused() { return fail(StatusKind::kCannotCreate); }

// Opens the directory `name` in `at` into dir, which is left as it was
// when the open fails.
Status openDirectory(UniqueFile& dir, int at, const char* name, bool follow) {
    const int fd = openat(at, name, directoryOnlyFlag() | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return callFailed();
    dir.reset(fd);
    return okStatus();
}

// The rule of the kernel's fs.protected_symlinks: a link in a sticky,
// world-writable directory is followed only by its owner or when the
// directory's owner owns it too.
Status linkMayBeFollowed(int dir, const struct stat& link) {
    struct stat d {};
    if (fstat(dir, &d) != 0) return callFailed();
    const bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == d.st_uid ? okStatus() : refused();
}

Status setName(DestPlace& place, const char* part) {
    const std::size_t n = std::strlen(part);
    if (n > kMaxPartName) return refused();
    std::memcpy(place.name, part, n + 1);
    return okStatus();
}

// Walks dist a component at a time from the current directory (or the
// root), following each link as the kernel would, and leaves the
// directory of the last component open in place.dir and its name in
// place.name. Gives kCannotCreate where the destination is refused. The
// caller owns `rest`, the components still to walk: too large for a
// frame, it is on the heap for the walk alone.
Status walk(const char* dist, DestPlace& place, PathStack& rest) {
    const std::size_t length = std::strlen(dist);
    if (length == 0) return refused();
    if (!rest.pushPath(dist, length)) return refused();
    if (const Status opened = openDirectory(place.dir, AT_FDCWD, dist[0] == '/' ? "/" : ".", true); !opened.ok()) {
        return opened;
    }
    if (rest.empty()) return refused();
    int links = 0;
    place.kind = PlaceKind::kInDirectory;
    place.throughLink = false;
    char part[kMaxPartName + 1];
    while (!rest.empty()) {
        const std::size_t n = std::strlen(rest.top());
        if (n > kMaxPartName) return refused();
        std::memcpy(part, rest.top(), n + 1);
        rest.pop();
        const bool last = rest.empty();
        struct stat st {};
        if (fstatat(place.dir.get(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Nothing there yet: the file to create.
            return last ? setName(place, part) : callFailed();
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinkDepth) return refused();
            if (const Status rule = linkMayBeFollowed(place.dir.get(), st); !rule.ok()) return rule;
            if (holdsKernelLinks(place.dir.get())) {
                // Its text may be no path at all (pipe:[…]): the kernel follows it.
                if (last) {
                    place.kind = PlaceKind::kKernelLink;
                    return setName(place, part);
                }
                if (const Status next = openDirectory(place.dir, place.dir.get(), part, true); !next.ok()) return next;
                continue;
            }
            place.throughLink = place.throughLink || last;
            char text[kLinkTextMax];
            const ssize_t got = readlinkat(place.dir.get(), part, text, sizeof text);
            if (got < 0) return callFailed();
            if (got == 0 || std::size_t(got) >= sizeof text) return refused();
            if (text[0] == '/') {
                if (const Status root = openDirectory(place.dir, AT_FDCWD, "/", true); !root.ok()) return root;
            }
            if (!rest.pushPath(text, std::size_t(got))) return refused();
            if (rest.empty() && !rest.push(".", 1)) return refused();  // a link to "/"
            continue;
        }
        if (last) return setName(place, part);
        if (const Status next = openDirectory(place.dir, place.dir.get(), part, false); !next.ok()) return next;
    }
    return refused();
}

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where a copy of a file's old bytes goes when none can be made beside it.
constexpr const char* kSystemTemporaryDirectory = "/tmp";

// POSIX.1-2008 names the change time st_ctim; macOS names it st_ctimespec.
std::int64_t changeTimeOf(const struct stat& st) {
#if defined(__APPLE__)
    const struct timespec& changed = st.st_ctimespec;
#else
    const struct timespec& changed = st.st_ctim;
#endif
    return std::int64_t(changed.tv_sec) * 1000000000 + std::int64_t(changed.tv_nsec);
}

std::uint64_t nameSeed(const void* here) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return tempNameSeed(std::uint64_t(std::time(nullptr)), std::uint64_t(getpid()),
                        std::uint64_t(reinterpret_cast<std::uintptr_t>(here)), std::uint64_t(now.tv_nsec));
}

// Gives the unnamed file of temp a new hidden name in dir (armed for the
// interruptions' clean-up when `arm`). Gives ok or kCannotCreate.
Status giveName(int dir, bool arm, TempFile& temp) {
    std::uint64_t seed = nameSeed(&temp);
    const InterruptHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        drawTempName(temp.name, seed);
        if (nameUnnamed(temp.file.get(), dir, temp.name) == 0) {
            if (arm) armInterruptCleanup(dir, temp.name);
            return okStatus();
        }
        if (errno != EEXIST) break;
    }
    const Status failed = callFailed();
    temp.name[0] = '\0';
    return failed;
}

// A new ".rastrel-XXXXXX" file in dir, for reading and writing by this
// user alone, made as mkstemp makes one (armed for the interruptions'
// clean-up when `arm`). Gives ok or kCannotCreate.
Status makeNamedFile(int dir, bool arm, TempFile& temp) {
    std::uint64_t seed = nameSeed(&temp);
    int fd = -1;
    int error = 0;
    {
        // A signal from here on finds the name it must remove.
        const InterruptHold hold;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            drawTempName(temp.name, seed);
            fd = openat(dir, temp.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) error = errno;
            if (fd < 0 && error != EEXIST) break;
        }
        if (fd >= 0 && arm) {
            armInterruptCleanup(dir, temp.name);
        } else if (fd < 0) {
            temp.name[0] = '\0';
        }
    }
    if (fd < 0) return systemFault(StatusKind::kCannotCreate, error);
    temp.file.reset(fd);
    return okStatus();
}

// A new, empty regular file in dir, for reading and writing by this user
// alone: without a name where the system and the file system can make
// one, else a named one (makeNamedFile). Gives ok or kCannotCreate.
Status makeFile(int dir, bool arm, TempFile& temp) {
    temp.name[0] = '\0';
    const int fd = openUnnamed(dir);
    if (fd >= 0) {
        temp.file.reset(fd);
    } else {
        // Refused only where no such file can be made here at all; any other
        // failure is the directory's, which a named file would meet too.
        const int error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
            return systemFault(StatusKind::kCannotCreate, error);
        }
        if (const Status made = makeNamedFile(dir, arm, temp); !made.ok()) return made;
    }
    struct stat st {};
    if (fstat(temp.file.get(), &st) != 0) {
        const Status failed = callFailed();
        temp.file.reset();
        if (temp.exists()) {
            const InterruptHold hold;
            (void)unlinkat(dir, temp.name, 0);
            if (arm) disarmInterruptCleanup();
            temp.name[0] = '\0';
        }
        return failed;
    }
    temp.id = idOf(st);
    return okStatus();
}

// The whole of `from` into `to`, from their starts. Gives ok or kWriteError.
Status copyWhole(int to, int from) {
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastSystemFault(StatusKind::kWriteError);
        if (got == 0) return okStatus();
        if (const Status put = writeAt(to, std::uint64_t(at), buffer, std::size_t(got)); !put.ok()) return put;
        at += got;
    }
}

}  // namespace

Status resolveDestination(const char* dist, DestPlace& place) {
    // About 160 KiB: too large for a frame, allocated for the walk alone.
    PathStack* rest = new (std::nothrow) PathStack;
    if (rest == nullptr) return systemFault(StatusKind::kCannotCreate, ENOMEM);
    const Status found = walk(dist, place, *rest);
    delete rest;
    return found;
}

DestFacts inspectDestination(const DestPlace& place) {
    DestFacts facts;
    struct stat st {};
    facts.exists = fstatat(place.dir.get(), place.name, &st, place.inDirectory() ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (!facts.exists) {
        facts.systemError = errno;
        return facts;
    }
    facts.regular = S_ISREG(st.st_mode);
    facts.fifo = S_ISFIFO(st.st_mode);
    facts.directory = S_ISDIR(st.st_mode);
    facts.links = std::uint64_t(st.st_nlink);
    facts.id = idOf(st);
    facts.permissions = std::uint32_t(st.st_mode & 07777);
    facts.owner = std::uint32_t(st.st_uid);
    facts.group = std::uint32_t(st.st_gid);
    facts.size = std::uint64_t(st.st_size);
    facts.changed = changeTimeOf(st);
    // As the open will be judged: by the effective user, not the real one.
    facts.writable = faccessat(place.dir.get(), place.name, W_OK, AT_EACCESS) == 0;
    if (!facts.writable) facts.systemError = errno;
    return facts;
}

Status makeTemporary(const DestPlace& place, const DestFacts& facts, TempFile& temp) {
    if (const Status made = makeFile(place.dir.get(), true, temp); !made.ok()) return made;
    const int fd = temp.file.get();
    if (!facts.exists) {
        if (fchmod(fd, creationMode()) == 0) return okStatus();
    } else {
        // The owner and the group where this user may give them (root; the
        // group alone to a group of the user's own); the bits always.
        if (fchown(fd, uid_t(facts.owner), gid_t(facts.group)) != 0) {
            if (errno != EPERM || (fchown(fd, uid_t(-1), gid_t(facts.group)) != 0 && errno != EPERM)) {
                const Status failed = callFailed();
                (void)removeTemporary(place, temp);
                return failed;
            }
        }
        if (fchmod(fd, mode_t(facts.permissions)) == 0) return okStatus();
    }
    const Status failed = callFailed();
    (void)removeTemporary(place, temp);
    return failed;
}

Status nameAsDestination(const DestPlace& place, TempFile& temp) {
    if (temp.exists() || !temp.file) return fail(StatusKind::kBusy);
    const InterruptHold hold;
    if (nameUnnamed(temp.file.get(), place.dir.get(), place.name) != 0) {
        const bool another = errno == EEXIST || errno == EOPNOTSUPP;
        return lastSystemFault(another ? StatusKind::kBusy : StatusKind::kCannotCreate);
    }
    temp.atDestination = true;
    armInterruptCleanup(place.dir.get(), place.name);
    return okStatus();
}

void forgetTemporary(TempFile& temp) {
    {
        const InterruptHold hold;
        disarmInterruptCleanup();
    }
    temp.atDestination = false;
    temp.name[0] = '\0';
    temp.file.reset();
}

Status removeTemporary(const DestPlace& place, TempFile& temp) {
    temp.file.reset();
    if (temp.atDestination) {
        const InterruptHold hold;
        disarmInterruptCleanup();
        if (unlinkat(place.dir.get(), place.name, 0) != 0) return lastSystemFault(StatusKind::kWriteError);
        temp.atDestination = false;
        return okStatus();
    }
    if (!temp.exists()) return okStatus();
    const InterruptHold hold;
    disarmInterruptCleanup();
    if (unlinkat(place.dir.get(), temp.name, 0) != 0) return lastSystemFault(StatusKind::kWriteError);
    temp.name[0] = '\0';
    return okStatus();
}

const char* systemTemporaryDirectory() { return kSystemTemporaryDirectory; }

const char* pathSeparators() { return "/"; }

Status makeScratch(const DestPlace& place, bool beside, ScratchFile& scratch) {
    scratch.beside = beside;
    if (beside) {
        const int dir = fcntl(place.dir.get(), F_DUPFD_CLOEXEC, 0);
        if (dir < 0) return callFailed();
        scratch.dir.reset(dir);
    } else if (const Status opened = openDirectory(scratch.dir, AT_FDCWD, kSystemTemporaryDirectory, true);
               !opened.ok()) {
        return opened;
    }
    if (const Status made = makeFile(scratch.dir.get(), false, scratch.temp); !made.ok()) return made;
    // A named one loses its name at once: the copy lives as long as its
    // descriptor, and nothing of it stays whatever ends the run. Where the
    // name will not go now, it goes with dropScratch.
    if (scratch.temp.exists() && unlinkat(scratch.dir.get(), scratch.temp.name, 0) == 0) scratch.temp.name[0] = '\0';
    return okStatus();
}

Status keepScratch(ScratchFile& scratch) {
    Status named = scratch.temp.exists() ? okStatus() : giveName(scratch.dir.get(), false, scratch.temp);
    if (!named.ok() && !scratch.temp.exists()) {
        // No way to name a file that has none (POSIX): its bytes go into a
        // new file with a name.
        TempFile copy;
        if (makeNamedFile(scratch.dir.get(), false, copy).ok()) {
            named = copyWhole(copy.file.get(), scratch.temp.file.get());
            std::memcpy(scratch.temp.name, copy.name, sizeof copy.name);
            if (!named.ok()) {
                (void)unlinkat(scratch.dir.get(), copy.name, 0);
                scratch.temp.name[0] = '\0';
            }
        }
    }
    // Kept: no clean-up removes it any more.
    scratch.temp.file.reset();
    scratch.dir.reset();
    return named;
}

void dropScratch(ScratchFile& scratch) {
    scratch.temp.file.reset();
    if (scratch.dir && scratch.temp.exists()) (void)unlinkat(scratch.dir.get(), scratch.temp.name, 0);
    scratch.temp.name[0] = '\0';
    scratch.dir.reset();
}

Status replaceWithTemporary(const DestPlace& place, TempFile& temp) {
    const InterruptHold hold;
    // Named and renamed with the signals held: only SIGKILL between the
    // two calls can leave the name.
    if (!temp.exists()) {
        if (const Status named = giveName(place.dir.get(), true, temp); !named.ok()) return named;
    }
    if (renameat(place.dir.get(), temp.name, place.dir.get(), place.name) == 0) {
        disarmInterruptCleanup();
        temp.name[0] = '\0';
        return okStatus();
    }
    return lastSystemFault(errno == EBUSY ? StatusKind::kBusy : StatusKind::kCannotCreate);
}

Status reopenTemporary(const DestPlace& place, const TempFile& temp, UniqueFile& file) {
    const int fd = openat(place.dir.get(), temp.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    file.reset(fd);
    // Only the file this run made: another one put at its name since is
    // not copied anywhere.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    if (idOf(st) == temp.id) return okStatus();
    file.reset();
    return refused();
}

Status openInPlace(const DestPlace& place, const DestFacts& facts, UniqueFile& file) {
    const int follow = place.inDirectory() ? O_NOFOLLOW : 0;
    // Opened without waiting (no FIFO without a reader, no device that
    // waits for a line can hold the open) and without emptying anything:
    // what was put there since it was inspected is refused untouched. A
    // regular file is read as well: its old bytes are copied first.
    const int flags = (facts.regular ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY | follow;
    int fd = openat(place.dir.get(), place.name, flags | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO && facts.fifo) {
        // The FIFO that was asked for, with no reader yet: it is waited for,
        // as a plain open of it waits.
        fd = openat(place.dir.get(), place.name, flags);
    }
    if (fd < 0) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    file.reset(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    if (S_ISREG(st.st_mode) != facts.regular || S_ISFIFO(st.st_mode) != facts.fifo || !(idOf(st) == facts.id)) {
        file.reset();
        return refused();
    }
    if (facts.regular) {
        if (lockWhole(fd) != 0) {
            const bool held = errno == EAGAIN || errno == EACCES;
            const Status failed = held ? lastSystemFault(StatusKind::kLocked) : callFailed();
            file.reset();
            return failed;
        }
        // Looked at again under the lock: another run that wrote it
        // meanwhile has changed it since it was inspected.
        if (fstat(fd, &st) != 0) {
            const Status failed = callFailed();
            file.reset();
            return failed;
        }
        if (std::uint64_t(st.st_size) != facts.size || changeTimeOf(st) != facts.changed) {
            file.reset();
            return refused();
        }
    }
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    return okStatus();
}

Status reserveRoom(NativeFile fd, std::uint64_t bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return lastSystemFault(StatusKind::kWriteError);
    // A file-size limit stops a write at the limit even inside the old
    // file, where the reservation asks for no new room: a result longer
    // than the limit fails here.
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) {
        return fail(StatusKind::kWriteError);
    }
    if (bytes != 0) {
        if (const Status reserved = reserveBytes(fd, bytes); !reserved.ok()) {
            // A failed reservation may have grown the file: cut it back.
            (void)ftruncate(fd, st.st_size);
            return reserved;
        }
    }
    return okStatus();
}

Status cutFile(NativeFile fd, std::uint64_t bytes) {
    return ftruncate(fd, off_t(bytes)) == 0 ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}
