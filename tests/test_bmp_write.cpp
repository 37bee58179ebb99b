// The 32-bit file a run writes, made as a run makes it: the header of
// fillBmp32Header, the pixels in file order, both through ResultFile's
// steps. The bytes of the file, what a failure leaves, and the largest
// result a header can describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bmp_write.h"
#include "core/pixel_bytes.h"
#include "engine/result_file.h"
#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

// Writes width x |height| pixels (row 0 first) to path; the first step that
// fails decides the status, named by path.
Status writeResult(const std::string& path, std::vector<Pixel> pixels, std::int32_t width, std::int32_t height) {
    std::uint8_t header[kBmp32HeaderBytes];
    fillBmp32Header(header, width, height);
    pixelsToFileOrder(pixels.data(), pixels.size());
    ResultFile result;
    Status status = result.prepare(path.c_str(), bmp32FileBytes(width, height));
    if (status.ok()) status = result.open();
    if (status.ok()) status = result.write(header, sizeof header);
    if (status.ok()) status = result.write(pixels.data(), pixels.size() * sizeof(Pixel));
    if (status.ok()) status = result.finish();
    return status;
}

TEST(WriteResult, OnePixelIsA58ByteFile) {
    TempDir dir;
    const std::string path = dir.file("one.bmp");
    const Status status = writeResult(path, {0xAB332211}, 1, 1);
    EXPECT_TRUE(status.ok()) << statusText(status);
    const Bytes expected = {
        'B', 'M', 58, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,  // file header
        40, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0,  32, 0,  0, 0, 0, 0,  4, 0, 0, 0,
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // resolution and colour counts
        0x11, 0x22, 0x33, 0xAB,
    };
    EXPECT_EQ(readFile(path), expected);
}

TEST(WriteResult, HeaderFieldsAndPixelRunInOrder) {
    TempDir dir;
    const std::vector<Pixel> pixels = {1, 2, 3, 4, 5, 6, 0xFFFFFFFF, 0x80000000, 9, 10, 11, 12};
    ASSERT_TRUE(writeResult(dir.file("a.bmp"), pixels, 3, 4).ok());
    const Bytes file = readFile(dir.file("a.bmp"));
    EXPECT_EQ(file, expectedBmp32(3, 4, pixels));
    EXPECT_EQ(getU32(file, 2), 54u + 48u);
    EXPECT_EQ(getU32(file, 34), 48u);

    // The height goes into biHeight unchanged; the size counts its magnitude.
    ASSERT_TRUE(writeResult(dir.file("b.bmp"), pixels, 3, -4).ok());
    const Bytes down = readFile(dir.file("b.bmp"));
    EXPECT_EQ(down.size(), 54u + 48u);
    EXPECT_EQ(getU32(down, 22), std::uint32_t(-4));
    EXPECT_EQ(getU32(down, 34), 48u);
    EXPECT_EQ(getU32(down, 2), 102u);
}

TEST(WriteResult, AWrittenFileReadsBackToTheSamePixels) {
    TempDir dir;
    const std::vector<Pixel> pixels = {0x00010203, 0xFF040506, 0x7F070809, 0x000A0B0C, 0x12345678, 0};
    ASSERT_TRUE(writeResult(dir.file("a.bmp"), pixels, 2, 3).ok());
    const ReadPicture back = readPictureFile(dir.file("a.bmp"));
    ASSERT_TRUE(back.status.ok()) << statusText(back.status);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, pixels);
}

TEST(WriteResult, ReplacesAnExistingLargerFileWhole) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), Bytes(5000, 0xEE));
    EXPECT_TRUE(writeResult(dir.file("a.bmp"), {7}, 1, 1).ok());
    EXPECT_EQ(readFile(dir.file("a.bmp")), expectedBmp32(1, 1, {7}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

TEST(WriteResult, APathThatCannotBeCreatedGivesTheMessageAndNoFile) {
    TempDir dir;
    // A directory that is not there, and a directory, which is no file to write.
    for (const std::string& path : {dir.file("no/such/dir/out.bmp"), dir.path()}) {
        SCOPED_TRACE(path);
        const Status status = writeResult(path, {7}, 1, 1);
        EXPECT_EQ(status.kind, StatusKind::kCannotCreate);
        EXPECT_EQ(statusText(status), concat("File '", path, "' cannot create.\n"));
        EXPECT_TRUE(dir.list().empty());
    }
}

// bfSize and biSizeImage are 32-bit: a result whose file would pass 4 GiB
// cannot be described by its header. The file sizes are counted in 64 bits.
TEST(WriteResult, TheLargestResultIsTheOneItsHeaderCanDescribe) {
    struct Case {
        std::int32_t width, height;
        std::uint64_t fileBytes;
        bool fits;
    };
    const Case cases[] = {
        {65536, 16384, 4294967350ull, false},
        {1, -1073741824, 4294967350ull, false},
        {2147483647, 2, 17179869230ull, false},
        // 54 + 4 x 1073741810 is the last size below 2^32.
        {1073741810, 1, 4294967294ull, true},
        {1073741811, 1, 4294967298ull, false},
        {1, -1073741810, 4294967294ull, true},
        {1, 1, 58, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(bmp32FileBytes(c.width, c.height), c.fileBytes);
        EXPECT_EQ(bmp32FitsHeader(c.width, c.height), c.fits);
    }
}

// A run refuses such a result before it makes a destination or reads a
// pixel: an existing file stays as it was, and nothing is left beside it.
// The sources are 1-bit pictures of those sizes whose pixels take no disk
// space.
TEST(WriteResult, ARunRefusesAResultTooLargeForTheHeaderAndLeavesTheOldFile) {
    for (const auto& [w, h] : {std::pair{65536, 16384}, std::pair{2147483647, 2}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TempDir dir;
        writeFile(dir.file("old.bmp"), Bytes(100, 3));
        const long long stride = (std::int64_t(w) + 31) / 32 * 4;
        const long long size = 62 + stride * h;
        writeFile(dir.file("big.bmp"), bmpFile({.bfOffBits = 62, .biWidth = w, .biHeight = h, .biBitCount = 1},
                                               lutBytes({0x000000, 0xFFFFFF})));
        ASSERT_TRUE(resizeFile(dir.file("big.bmp"), size));
        const RunResult r = runRastrel({"old.bmp", "=", "not", "big.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "\n'old.bmp' = ~ 'big.bmp'\n\n");
        EXPECT_EQ(r.err, "File 'old.bmp' cannot create.\n");
        EXPECT_EQ(readFile(dir.file("old.bmp")), Bytes(100, 3));
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.bmp", "old.bmp"}));
    }
}

}  // namespace
