// The floors of a run: what no implementation of a calculation can avoid.
//
//   rastrel_floor MODE dist.bmp = src1.bmp OPE src2.bmp|:NUMBER
//   rastrel_floor MODE dist.bmp = not src1.bmp
//
// MODE is write, durable, replace, stream, or fill:N, durable-fill:N,
// replace-fill:N (N threads, 1 or more).
//
// Takes the command line of rastrel behind a mode word and writes a file
// of the size rastrel's result would have, 54 + 4 x width x height bytes,
// width and height from src1's 54-byte header, from one reused 1 MiB
// buffer. No pixel work, no memory that grows with the picture.
//
//   write   reads only src1's header, then writes the file.
//   durable the write floor, then fdatasync of the file before it is
//           closed: what a new file that survives a power cut costs.
//   replace the durable floor written to dist.bmp.floor-new, renamed over
//           dist.bmp, then fsync of the directory: what a replacement that
//           survives a power cut costs, the old file's release included.
//   stream  also reads every source whole, once, from its start to its
//           end, through one reused 1 MiB buffer, interleaved with the
//           writing as a streaming run does it: before each 1 MiB of the
//           result, each source (src1, then src2) is read up to the same
//           fraction of its size.
//   fill:N  the file's room made first as the program makes it (fallocate,
//           or on tmpfs ftruncate alone), then N threads each take the next
//           2 MiB window of the file, map it (MAP_SHARED, MADV_HUGEPAGE),
//           fill it with bytes and unmap it: the cost of a result stored
//           by every core through a mapping, with no pixel work.
//   durable-fill:N, replace-fill:N
//           the fill floor, then as durable and replace: fdatasync before
//           the close, and for replace-fill the rename and the directory's
//           fsync.
//
// For trials, the fill takes FLOOR_WINDOW_KIB (the window, default 2048),
// FLOOR_RESERVE (auto, fallocate or truncate) and FLOOR_HUGE (1 or 0: the
// huge-page hint) from the environment.
//
// Exit status 0, or 1 after a message.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBuffer = std::size_t(1) << 20;
constexpr std::size_t kHeader = 54;

bool readFull(int fd, std::uint8_t* p, std::size_t n) {
    while (n != 0) {
        const ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool writeFull(int fd, const std::uint8_t* p, std::size_t n) {
    while (n != 0) {
        const ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

std::int32_t readI32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

// A source read from its start: the bytes read so far and its size.
struct Source {
    const char* path = nullptr;
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t done = 0;
};

// Reads the source on up to `until` bytes, through buffer.
bool readUpTo(Source& s, std::uint64_t until, std::uint8_t* buffer) {
    while (s.done < until) {
        const std::uint64_t left = until - s.done;
        const std::size_t n = left < kBuffer ? std::size_t(left) : kBuffer;
        if (!readFull(s.fd, buffer, n)) return false;
        s.done += n;
    }
    return true;
}

// The knob `name` from the environment, or `fallback`.
long knob(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// Makes room for `total` bytes in the empty file fd as the program does:
// fallocate where the file system has it and it costs no pass over the
// pages (not on tmpfs), ftruncate otherwise.
bool makeRoom(int fd, std::uint64_t total) {
    const char* how = std::getenv("FLOOR_RESERVE");
    const std::string way = how != nullptr ? how : "auto";
    struct statfs fs {};
    constexpr long kTmpfsMagic = 0x01021994;
    const bool tmpfs = fstatfs(fd, &fs) == 0 && long(fs.f_type) == kTmpfsMagic;
    if (way == "fallocate" || (way == "auto" && !tmpfs)) {
        if (fallocate(fd, 0, 0, off_t(total)) == 0) return true;
        if (errno != EOPNOTSUPP) return false;
    }
    return ftruncate(fd, off_t(total)) == 0;
}

// N threads fill the file's windows through mappings of them.
bool fillThroughMappings(int fd, std::uint64_t total, unsigned threads) {
    const std::uint64_t window = std::uint64_t(knob("FLOOR_WINDOW_KIB", 2048)) << 10;
    const bool huge = knob("FLOOR_HUGE", 1) != 0;
    const std::uint64_t windows = (total + window - 1) / window;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::uint64_t w = next++; w < windows && !failed; w = next++) {
            const std::uint64_t at = w * window;
            const std::size_t n = std::size_t(total - at < window ? total - at : window);
            void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(at));
            if (p == MAP_FAILED) {
                failed = true;
                return;
            }
            if (huge) (void)madvise(p, n, MADV_HUGEPAGE);
            std::memset(p, 0xA5, n);
            if (munmap(p, n) != 0) failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return !failed;
}

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "rastrel_floor: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc >= 2 ? argv[1] : "";
    // fill:N and its durable and replace forms: N threads filling mappings.
    unsigned fillThreads = 0;
    bool fillOk = true;
    if (const std::size_t at = mode.find("fill:"); at != std::string::npos) {
        fillThreads = unsigned(std::strtoul(mode.c_str() + at + 5, nullptr, 10));
        fillOk = fillThreads != 0 && (at == 0 || mode.compare(0, at, "durable-") == 0 || mode.compare(0, at, "replace-") == 0);
        mode = at == 0 ? "write" : mode.substr(0, at - 1);
    }
    const bool stream = mode == "stream";
    const bool replace = mode == "replace";
    const bool durable = replace || mode == "durable";
    const bool modeOk = fillOk && (stream || durable || mode == "write");
    if (!modeOk || (argc != 6 && argc != 7)) {
        std::fputs("usage: rastrel_floor write|durable|replace|stream|fill:N|durable-fill:N|replace-fill:N dist.bmp = "
                   "src1.bmp OPE src2.bmp|:NUMBER\n",
                   stderr);
        return 1;
    }
    const char* dist = argv[2];
    const std::string newName = std::string(dist) + ".floor-new";
    const char* written_to = replace ? newName.c_str() : dist;
    std::vector<Source> sources;
    if (argc == 6) {
        sources.push_back(Source{argv[5]});
    } else {
        sources.push_back(Source{argv[4]});
        if (argv[6][0] != ':') sources.push_back(Source{argv[6]});
    }
    if (!stream) sources.resize(1);
    for (Source& s : sources) {
        s.fd = open(s.path, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (s.fd < 0 || fstat(s.fd, &st) != 0) return fail("cannot open", s.path);
        s.size = std::uint64_t(st.st_size);
    }

    // The write floor has no read buffer: only the stream floor reads.
    std::vector<std::uint8_t> in(stream ? kBuffer : 0);
    std::vector<std::uint8_t> out(kBuffer, 0xA5);
    std::uint8_t header[kHeader];
    if (!readFull(sources[0].fd, header, kHeader)) return fail("cannot read the header of", sources[0].path);
    sources[0].done = kHeader;
    const std::int32_t width = readI32(header + 18);
    const std::int32_t height = readI32(header + 22);
    const std::uint64_t rows = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    const std::uint64_t total = kHeader + 4 * std::uint64_t(width < 0 ? 0 : width) * rows;

    const int fd = open(written_to, (fillThreads != 0 ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create", written_to);
    if (fillThreads != 0) {
        if (!makeRoom(fd, total)) return fail("cannot make room in", written_to);
        if (!fillThroughMappings(fd, total, fillThreads)) return fail("cannot fill", written_to);
    }
    std::memcpy(out.data(), header, kHeader);  // any bytes will do; these are at hand
    const std::uint64_t steps = (total + kBuffer - 1) / kBuffer;
    std::uint64_t written = 0;
    for (std::uint64_t i = 1; i <= steps && fillThreads == 0; ++i) {
        if (stream) {
            for (Source& s : sources) {
                // The same fraction of each source as of the result, rounded up.
                const std::uint64_t until = i == steps ? s.size : (s.size * i + steps - 1) / steps;
                if (!readUpTo(s, until, in.data())) return fail("cannot read", s.path);
            }
        }
        const std::uint64_t left = total - written;
        const std::size_t n = left < kBuffer ? std::size_t(left) : kBuffer;
        if (!writeFull(fd, out.data(), n)) return fail("cannot write", dist);
        written += n;
    }
    if (durable && fdatasync(fd) != 0) return fail("cannot sync", dist);
    if (close(fd) != 0) return fail("cannot close", dist);
    if (replace) {
        if (rename(written_to, dist) != 0) return fail("cannot rename onto", dist);
        const std::string d = std::string(dist).find('/') == std::string::npos
                                  ? std::string(".")
                                  : std::string(dist).substr(0, std::string(dist).rfind('/') + 1);
        const int dir = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0) return fail("cannot sync the directory of", dist);
        close(dir);
    }
    for (Source& s : sources) close(s.fd);
    return 0;
}
