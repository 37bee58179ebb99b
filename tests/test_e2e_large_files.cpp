// Sources of 2 GiB and more are refused by their 64-bit size before any
// buffer is allocated; a buffer that cannot be had is code 14.
#include <gtest/gtest.h>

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

}  // namespace
