// A whole true-colour picture read as a run reads a source (openBmpSource
// or sourceFromMemory, then readRect over the whole picture): the refusals
// with their kinds and messages, and the 24/32-bit decoding, the same from
// a file and from memory.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

// The two ways a source is read: from a file, through the open a run makes
// (the header and table read at the open, the pixels at their offset), and
// from bytes in a block of exactly their size (the sanitizer build sees any
// read past it).
struct BothWays {
    ReadPicture fromFile;
    ReadPicture fromMemory;
    std::string path;  // the file's name, which its statuses carry
};

BothWays readBothWays(const TempDir& dir, const Bytes& file) {
    BothWays r;
    r.path = dir.file("in.bmp");
    writeFile(r.path, file);
    r.fromFile = readPictureFile(r.path);
    r.fromMemory = readPicture(file);
    return r;
}

struct RefusalCase {
    const char* what;
    BmpFields f;
    std::size_t fileSize;
    StatusKind kind;
    const char* message;
};

TEST(ReadWholePicture, RefusalsGiveTheirKindAndMessageEitherWay) {
    const char* const noSize = "Couldn't allocate memory. destination\n";
    const RefusalCase cases[] = {
        {"not BM", {.bfType = 0x4D41}, 57, StatusKind::kHeaderNotBmp, ""},
        {"reserved word", {.bfReserved2 = 1}, 57, StatusKind::kHeaderReservedNotZero, ""},
        {"planes", {.biPlanes = 2}, 57, StatusKind::kHeaderBadPlanes, ""},
        {"biSizeImage", {.biSizeImage = 4}, 55, StatusKind::kHeaderSizeImageBeyondFile, ""},
        {"32-bit offset", {.bfOffBits = 58, .biBitCount = 32}, 100, StatusKind::kHeaderBadOffset32, ""},
        {"24-bit offset", {.bfOffBits = 58}, 100, StatusKind::kHeaderBadOffset24, ""},
        {"8-bit lut", {.bfOffBits = 60, .biBitCount = 8}, 100, StatusKind::kHeaderBadLut8,
         "Unexpected lut size. 60, 1\n"},
        {"1-bit lut", {.bfOffBits = 54, .biBitCount = 1}, 100, StatusKind::kHeaderBadLut1,
         "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"truncated rows", {.biWidth = 2, .biHeight = 2}, 67, StatusKind::kHeaderTruncated,
         "Unexpected file size. 67, 68\n"},
        // Depths without a decoder are refused before the size test, and no pixel is read.
        {"16 bits", {.biWidth = 2, .biHeight = 2, .biBitCount = 16}, 70, StatusKind::kBadBitCount,
         "Unsupported bit count. 16\n"},
        {"4 bits, 2x2", {.biWidth = 2, .biHeight = 2, .biBitCount = 4}, 70, StatusKind::kBadBitCount,
         "Unsupported bit count. 4\n"},
        {"2 bits, 2x2", {.biWidth = 2, .biHeight = 2, .biBitCount = 2}, 70, StatusKind::kBadBitCount,
         "Unsupported bit count. 2\n"},
        {"4 bits", {.bfOffBits = 118, .biBitCount = 4}, 200, StatusKind::kBadBitCount, "Unsupported bit count. 4\n"},
        {"0 bits", {.biBitCount = 0}, 60, StatusKind::kBadBitCount, "Unsupported bit count. 0\n"},
        {"65535 bits", {.biBitCount = 65535}, 60, StatusKind::kBadBitCount, "Unsupported bit count. 65535\n"},
        {"16 bits, width 0", {.biWidth = 0, .biBitCount = 16}, 60, StatusKind::kBadBitCount,
         "Unsupported bit count. 16\n"},
        {"16 bits, huge", {.biWidth = INT32_MAX, .biHeight = INT32_MAX, .biBitCount = 16}, 60, StatusKind::kBadBitCount,
         "Unsupported bit count. 16\n"},
        // Sizes with no picture.
        {"width 0", {.biWidth = 0}, 57, StatusKind::kNoPictureSize, noSize},
        {"width -1", {.biWidth = -1}, 57, StatusKind::kNoPictureSize, noSize},
        {"width -2^31", {.biWidth = INT32_MIN}, 57, StatusKind::kNoPictureSize, noSize},
        {"height 0", {.biHeight = 0}, 57, StatusKind::kNoPictureSize, noSize},
        {"height -2^31", {.biHeight = INT32_MIN}, 57, StatusKind::kNoPictureSize, noSize},
        {"32-bit height 0", {.biHeight = 0, .biBitCount = 32}, 58, StatusKind::kNoPictureSize, noSize},
    };
    TempDir dir;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BothWays r = readBothWays(dir, bmpFile(c.f, Bytes(c.fileSize - 54, 0x11)));
        EXPECT_EQ(r.fromFile.status.kind, c.kind);
        EXPECT_EQ(statusText(r.fromFile.status), c.message);
        // Every status of an opened file is named by it: by the path's own
        // characters, which the status points to, not by a copy.
        EXPECT_STREQ(r.fromFile.status.name, r.path.c_str());
        EXPECT_EQ(static_cast<const void*>(r.fromFile.status.name), static_cast<const void*>(r.path.c_str()));
        EXPECT_TRUE(r.fromFile.pixels.empty());
        EXPECT_EQ(r.fromMemory.status.kind, c.kind);
        EXPECT_EQ(statusText(r.fromMemory.status), c.message);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.fromMemory.status.value[i], r.fromFile.status.value[i]) << i;
        EXPECT_TRUE(r.fromMemory.pixels.empty());
    }
}

// Pixels given top row first, as one looks at the picture, as 0xAARRGGBB.
const std::vector<std::uint32_t> kPicture3x2 = {
    0xA1102030, 0xA2405060, 0xA3708090,  // top row
    0xB4A0B0C0, 0xB5D0E0F0, 0xB6010203,  // bottom row
};

// The pixels as read, the bottom row first.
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

// The picture both ways read, which must agree; a refusal fails the test.
ReadPicture readAgreeing(const Bytes& file) {
    TempDir dir;
    const BothWays r = readBothWays(dir, file);
    EXPECT_TRUE(r.fromFile.status.ok()) << statusText(r.fromFile.status);
    EXPECT_TRUE(r.fromMemory.status.ok()) << statusText(r.fromMemory.status);
    EXPECT_EQ(r.fromFile.width, r.fromMemory.width);
    EXPECT_EQ(r.fromFile.height, r.fromMemory.height);
    EXPECT_EQ(r.fromFile.pixels, r.fromMemory.pixels);
    return r.fromFile;
}

std::vector<Pixel> pixelsBothWays(const Bytes& file) { return readAgreeing(file).pixels; }

TEST(ReadWholePicture, TrueColourBottomUpAndTopDownGiveTheSamePicture) {
    for (std::uint16_t bits : {24, 32}) {
        const std::uint32_t mask = bits == 24 ? 0x00FFFFFF : 0xFFFFFFFF;
        const std::vector<Pixel> expected = bottomRowFirst(kPicture3x2, 3, 2, mask);
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << (topDown ? " top-down" : " bottom-up"));
            const ReadPicture r = readAgreeing(trueColorFile(bits, 3, 2, kPicture3x2, topDown));
            EXPECT_EQ(r.width, 3);
            EXPECT_EQ(r.height, 2);
            ASSERT_EQ(r.pixels, expected);
            // Row 0 is the bottom row of the picture.
            EXPECT_EQ(r.pixels[0], kPicture3x2[3] & mask);
            EXPECT_EQ(r.pixels[1 * 3 + 2], kPicture3x2[2] & mask);
        }
    }
}

TEST(ReadWholePicture, PaddingIsSkippedAndTheLastRowMayLackIt) {
    // Width 1 at 24 bits: stride 4, one padding byte per row (0xEE, never read
    // into a pixel). The last row stops right after its pixel.
    const Bytes oneWide = bmpFile({.biWidth = 1, .biHeight = 3},
                                  {0x01, 0x02, 0x03, 0xEE, 0x11, 0x12, 0x13, 0xEE, 0x21, 0x22, 0x23});
    ASSERT_EQ(oneWide.size(), 65u);
    EXPECT_EQ(pixelsBothWays(oneWide), (std::vector<Pixel>{0x030201, 0x131211, 0x232221}));

    // Width 5 at 24 bits: stride 16, 15 bytes of pixels.
    Bytes body;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 15; ++i) body.push_back(std::uint8_t(row * 0x40 + i));
        if (row == 0) body.push_back(0xEE);
    }
    EXPECT_EQ(pixelsBothWays(bmpFile({.biWidth = 5, .biHeight = 2}, body)),
              (std::vector<Pixel>{0x020100, 0x050403, 0x080706, 0x0B0A09, 0x0E0D0C, 0x424140, 0x454443, 0x484746,
                                  0x4B4A49, 0x4E4D4C}));

    // Top-down the same rules hold: the file's last row is the bottom row.
    EXPECT_EQ(pixelsBothWays(bmpFile({.biWidth = 1, .biHeight = -3},
                                     {0x01, 0x02, 0x03, 0xEE, 0x11, 0x12, 0x13, 0xEE, 0x21, 0x22, 0x23})),
              (std::vector<Pixel>{0x232221, 0x131211, 0x030201}));
}

TEST(ReadWholePicture, FourthByteKeptAt32BitsAndZeroAt24) {
    EXPECT_EQ(pixelsBothWays(bmpFile({.biWidth = 2, .biBitCount = 32}, {1, 2, 3, 0xAB, 4, 5, 6, 0xFF})),
              (std::vector<Pixel>{0xAB030201, 0xFF060504}));
    EXPECT_EQ(pixelsBothWays(bmpFile({.biWidth = 2}, {1, 2, 3, 4, 5, 6, 0xAB, 0xCD})),
              (std::vector<Pixel>{0x030201, 0x060504}));
}

TEST(ReadWholePicture, AcceptsWhatTheFieldsNeverExamineAndBiSizeImageZero) {
    // bfSize, biSize and the resolution and colour counts are not looked at.
    EXPECT_EQ(pixelsBothWays(bmpFile({.bfSize = 3, .biSize = 12, .biXPelsPerMeter = -9, .biClrUsed = 99}, {9, 8, 7})),
              (std::vector<Pixel>{0x070809}));
}

// In memory the size given is the one checked, not what the block holds.
TEST(ReadWholePicture, InMemoryTheSizeGivenIsChecked) {
    const Bytes file = trueColorFile(32, 3, 2, kPicture3x2, true);
    const ReadPicture whole = readPicture(file.data(), std::uint32_t(file.size()));
    ASSERT_TRUE(whole.status.ok());
    EXPECT_EQ(whole.pixels, bottomRowFirst(kPicture3x2, 3, 2, 0xFFFFFFFF));

    const ReadPicture cut = readPicture(file.data(), std::uint32_t(file.size() - 1));
    EXPECT_EQ(cut.status.kind, StatusKind::kHeaderTruncated);
    EXPECT_EQ(statusText(cut.status), "Unexpected file size. 77, 78\n");
    EXPECT_TRUE(cut.pixels.empty());

    const ReadPicture none = readPicture(nullptr, 100);
    EXPECT_EQ(none.status.kind, StatusKind::kHeaderNoData);
    EXPECT_EQ(statusText(none.status), "");
}

}  // namespace
