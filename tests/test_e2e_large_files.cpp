// Sources of 2 GiB and more are refused by their 64-bit size before any
// buffer is allocated; a buffer that cannot be had is code 14.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/run_program.h"

namespace {

// Far below any of the file sizes used here, far above what the program needs.
constexpr long kMaxRssKiB = 512 * 1024;

RunOptions boundedRun(const TempDir& dir) {
    RunOptions options{dir.path()};
    // Under AddressSanitizer the shadow memory needs far more address space.
    if (!kAddressSanitizer) options.addressSpaceLimit = 1024L * 1024 * 1024;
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

TEST(E2eLargeFiles, NoMemoryForTheBufferGives14) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    TempDir dir;
    // 1.5 GiB: accepted by its size, but more than the child may map.
    ASSERT_TRUE(makeSparseFile(dir.file("big.bmp"), 1536LL * 1024 * 1024));
    const RunResult r = runRastrel({"d.bmp", "=", "not", "big.bmp"}, boundedRun(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Couldn't allocate memory.\n");
    EXPECT_FALSE(fileExists(dir.file("d.bmp")));
}

TEST(E2eLargeFiles, NoMemoryForTheResultImageEndsSilentlyBeforeTheEcho) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    // A black 24-bit picture of 8192 x 8192 (192 MiB, sparse). Loading needs
    // the file and the image at once (192 + 256 MiB), the run then the first
    // image and the result (256 + 256 MiB): a limit in between lets the
    // source load and leaves no room for the result.
    TempDir dir;
    const std::uint32_t side = 8192;
    const long long size = 54 + 3LL * side * side;
    writeFile(dir.file("huge.bmp"), headerBytes({.bfSize = std::uint32_t(size), .biWidth = side, .biHeight = side}));
    ASSERT_EQ(truncate(dir.file("huge.bmp").c_str(), off_t(size)), 0);
    // The limit that falls in between depends a little on the platform's
    // libraries: the first limit that gets past loading must stop at the result.
    bool silentStop = false;
    for (long mib = 400; mib <= 640 && !silentStop; mib += 10) {
        writeFile(dir.file("d.bmp"), Bytes(64, 7));
        RunOptions options{dir.path()};
        options.addressSpaceLimit = mib * 1024 * 1024;
        const RunResult r = runRastrel({"d.bmp", "=", "not", "huge.bmp"}, options);
        ASSERT_NE(r.status, 0) << "the whole run fit in " << mib << " MiB before any limit stopped the result";
        EXPECT_EQ(r.out, "") << mib;
        EXPECT_EQ(readFile(dir.file("d.bmp")), Bytes(64, 7)) << mib;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"d.bmp", "huge.bmp"})) << mib;
        if (r.err.empty()) {
            EXPECT_EQ(r.status, 1);
            silentStop = true;
        } else {
            EXPECT_TRUE(r.err == "Couldn't allocate memory.\n" || r.err == "Couldn't allocate memory. destination\n")
                << mib << ": " << r.err;
        }
    }
    EXPECT_TRUE(silentStop);
}

}  // namespace
