// writeBmp32 called directly: the bytes of the file, and what a failure leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_picture/whole_picture.h"
#include "support/run_program.h"

namespace {

// Checks the exact bytes writeBmp32 produces and the state of the directory after success or
// failure. The write helper captures stderr around one call, then reads the path back, so a test
// sees return code, message and file content together. Expected files are spelled out byte by
// byte, built by expectedBmp32, or confirmed by loading the result again. Each test works in its
// own TempDir, which lets it list the directory and notice stray files.
struct Written {
    int rc;
    std::string err;
    Bytes file;
};

Written write(const std::string& path, const std::vector<Pixel>& pixels, std::int32_t w, std::int32_t h) {
    testing::internal::CaptureStderr();
    const int rc = writeBmp32(path.c_str(), pixels.data(), w, h);
    // Braced initialisers are evaluated left to right, so the capture ends before the file is read
    // back.
    return {rc, testing::internal::GetCapturedStderr(), readFile(path)};
}

TEST(WriteBmp32, OnePixelIsA58ByteFile) {
    TempDir dir;
    const Written r = write(dir.file("one.bmp"), {0xAB332211}, 1, 1);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    // 54 header bytes plus one 4-byte pixel make 58. The pixel 0xAB332211 is stored low byte
    // first, as 11 22 33 AB.
    const Bytes expected = {
        'B', 'M', 58, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,  // file header
        40, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0,  32, 0,  0, 0, 0, 0,  4, 0, 0, 0,
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // resolution and colour counts
        0x11, 0x22, 0x33, 0xAB,
    };
    EXPECT_EQ(r.file, expected);
}

TEST(WriteBmp32, HeaderFieldsAndPixelRunInOrder) {
    TempDir dir;
    // Twelve pixels for 3 x 4, including values with the top bit set, which must reach the file
    // unchanged.
    const std::vector<Pixel> pixels = {1, 2, 3, 4, 5, 6, 0xFFFFFFFF, 0x80000000, 9, 10, 11, 12};
    const Written r = write(dir.file("a.bmp"), pixels, 3, 4);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.file, expectedBmp32(3, 4, pixels));
    EXPECT_EQ(getU32(r.file, 2), 54u + 48u);
    EXPECT_EQ(getU32(r.file, 34), 48u);

    // The height goes into biHeight unchanged; the size counts its magnitude.
    const Written down = write(dir.file("b.bmp"), pixels, 3, -4);
    ASSERT_EQ(down.rc, 0);
    EXPECT_EQ(down.file.size(), 54u + 48u);
    EXPECT_EQ(getU32(down.file, 22), std::uint32_t(-4));
    EXPECT_EQ(getU32(down.file, 34), 48u);
    EXPECT_EQ(getU32(down.file, 2), 102u);
}

TEST(WriteBmp32, WrittenFileLoadsBackToTheSamePixels) {
    TempDir dir;
    // The fourth bytes vary (00, FF, 7F, 12), so the round trip also shows that they are neither
    // cleared nor forced to one value.
    const std::vector<Pixel> pixels = {0x00010203, 0xFF040506, 0x7F070809, 0x000A0B0C, 0x12345678, 0};
    ASSERT_EQ(write(dir.file("a.bmp"), pixels, 2, 3).rc, 0);
    std::int32_t w = 0;
    std::int32_t h = 0;
    PixelImagePtr image = loadBmp(dir.file("a.bmp").c_str(), w, h);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(std::vector<Pixel>(imagePixels(image.get()), imagePixels(image.get()) + 6), pixels);
}

TEST(WriteBmp32, ReplacesAnExistingLargerFileWhole) {
    TempDir dir;
    // The old file is far longer than the 58 bytes to come, so any leftover tail would show in the
    // comparison.
    writeFile(dir.file("a.bmp"), Bytes(5000, 0xEE));
    const Written r = write(dir.file("a.bmp"), {7}, 1, 1);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.file, expectedBmp32(1, 1, {7}));
    // The listing also proves that no helper file stays behind.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

TEST(WriteBmp32, APathThatCannotBeCreatedGivesTheMessageAndNoFile) {
    TempDir dir;
    const std::string path = dir.file("no/such/dir/out.bmp");
    const Written r = write(path, {7}, 1, 1);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, concat("File '", path, "' cannot create.\n"));
    EXPECT_TRUE(dir.list().empty());

    // A directory is no file to write.
    const Written d = write(dir.path(), {7}, 1, 1);
    EXPECT_EQ(d.rc, -1);
    EXPECT_EQ(d.err, concat("File '", dir.path(), "' cannot create.\n"));
    EXPECT_TRUE(dir.list().empty());
}

// bfSize and biSizeImage are 32-bit: a result whose file would pass 4 GiB
// cannot be described by its header, and no file is made (nor any pixel read).
TEST(WriteBmp32, AResultTooLargeForTheHeaderIsRefusedWithoutAFile) {
    TempDir dir;
    writeFile(dir.file("old.bmp"), Bytes(100, 3));
    // One pixel stands in for sizes that claim far more, so the refusal must come before the
    // pixels are read.
    const Pixel none[1] = {0};
    // 65536 * 16384 * 4 is exactly 2^32 bytes, which would wrap to 0 in 32-bit arithmetic. The
    // second pair reaches the same total through a negative height, and the third is close to 16
    // GiB.
    for (const auto& [w, h] : {std::pair{65536, 16384}, std::pair{1, -1073741824}, std::pair{2147483647, 2}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeBmp32(dir.file("old.bmp").c_str(), none, w, h), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), concat("File '", dir.file("old.bmp"), "' cannot create.\n"));
        // The old content must survive, so the size has to be tested before the file is opened for
        // writing.
        EXPECT_EQ(readFile(dir.file("old.bmp")), Bytes(100, 3));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"old.bmp"});
    }
}

}  // namespace
