// readWholeFile (codes 11 to 16) and allocPixelImage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "whole_picture/whole_picture.h"
#include "whole_picture/pixel_image.h"
#include "support/run_program.h"

namespace {

struct ReadResult {
    int code;
    bool hasBuffer;
    std::int32_t size;
    std::string err;
    Bytes bytes;
};

ReadResult readWhole(const std::string& path) {
    // Outputs that hold something on entry must be emptied on failure.
    FileBuffer buffer(static_cast<std::uint8_t*>(std::malloc(16)));
    std::int32_t size = 99;
    testing::internal::CaptureStderr();
    const int code = readWholeFile(path.c_str(), buffer, size);
    ReadResult r{code, buffer != nullptr, size, testing::internal::GetCapturedStderr(), {}};
    if (buffer && size > 0) r.bytes.assign(buffer.get(), buffer.get() + size);
    return r;
}

TEST(ReadWholeFile, MissingFileGives11) {
    TempDir dir;
    const std::string path = dir.file("missing.bmp");
    const ReadResult r = readWhole(path);
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.err, concat("'", path, "' open error.\n"));
    EXPECT_FALSE(r.hasBuffer);
    EXPECT_EQ(r.size, 0);
}

TEST(ReadWholeFile, FilesOf54BytesOrFewerGive13) {
    TempDir dir;
    for (std::size_t n : {0, 1, 53, 54}) {
        const std::string path = dir.file(concat("f", std::to_string(n)));
        writeFile(path, Bytes(n, 'B'));
        const ReadResult r = readWhole(path);
        EXPECT_EQ(r.code, 13) << n;
        EXPECT_EQ(r.err, concat("'", path, "' file size erro. too small(", std::to_string(n), " Byte)\n"));
        EXPECT_FALSE(r.hasBuffer) << n;
        EXPECT_EQ(r.size, 0) << n;
    }
}

TEST(ReadWholeFile, A55ByteFileIsReadWhole) {
    TempDir dir;
    Bytes content(55);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 7 + 1);
    writeFile(dir.file("a"), content);
    const ReadResult r = readWhole(dir.file("a"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.size, 55);
    EXPECT_EQ(r.bytes, content);
}

TEST(ReadWholeFile, AnUnreadableSizeGives15) {
    // A directory opens and has a size, but reading it fails.
    TempDir dir;
    const std::string sub = dir.file("sub");
    ASSERT_TRUE(makeDirectory(sub));
    for (int i = 0; i < 8; ++i) writeFile(sub + "/entry-with-a-long-name-" + std::to_string(i), {});
    struct stat st {};
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    if (st.st_size <= 54) GTEST_SKIP() << "directories on this file system report " << st.st_size << " bytes";
    const ReadResult r = readWhole(sub);
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(r.err, concat("'", sub, "' read error.\n"));
    EXPECT_FALSE(r.hasBuffer);
    EXPECT_EQ(r.size, 0);
}

TEST(ReadWholeFile, FilesOf2GiBOrMoreGive16WithTheirWholeSize) {
    TempDir dir;
    // 4 GiB + 10 would be a 10-byte file if the size were cut to 32 bits.
    for (long long n : {2147483648LL, 2147483649LL, 4294967306LL, 4294967296LL + 60}) {
        const std::string path = dir.file("big");
        ASSERT_TRUE(makeSparseFile(path, n));
        const ReadResult r = readWhole(path);
        EXPECT_EQ(r.code, 16) << n;
        EXPECT_EQ(r.err, concat("'", path, "' file size error. too large(", std::to_string(n), " Byte)\n"));
        EXPECT_FALSE(r.hasBuffer) << n;
        EXPECT_EQ(r.size, 0) << n;
    }
}

TEST(AllocPixelImage, NoImageForSidesOf0OrLessOrTooLarge) {
    const std::int32_t sizes[][2] = {
        {0, 1},         {1, 0},          {0, 0},         {-1, 5},         {5, -1},
        {INT32_MIN, 1}, {1, INT32_MIN},  {-7, -7},       {INT32_MAX, INT32_MAX},
        {INT32_MAX, 0x40000000},         {1 << 20, 1 << 20},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(allocPixelImage(s[0], s[1]), nullptr) << s[0] << " x " << s[1];
    }
}

TEST(AllocPixelImage, OneZeroedBlockWithTheRowTableBeforeTheRun) {
    const std::int32_t sizes[][2] = {{1, 1}, {3, 4}, {4, 3}, {1, 7}, {7, 1}};
    for (const auto& s : sizes) {
        const std::int32_t w = s[0];
        const std::int32_t h = s[1];
        PixelImagePtr image = allocPixelImage(w, h);
        ASSERT_NE(image, nullptr);
        Pixel** rows = image.get();
        // The run follows the table of h pointers in the same block.
        EXPECT_EQ(static_cast<void*>(rows[0]), static_cast<void*>(rows + h)) << w << "x" << h;
        EXPECT_EQ(imagePixels(rows), rows[0]);
        for (std::int32_t y = 0; y < h; ++y) {
            EXPECT_EQ(rows[y], rows[0] + y * w) << w << "x" << h << " row " << y;
            for (std::int32_t x = 0; x < w; ++x) EXPECT_EQ(rows[y][x], 0u);
        }
        // Every pixel of the run is writable (the sanitizer build checks the bounds).
        for (std::int32_t i = 0; i < w * h; ++i) rows[0][i] = Pixel(i + 1);
        EXPECT_EQ(rows[h - 1][w - 1], Pixel(w * h));
    }
}

}  // namespace
