// A source file as the program reads it: the size tests, the refusals of
// a file that cannot be opened or is too small, and a large file held
// whole in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bmp_source.h"
#include "support/bmp_bytes.h"
#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

TEST(SourceFile, AMissingFileIsAnOpenError) {
    TempDir dir;
    const std::string path = dir.file("missing.bmp");
    SourceFile source;
    const Status status = openBmpSource(path.c_str(), source);
    EXPECT_EQ(status.kind, StatusKind::kOpenError);
    EXPECT_EQ(statusText(status), concat("'", path, "' open error.\n"));
}

// 54 bytes are too small as a file (its size is tested before its header)
// and no data in memory.
TEST(SourceFile, A54ByteFileIsTooSmall) {
    TempDir dir;
    const std::string path = dir.file("small.bmp");
    const Bytes bytes(54, 0);
    writeFile(path, bytes);
    SourceFile source;
    const Status status = openBmpSource(path.c_str(), source);
    EXPECT_EQ(status.kind, StatusKind::kTooSmall);
    EXPECT_EQ(status.value[0], 54);
    EXPECT_EQ(statusText(status), concat("'", path, "' file size erro. too small(54 Byte)\n"));

    SourceFile inMemory;
    const Status held = sourceFromMemory(bytes.data(), std::uint32_t(bytes.size()), "small.bmp", inMemory);
    EXPECT_EQ(held.kind, StatusKind::kHeaderNoData);
    EXPECT_EQ(statusText(held), "");
}

// 54 bytes or fewer are too small; 55 pass (the header test comes next);
// 2 GiB or more are too large, tested on the whole 64-bit size so that
// 4 GiB + 10 is never taken for 10.
TEST(SourceFile, TheSizeTestsTakeTheWholeSize) {
    for (const long long n : {0LL, 1LL, 53LL, 54LL}) {
        const Status status = checkFileSize("f", n);
        EXPECT_EQ(status.kind, StatusKind::kTooSmall) << n;
        EXPECT_EQ(statusText(status), concat("'f' file size erro. too small(", std::to_string(n), " Byte)\n"));
    }
    for (const long long n : {55LL, 56LL, 2147483647LL}) EXPECT_TRUE(checkFileSize("f", n).ok()) << n;
    for (const long long n : {2147483648LL, 2147483649LL, 4294967306LL, 4294967296LL + 60}) {
        const Status status = checkFileSize("f", n);
        EXPECT_EQ(status.kind, StatusKind::kTooLarge) << n;
        EXPECT_EQ(statusText(status), concat("'f' file size error. too large(", std::to_string(n), " Byte)\n"));
    }
}

// Sparse files of those sizes, through the whole open.
TEST(SourceFile, FilesOf2GiBOrMoreAreTooLargeWithTheirWholeSize) {
    TempDir dir;
    for (const long long n : {2147483648LL, 4294967306LL}) {
        const std::string path = dir.file("big");
        ASSERT_TRUE(makeSparseFile(path, n));
        SourceFile source;
        const Status status = openBmpSource(path.c_str(), source);
        EXPECT_EQ(status.kind, StatusKind::kTooLarge) << n;
        EXPECT_EQ(statusText(status), concat("'", path, "' file size error. too large(", std::to_string(n), " Byte)\n"));
    }
}

// A picture of 9 MiB and more, held whole: every byte as the file has it,
// however many reads that takes.
TEST(SourceFile, ALargeFileIsHeldWhole) {
    TempDir dir;
    const std::int32_t width = 1531, height = 1543;  // about 9 MiB, not a multiple of anything
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 2654435761u + (i >> 12));
    const Bytes bytes = trueColorFile(32, width, height, pixels);
    const std::string path = dir.file("big.bmp");
    writeFile(path, bytes);
    SourceFile source;
    ASSERT_TRUE(openBmpSource(path.c_str(), source).ok());
    ASSERT_TRUE(holdSourceWhole(source).ok());
    ASSERT_NE(source.bytes, nullptr);
    ASSERT_EQ(source.size, bytes.size());
    EXPECT_TRUE(Bytes(source.bytes, source.bytes + source.size) == bytes);
}

}  // namespace
