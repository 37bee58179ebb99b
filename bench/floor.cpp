// The floors of a run: what no implementation of a calculation can avoid.
//
//   rastrel_floor write|durable|replace|stream dist.bmp = src1.bmp OPE src2.bmp|:NUMBER
//   rastrel_floor write|durable|replace|stream dist.bmp = not src1.bmp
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
//
// Exit status 0, or 1 after a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "rastrel_floor: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool stream = argc >= 2 && std::strcmp(argv[1], "stream") == 0;
    const bool replace = argc >= 2 && std::strcmp(argv[1], "replace") == 0;
    const bool durable = replace || (argc >= 2 && std::strcmp(argv[1], "durable") == 0);
    const bool modeOk = argc >= 2 && (stream || durable || std::strcmp(argv[1], "write") == 0);
    if (!modeOk || (argc != 6 && argc != 7)) {
        std::fputs("usage: rastrel_floor write|durable|replace|stream dist.bmp = src1.bmp OPE src2.bmp|:NUMBER\n", stderr);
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

    const int fd = open(written_to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create", written_to);
    std::memcpy(out.data(), header, kHeader);  // any bytes will do; these are at hand
    const std::uint64_t steps = (total + kBuffer - 1) / kBuffer;
    std::uint64_t written = 0;
    for (std::uint64_t i = 1; i <= steps; ++i) {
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
