// Sources of 2 GiB and more are refused by their 64-bit size before any
// buffer is allocated; larger pictures take no more memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bmp_write.h"
#include "support/any_bmp_bytes.h"
#include "support/cpus.h"
#include "support/run_program.h"

namespace {

// Far below any of the file sizes used here, far above what the program needs.
constexpr long kMaxRssKiB = 512 * 1024;

RunOptions boundedRun(const TempDir& dir) {
    RunOptions options{dir.path()};
    // Under AddressSanitizer the shadow memory needs far more address space.
    if (!kSanitizerMemory) options.addressSpaceLimit = 1024L * 1024 * 1024;
    return options;
}

TEST(E2eLargeFiles, SourcesOf2GiBOrMoreAreRefusedWithoutReadingThem) {
    // 4 GiB + 10 bytes would be a 10-byte file if its size were cut to 32 bits.
    for (long long size : {2147483648LL, 4294967306LL}) {
        TempDir dir;
        ASSERT_TRUE(makeSparseFile(dir.file("big.bmp"), size));
        writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
        const std::string message = concat("'big.bmp' file size error. too large(", std::to_string(size), " Byte)\n");

        const RunResult first = runRastrel({"d.bmp", "=", "not", "big.bmp"}, boundedRun(dir));
        EXPECT_EQ(first.status, 1);
        EXPECT_EQ(first.out, "");
        EXPECT_EQ(first.err, message);
        EXPECT_LT(first.maxRssKiB, kMaxRssKiB);

        const RunResult second = runRastrel({"d.bmp", "=", "a.bmp", "cmp", "big.bmp"}, boundedRun(dir));
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "\n'd.bmp' = 'a.bmp' $ 'big.bmp'\n\n");
        EXPECT_EQ(second.err, message);
        EXPECT_LT(second.maxRssKiB, kMaxRssKiB);
        EXPECT_FALSE(fileExists(dir.file("d.bmp")));
    }
}

// The pixel at column x of row y (row 0 the bottom one) of a 32-bit result file.
std::uint32_t pixelInFile(int fd, std::int32_t width, std::int32_t x, std::int32_t y) {
    std::uint8_t b[4] = {};
    const off_t at = off_t(54 + 4 * (std::int64_t(y) * width + x));
    if (pread(fd, b, 4, at) != 4) return 0xDEADBEEF;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// A black 24-bit picture of 8192 x 8192 (192 MiB, sparse) gives a 256 MiB
// result in memory that does not grow with the picture; outside the
// sanitizer within an address space far smaller than either file (the
// threads' stacks take some of it).
TEST(E2eLargeFiles, ASparse192MiBSourceIsStreamedInBoundedMemory) {
    TempDir dir;
    const std::int32_t side = 8192;
    const long long size = 54 + 3LL * side * side;
    writeFile(dir.file("huge.bmp"), headerBytes({.bfSize = std::uint32_t(size), .biWidth = side, .biHeight = side}));
    ASSERT_EQ(truncate(dir.file("huge.bmp").c_str(), off_t(size)), 0);
    RunOptions options{dir.path()};
    if (!kSanitizerMemory) options.addressSpaceLimit = 512L * 1024 * 1024;

    const RunResult r = runRastrel({"d.bmp", "=", "not", "huge.bmp"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'huge.bmp'\n\n");
    EXPECT_EQ(r.err, "");
    // ThreadSanitizer's shadow of the run's memory counts too.
    EXPECT_LT(r.maxRssKiB, (kThreadSanitizer ? 256 : 64) * 1024);

    const int fd = open(dir.file("d.bmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, off_t(54 + 4LL * side * side));
    std::uint8_t header[54] = {};
    std::uint8_t expectedHeader[54] = {};
    fillBmp32Header(expectedHeader, side, side);
    EXPECT_EQ(pread(fd, header, 54, 0), 54);
    EXPECT_EQ(std::memcmp(header, expectedHeader, 54), 0);
    // The corners, the edges of a band and of the middle row, and a few more.
    const std::int32_t spots[][2] = {{0, 0},        {side - 1, 0},        {0, 1},           {7, 8},
                                     {0, side / 2}, {side / 2, side / 2}, {side - 1, 4095}, {1234, 5678},
                                     {0, side - 1}, {side - 1, side - 1}};
    for (const auto& p : spots) {
        EXPECT_EQ(pixelInFile(fd, side, p[0], p[1]), 0x00FFFFFFu) << p[0] << ", " << p[1];
    }
    close(fd);
}

// A 33000 x 33000 1-bit source (136 MB, sparse) passes every check, but its
// 32-bit result would not fit the header's 4 GiB: refused right after the
// checks, before any pixel is read or any destination made.
TEST(E2eLargeFiles, AResultBeyondTheHeaderLimitIsRefusedBeforeAnyWork) {
    TempDir dir;
    const std::int32_t side = 33000;
    const long long stride = (side + 31) / 32 * 4;
    const long long size = 62 + stride * side;
    const BmpFields fields{
        .bfSize = std::uint32_t(size), .bfOffBits = 62, .biWidth = side, .biHeight = side, .biBitCount = 1};
    writeFile(dir.file("big.bmp"), bmpFile(fields, lutBytes({0x000000, 0xFFFFFF})));
    ASSERT_EQ(truncate(dir.file("big.bmp").c_str(), off_t(size)), 0);
    const std::vector<std::string> forms[] = {{"d.bmp", "=", "not", "big.bmp"},
                                              {"d.bmp", "=", "big.bmp", "and", "big.bmp"}};
    const char* echoes[] = {"\n'd.bmp' = ~ 'big.bmp'\n\n", "\n'd.bmp' = 'big.bmp' & 'big.bmp'\n\n"};
    for (int i = 0; i < 2; ++i) {
        const RunResult r = runRastrel(forms[i], boundedRun(dir));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, echoes[i]);
        EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
        // A forked child's peak counts the test program it was forked from,
        // which the sanitizer's own memory makes larger than the run.
        EXPECT_LT(r.maxRssKiB, (kSanitizerMemory ? 64 : 32) * 1024);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"big.bmp"});
    }
}

// The band buffers are the only memory a run asks for by the size of its
// pictures. Under an address-space limit that lets the program start and
// print its echo but not allocate them, it says so and leaves the
// destination alone. The limit that falls in between depends on the
// platform's libraries and on the thread count: the first limit that gets
// past the echo must stop there; none may let the run through before.
TEST(E2eLargeFiles, NoMemoryForTheBandBuffersIsReportedBeforeTheDestination) {
    if (kSanitizerMemory) GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
    if (kUserModeEmulator) GTEST_SKIP() << "a user-mode emulator applies no address-space limit";
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(32, 1100, 1000, std::vector<std::uint32_t>(1100 * 1000, 0x00102030)));
    writeFile(dir.file("b.bmp"), trueColorFile(32, 1100, 1000, std::vector<std::uint32_t>(1100 * 1000, 0x00010101)));
    writeFile(dir.file("d.bmp"), Bytes(64, 7));
    bool refused = false;
    for (long kib = 1024; kib <= 128 * 1024 && !refused; kib += 256) {
        RunOptions options{dir.path()};
        options.addressSpaceLimit = kib * 1024;
        const RunResult r = runRastrel({"d.bmp", "=", "a.bmp", "add", "b.bmp"}, options);
        ASSERT_NE(r.status, 0) << "the whole run fit in " << kib << " KiB before any limit stopped its buffers";
        if (r.out.empty()) continue;  // the program could not start, or not print
        EXPECT_EQ(r.out, "\n'd.bmp' = 'a.bmp' + 'b.bmp'\n\n") << kib;
        EXPECT_EQ(r.err, "Couldn't allocate memory.\n") << kib;
        EXPECT_EQ(r.status, 1) << kib;
        EXPECT_EQ(readFile(dir.file("d.bmp")), Bytes(64, 7)) << kib;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "b.bmp", "d.bmp"})) << kib;
        refused = true;
    }
    EXPECT_TRUE(refused);
}

// --any-bmp's sources of 8192 x 4096 (a 128 MiB result): an RLE8 stream,
// top-down, whose bands are read back from the places its scan keeps, and
// 32-bit bit fields in a sparse file with a few pixels set. Under 1, 2, 3
// and 4 CPUs (an RLE run is made on one thread whatever it may use), each
// takes a few megabytes and writes the same bytes.
TEST(E2eLargeFiles, AnyBmpSourcesStreamInBoundedMemoryOnEveryThreadCount) {
    if (access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "no taskset";
    const std::vector<int> cpus = allowedCpus();
    const std::int32_t width = 8192;
    const std::int32_t height = 4096;
    TempDir dir;

    // The RLE file: row r of the file is entry (7r mod 256) in its first
    // 8160 pixels (32 runs of 255) and the next entry in its last 32.
    std::vector<std::uint32_t> lut;
    for (std::uint32_t i = 0; i < 256; ++i) lut.push_back(i << 24 | (i * 0x00030507u & 0x00FFFFFFu));
    Bytes stream;
    for (std::int32_t row = 0; row < height; ++row) {
        const auto v = std::uint8_t(row * 7);
        for (int i = 0; i < 32; ++i) stream.insert(stream.end(), {255, v});
        stream.insert(stream.end(), {32, std::uint8_t(v + 1), 0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    writeFile(dir.file("rle.bmp"), anyBmpFile({.infoSize = 124, .width = width, .height = -height, .bits = 8,
                                               .compression = 1, .table = lut, .pixels = stream}));
    auto rlePixel = [&lut](std::int32_t x, std::int32_t y) {
        const auto v = std::uint8_t((4095 - y) * 7);
        return lut[x < 8160 ? v : std::uint8_t(v + 1)] & 0x00FFFFFFu;
    };

    // The bit-field file: 10-10-10-2, zero but for a few words.
    const std::string fields = dir.file("fields.bmp");
    writeFile(fields, anyBmpFile({.infoSize = 124, .width = width, .height = height, .bits = 32, .compression = 3,
                                  .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}}));
    const long long pixelsAt = 14 + 124;
    ASSERT_EQ(truncate(fields.c_str(), off_t(pixelsAt + 4LL * width * height)), 0);
    const std::int32_t spots[][2] = {{0, 0}, {width - 1, 0}, {4097, 2049}, {0, height - 1}, {width - 1, height - 1}};
    const std::uint32_t word = (3u << 30) | (1023u << 20) | (341u << 10) | 4u;  // red 255, green 85, blue 0
    {
        const int fd = open(fields.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const auto& p : spots) {
            const std::uint8_t b[4] = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                                       std::uint8_t(word >> 24)};
            ASSERT_EQ(pwrite(fd, b, 4, off_t(pixelsAt + 4LL * (std::int64_t(p[1]) * width + p[0]))), 4);
        }
        close(fd);
    }

    auto fieldsPixel = [&spots](std::int32_t x, std::int32_t y) {
        for (const auto& p : spots) {
            if (p[0] == x && p[1] == y) return 0x00FF5500u;
        }
        return 0u;
    };

    RunOptions options{dir.path()};
    if (!kSanitizerMemory && !kUserModeEmulator) options.addressSpaceLimit = 512L * 1024 * 1024;
    for (const char* source : {"rle.bmp", "fields.bmp"}) {
        SCOPED_TRACE(source);
        const bool rle = std::string(source) == "rle.bmp";
        std::uint64_t first = 0;
        for (std::size_t n = 1; n <= 4 && n <= cpus.size(); ++n) {
            SCOPED_TRACE(testing::Message() << n << " CPUs");
            const std::vector<int> pinned(cpus.begin(), cpus.begin() + std::ptrdiff_t(n));
            const RunResult r = runProgram("/usr/bin/taskset", {"taskset", "-c", cpuList(pinned), RASTREL_BINARY,
                                                                "--any-bmp", "d.bmp", "=", source, "or", ":0"},
                                           options);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_LT(r.maxRssKiB, 64 * 1024);
            // Read in pieces: a test program that held the picture would
            // count in the peak of the next child it forks.
            const int fd = open(dir.file("d.bmp").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            struct stat st {};
            EXPECT_EQ(fstat(fd, &st), 0);
            EXPECT_EQ(st.st_size, off_t(54 + 4LL * width * height));
            for (const auto& p : {std::array<std::int32_t, 2>{0, 0}, {8159, 0}, {8160, 0}, {width - 1, 1}, {17, 2048},
                                  {4097, 2049}, {0, height - 1}, {width - 1, height - 1}}) {
                EXPECT_EQ(pixelInFile(fd, width, p[0], p[1]), rle ? rlePixel(p[0], p[1]) : fieldsPixel(p[0], p[1]))
                    << p[0] << ", " << p[1];
            }
            std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the whole file
            std::vector<std::uint8_t> chunk(1 << 20);
            for (ssize_t got; (got = read(fd, chunk.data(), chunk.size())) > 0;) {
                for (ssize_t i = 0; i < got; ++i) hash = (hash ^ chunk[std::size_t(i)]) * 1099511628211ull;
            }
            close(fd);
            if (n == 1) {
                first = hash;
            } else {
                EXPECT_EQ(hash, first) << "the bytes differ from those made on one CPU";
            }
        }
    }
}

}  // namespace
