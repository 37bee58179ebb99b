// loadBmp and loadBmpBuffer: refusals and their outputs, and the 24/32-bit decoding.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bitmap/bmp_decode.h"
#include "whole_picture/whole_picture.h"
#include "support/run_program.h"

namespace {

// Runs generated BMP files through the loader and compares the resulting image, sizes and error
// text with exact expectations. Most tests build a file with bmpFile or trueColorFile and pass it
// to loadFile, which writes it to disk, loads it and packs the results into a Loaded. The buffer
// loader and the pixel decoder are also called directly, for a size that disagrees with the buffer
// and for depths the loader would turn away earlier. The tests share only these helpers and one
// constant picture, so their order does not matter.
struct Loaded {
    PixelImagePtr image;
    std::int32_t width;
    std::int32_t height;
    std::string err;
    std::vector<Pixel> run;  // the pixel run, row 0 first
};

// Loads through a real file, so the buffer is exactly the file's size and
// the sanitizer build sees any read past it.
Loaded loadFile(const Bytes& file) {
    TempDir dir;
    const std::string path = dir.file("in.bmp");
    writeFile(path, file);
    // The sizes start at 77 so that a refusal which leaves them untouched fails the checks for 0.
    Loaded r{nullptr, 77, 77, "", {}};
    testing::internal::CaptureStderr();
    r.image = loadBmp(path.c_str(), r.width, r.height);
    r.err = testing::internal::GetCapturedStderr();
    // A refused load leaves the run empty. Otherwise its length comes from the reported sizes, so
    // a wrong width or height also shows up when runs are compared.
    if (r.image) r.run.assign(imagePixels(r.image.get()), imagePixels(r.image.get()) + r.width * r.height);
    return r;
}

struct RefusalCase {
    const char* what;
    BmpFields f;
    // Total size in bytes, header included. It must be at least 54, because the body length is
    // computed as fileSize - 54 in an unsigned type.
    std::size_t fileSize;
    // The whole of stderr, compared exactly; an empty string means the file is refused without a
    // word.
    const char* err;
};

TEST(LoadBmp, RefusalsGiveNoImageAndSizes0) {
    // The sizes are chosen close to the limits. In "truncated rows", two 24-bit pixels take 6
    // bytes, padded to a stride of 8; the last row may drop its padding, so 54 + 8 + 6 = 68 bytes
    // are needed and 67 is one short. In "8-bit lut", the 60 - 54 = 6 bytes between header and
    // pixels hold one whole 4-byte entry, hence the 1 in the message.
    const RefusalCase cases[] = {
        {"not BM", {.bfType = 0x4D41}, 57, ""},
        {"reserved word", {.bfReserved2 = 1}, 57, ""},
        {"planes", {.biPlanes = 2}, 57, ""},
        {"biSizeImage", {.biSizeImage = 4}, 55, ""},
        {"32-bit offset", {.bfOffBits = 58, .biBitCount = 32}, 100, ""},
        {"24-bit offset", {.bfOffBits = 58}, 100, ""},
        {"8-bit lut", {.bfOffBits = 60, .biBitCount = 8}, 100, "Unexpected lut size. 60, 1\n"},
        {"1-bit lut", {.bfOffBits = 54, .biBitCount = 1}, 100, "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"truncated rows", {.biWidth = 2, .biHeight = 2}, 67, "Unexpected file size. 67, 68\n"},
        // Depths without a decoder are refused before the size test and any allocation.
        {"16 bits", {.biWidth = 2, .biHeight = 2, .biBitCount = 16}, 70, "Unsupported bit count. 16\n"},
        {"4 bits", {.bfOffBits = 118, .biBitCount = 4}, 200, "Unsupported bit count. 4\n"},
        {"0 bits", {.biBitCount = 0}, 60, "Unsupported bit count. 0\n"},
        {"65535 bits", {.biBitCount = 65535}, 60, "Unsupported bit count. 65535\n"},
        {"16 bits, width 0", {.biWidth = 0, .biBitCount = 16}, 60, "Unsupported bit count. 16\n"},
        {"16 bits, huge", {.biWidth = INT32_MAX, .biHeight = INT32_MAX, .biBitCount = 16}, 60,
         "Unsupported bit count. 16\n"},
        // Sizes with no image.
        {"width 0", {.biWidth = 0}, 57, "Couldn't allocate memory. destination\n"},
        {"width -1", {.biWidth = -1}, 57, "Couldn't allocate memory. destination\n"},
        {"width -2^31", {.biWidth = INT32_MIN}, 57, "Couldn't allocate memory. destination\n"},
        {"height 0", {.biHeight = 0}, 57, "Couldn't allocate memory. destination\n"},
        {"height -2^31", {.biHeight = INT32_MIN}, 57, "Couldn't allocate memory. destination\n"},
        {"32-bit height 0", {.biHeight = 0, .biBitCount = 32}, 58, "Couldn't allocate memory. destination\n"},
    };
    for (const RefusalCase& c : cases) {
        const Loaded r = loadFile(bmpFile(c.f, Bytes(c.fileSize - 54, 0x11)));
        EXPECT_EQ(r.image, nullptr) << c.what;
        EXPECT_EQ(r.width, 0) << c.what;
        EXPECT_EQ(r.height, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(LoadBmp, FileErrorsGiveNoImageAndSizes0) {
    TempDir dir;
    const std::string missing = dir.file("missing.bmp");
    std::int32_t w = 5;
    std::int32_t h = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadBmp(missing.c_str(), w, h), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), concat("'", missing, "' open error.\n"));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    // 54 bytes is a bare header with no pixel data, the largest size still refused as too small.
    const Loaded small = loadFile(Bytes(54, 0));
    EXPECT_EQ(small.image, nullptr);
    EXPECT_EQ(small.width, 0);
    EXPECT_EQ(small.height, 0);
}

// Pixels given top row first, as one looks at the picture, as 0xAARRGGBB.
const std::vector<std::uint32_t> kPicture3x2 = {
    0xA1102030, 0xA2405060, 0xA3708090,  // top row
    0xB4A0B0C0, 0xB5D0E0F0, 0xB6010203,  // bottom row
};

// The image's run holds the bottom row first.
std::vector<Pixel> bottomRowFirst(const std::vector<std::uint32_t>& topRowFirst, std::int32_t w,
                                  std::int32_t h, std::uint32_t mask) {
    std::vector<Pixel> out;
    // Walks the rows from last to first while keeping each row left to right. For the 3x2 picture
    // the source indexes come out as 3, 4, 5, 0, 1, 2.
    for (std::int32_t y = h - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < w; ++x) out.push_back(topRowFirst[std::size_t(y * w + x)] & mask);
    }
    return out;
}

TEST(LoadBmp, TrueColourBottomUpAndTopDownGiveTheSameImage) {
    for (std::uint16_t bits : {24, 32}) {
        // A 24-bit file stores no fourth byte, so the top byte of each expected pixel is cleared;
        // at 32 bits it must survive.
        const std::uint32_t mask = bits == 24 ? 0x00FFFFFF : 0xFFFFFFFF;
        const std::vector<Pixel> expected = bottomRowFirst(kPicture3x2, 3, 2, mask);
        for (bool topDown : {false, true}) {
            const Loaded r = loadFile(trueColorFile(bits, 3, 2, kPicture3x2, topDown));
            // This has to be an ASSERT, since the checks below dereference the image.
            ASSERT_NE(r.image, nullptr) << bits << (topDown ? " top-down" : " bottom-up");
            EXPECT_EQ(r.width, 3);
            EXPECT_EQ(r.height, 2);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.run, expected) << bits << (topDown ? " top-down" : " bottom-up");
            // Row 0 of the image is the bottom row of the picture.
            EXPECT_EQ(r.image.get()[0][0], kPicture3x2[3] & mask);
            EXPECT_EQ(r.image.get()[1][2], kPicture3x2[2] & mask);
        }
    }
}

TEST(LoadBmp, PaddingIsSkippedAndTheLastRowMayLackIt) {
    // Width 1 at 24 bits: stride 4, one padding byte per row (0xEE, never read
    // into a pixel). The last row stops right after its pixel.
    const Bytes oneWide = bmpFile({.biWidth = 1, .biHeight = 3},
                                  {0x01, 0x02, 0x03, 0xEE, 0x11, 0x12, 0x13, 0xEE, 0x21, 0x22, 0x23});
    // 4 + 4 + 3 body bytes after the 54-byte header: the final padding byte is really absent, so
    // reading it would run past the buffer.
    ASSERT_EQ(oneWide.size(), 65u);
    const Loaded a = loadFile(oneWide);
    ASSERT_NE(a.image, nullptr) << a.err;
    // Blue comes first in the file and lands in the low byte, so 01 02 03 becomes 0x030201.
    EXPECT_EQ(a.run, (std::vector<Pixel>{0x030201, 0x131211, 0x232221}));

    // Width 5 at 24 bits: stride 16, 15 bytes of pixels.
    Bytes body;
    for (int row = 0; row < 2; ++row) {
        // Row 0 holds 0x00 to 0x0E and row 1 holds 0x40 to 0x4E. All the values differ, so a wrong
        // stride or a shifted column changes the result.
        for (int i = 0; i < 15; ++i) body.push_back(std::uint8_t(row * 0x40 + i));
        if (row == 0) body.push_back(0xEE);
    }
    const Loaded b = loadFile(bmpFile({.biWidth = 5, .biHeight = 2}, body));
    ASSERT_NE(b.image, nullptr) << b.err;
    EXPECT_EQ(b.run, (std::vector<Pixel>{0x020100, 0x050403, 0x080706, 0x0B0A09, 0x0E0D0C, 0x424140, 0x454443,
                                         0x484746, 0x4B4A49, 0x4E4D4C}));

    // Top-down the same rules hold: the file's last row is the bottom row.
    const Loaded c = loadFile(bmpFile({.biWidth = 1, .biHeight = -3},
                                      {0x01, 0x02, 0x03, 0xEE, 0x11, 0x12, 0x13, 0xEE, 0x21, 0x22, 0x23}));
    ASSERT_NE(c.image, nullptr) << c.err;
    // The same bytes as the first case in reverse row order. loadFile sizes the run by the
    // reported height, so three pixels also mean that -3 came back as 3.
    EXPECT_EQ(c.run, (std::vector<Pixel>{0x232221, 0x131211, 0x030201}));
}

TEST(LoadBmp, FourthByteKeptAt32BitsAndZeroAt24) {
    const Loaded a = loadFile(bmpFile({.biWidth = 2, .biBitCount = 32}, {1, 2, 3, 0xAB, 4, 5, 6, 0xFF}));
    ASSERT_NE(a.image, nullptr);
    EXPECT_EQ(a.run, (std::vector<Pixel>{0xAB030201, 0xFF060504}));
    // The last two bytes are padding. A decoder that took four bytes per pixel without masking
    // would give 0x04030201 and 0xAB060504 here.
    const Loaded b = loadFile(bmpFile({.biWidth = 2}, {1, 2, 3, 4, 5, 6, 0xAB, 0xCD}));
    ASSERT_NE(b.image, nullptr);
    EXPECT_EQ(b.run, (std::vector<Pixel>{0x030201, 0x060504}));
}

// The odd biSize of 12 passes here at 24 bits; the suite table expects 8-bit files with a biSize
// of 64, 108 or 124 to be refused with a message.
TEST(LoadBmp, AcceptsWhatTheFieldsNeverExamineAndBiSizeImageZero) {
    // bfSize, biSize and the resolution and colour counts are not looked at.
    const Loaded r = loadFile(bmpFile({.bfSize = 3, .biSize = 12, .biXPelsPerMeter = -9, .biClrUsed = 99},
                                      {9, 8, 7}));
    ASSERT_NE(r.image, nullptr) << r.err;
    EXPECT_EQ(r.run, (std::vector<Pixel>{0x070809}));
}

TEST(LoadBmpBuffer, SameAsLoadingTheFile) {
    const Bytes file = trueColorFile(32, 3, 2, kPicture3x2, true);
    const Loaded fromFile = loadFile(file);
    std::int32_t w = 9;
    std::int32_t h = 9;
    PixelImagePtr image = loadBmpBuffer(file.data(), std::uint32_t(file.size()), w, h);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<Pixel>(imagePixels(image.get()), imagePixels(image.get()) + 6), fromFile.run);

    // The size given is the one checked, not what the buffer happens to hold.
    testing::internal::CaptureStderr();
    // The buffer still holds all 78 bytes (54 + 3 * 2 * 4), but the stated size is one less. The
    // sizes are 3 and 2 from the load above, so the zeros below show that a refusal resets them.
    EXPECT_EQ(loadBmpBuffer(file.data(), std::uint32_t(file.size() - 1), w, h), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unexpected file size. 77, 78\n");
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(loadBmpBuffer(nullptr, 100, w, h), nullptr);
}

// Calls the decoder directly because loadBmp refuses these depths before it allocates an image.
TEST(DecodePixels, ADepthWithoutADecoderGives1AndWritesNothing) {
    for (std::uint16_t bits : {16, 4, 2}) {
        // The body is all 0xFF, so a pixel copied from it would not be 0.
        const Bytes file = bmpFile({.biWidth = 2, .biHeight = 2, .biBitCount = bits}, Bytes(16, 0xFF));
        PixelImagePtr image = allocPixelImage(2, 2);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(decodePixels(file.data(), image.get()), 1) << bits;
        // This relies on allocPixelImage handing out zeroed pixels; without that, a 0 here would
        // say nothing about the decoder.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(imagePixels(image.get())[i], 0u) << bits;
    }
}

}  // namespace
