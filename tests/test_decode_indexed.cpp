// 8-bit and 1-bit sources: colour-table lookup, bit order, row order, the
// bytes a decoder may read, and the header tests that guard them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/bmp_source.h"
#include "support/bmp_bytes.h"
#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// Reads a file through sourceFromMemory and readRect, from a block of
// exactly its size, so that under the sanitizer build a read one byte past
// the end is caught.
ReadPicture load(const Bytes& file) { return readPicture(file); }

// The header test's verdict on a whole file.
Status check(const Bytes& file) {
    BmpLayout layout;
    return acceptBmpHeader(file.data(), std::uint32_t(file.size()), layout);
}

// Entry i of a table of n distinct entries, every byte of the word in use.
std::uint32_t entryWord(std::size_t i) { return 0x9E3779B1u * std::uint32_t(i + 1); }

Pixels distinctTable(std::size_t n) {
    Pixels t;
    for (std::size_t i = 0; i < n; ++i) t.push_back(entryWord(i));
    return t;
}

Bytes allIndexes() {
    Bytes row;
    for (int i = 0; i < 256; ++i) row.push_back(std::uint8_t(i));
    return row;
}

std::string sizeMessage(std::size_t fileSize, std::size_t need) {
    return "Unexpected file size. " + std::to_string(fileSize) + ", " + std::to_string(need) + "\n";
}

// ---------------------------------------------------------------- 8 bits

TEST(Decode8, SixteenEntriesNameOnlyTheFirstSixteenIndexes) {
    const Pixels lut = distinctTable(16);
    const ReadPicture r = load(indexedFile(8, 256, 1, lut, {allIndexes()}));
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    Pixels expected(256, 0);
    for (std::size_t i = 0; i < 16; ++i) expected[i] = lut[i];
    EXPECT_EQ(r.pixels, expected);
}

TEST(Decode8, ATableLongerThan256EntriesIsUsedUpToIndex255AndThePixelsFollowIt) {
    const Pixels lut = distinctTable(300);
    const Bytes file = indexedFile(8, 256, 1, lut, {allIndexes()});
    ASSERT_EQ(getU32(file, 10), 54u + 4 * 300);
    const ReadPicture r = load(file);
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    EXPECT_EQ(r.pixels, Pixels(lut.begin(), lut.begin() + 256));
}

TEST(Decode8, NoTableAtAllGivesBlackEverywhere) {
    // bfOffBits 54: the index bytes follow the header at once; none of
    // them may be taken for a colour.
    const ReadPicture r = load(indexedFile(8, 5, 2, {}, {{0, 1, 2, 0x80, 0xFF}, {0xFF, 0xFE, 0, 7, 9}}));
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    EXPECT_EQ(r.pixels, Pixels(10, 0));
}

TEST(Decode8, EveryPixelTakesTheWholeEntryWithItsReservedByte) {
    const ReadPicture r = load(indexedFile(8, 3, 1, {0xAB102030, 0x00FFFFFF, 0xFF000000}, {{0, 2, 0}}));
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    EXPECT_EQ(r.pixels, (Pixels{0xAB102030, 0xFF000000, 0xAB102030}));
}

TEST(Decode8, RowOrderFollowsTheSignOfTheHeight) {
    const Pixels lut = {0x00000011, 0x00000022, 0x00000033};
    const std::vector<Bytes> fileRows = {{0}, {1}, {2}};
    const ReadPicture bottomUp = load(indexedFile(8, 1, 3, lut, fileRows));
    const ReadPicture topDown = load(indexedFile(8, 1, -3, lut, fileRows));
    ASSERT_TRUE(bottomUp.status.ok() && topDown.status.ok());
    EXPECT_EQ(bottomUp.pixels, (Pixels{0x11, 0x22, 0x33}));
    EXPECT_EQ(topDown.pixels, (Pixels{0x33, 0x22, 0x11}));
    EXPECT_EQ(topDown.height, 3);
}

TEST(Decode8, PaddingOfEveryRowIsSkipped) {
    // Width 5: stride 8, so each row has three padding bytes, here set to
    // indexes that would show if they were decoded.
    const Pixels lut = distinctTable(8);
    Bytes body = lutBytes(lut);
    const Bytes rows = {1, 2, 3, 4, 5, 7, 7, 7, /**/ 6, 5, 4, 3, 2, 7, 7, 7};
    body.insert(body.end(), rows.begin(), rows.end());
    BmpFields f;
    f.biBitCount = 8;
    f.biWidth = 5;
    f.biHeight = 2;
    f.bfOffBits = 54 + 32;
    const ReadPicture r = load(bmpFile(f, body));
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    EXPECT_EQ(r.pixels, (Pixels{lut[1], lut[2], lut[3], lut[4], lut[5], lut[6], lut[5], lut[4], lut[3], lut[2]}));
}

// ---------------------------------------------------------------- 1 bit

const Pixels kTwoEntries = {0xAB123456, 0x5A0000FF};

TEST(Decode1, MostSignificantBitIsTheLeftmostPixel) {
    const std::uint32_t e0 = kTwoEntries[0], e1 = kTwoEntries[1];
    struct Case {
        const char* name;
        std::int32_t width, biHeight;
        std::vector<Bytes> fileRows;
        Pixels expected;
    };
    const Case cases[] = {
        {"width 9, 0x80 0x80", 9, 1, {{0x80, 0x80}}, {e1, e0, e0, e0, e0, e0, e0, e0, e1}},
        {"width 1, 0x7F: low bits ignored", 1, 1, {{0x7F}}, {e0}},
        {"width 1, 0x80", 1, 1, {{0x80}}, {e1}},
        {"width 8 top-down, 0xF0 then 0x0F", 8, -2, {{0xF0}, {0x0F}},
         {e0, e0, e0, e0, e1, e1, e1, e1, /**/ e1, e1, e1, e1, e0, e0, e0, e0}},
        {"width 8 bottom-up, 0xF0 then 0x0F", 8, 2, {{0xF0}, {0x0F}},
         {e1, e1, e1, e1, e0, e0, e0, e0, /**/ e0, e0, e0, e0, e1, e1, e1, e1}},
        {"width 5, 0xA8 with the last three bits set", 5, 1, {{0xAF}}, {e1, e0, e1, e0, e1}},
    };
    for (const Case& c : cases) {
        const ReadPicture r = load(indexedFile(1, c.width, c.biHeight, kTwoEntries, c.fileRows));
        ASSERT_TRUE(r.status.ok()) << c.name << ": " << statusText(r.status);
        EXPECT_EQ(r.pixels, c.expected) << c.name;
    }
}

TEST(Decode1, TheTableDecidesTheColourNotTheBit) {
    // White as entry 0 and black as entry 1: set bits become black.
    const ReadPicture r = load(indexedFile(1, 4, 1, {0x00FFFFFF, 0x00000000}, {{0xA0}}));
    ASSERT_TRUE(r.status.ok()) << statusText(r.status);
    EXPECT_EQ(r.pixels, (Pixels{0, 0x00FFFFFF, 0, 0x00FFFFFF}));
}

// A picture of width x 3 pixels in an irregular pattern, written in both
// row orders, with every bit beyond the width set so that it would show.
TEST(Decode1, WidthsAcrossByteBoundariesInBothRowOrders) {
    const std::int32_t height = 3;
    for (std::int32_t width : {1, 5, 8, 9, 33}) {
        auto bit = [](std::int32_t x, std::int32_t y) { return (x * 5 + y * 3) % 7 < 3; };
        Pixels expected;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) expected.push_back(kTwoEntries[bit(x, y) ? 1 : 0]);
        }
        for (bool topDown : {false, true}) {
            std::vector<Bytes> fileRows;
            for (std::int32_t f = 0; f < height; ++f) {
                const std::int32_t y = topDown ? height - 1 - f : f;
                Bytes row(std::size_t(width + 7) / 8, 0);
                for (std::int32_t x = 0; x < width; ++x) {
                    if (bit(x, y)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
                }
                if (width % 8 != 0) row.back() |= std::uint8_t(0xFF >> (width % 8));
                fileRows.push_back(row);
            }
            const ReadPicture r = load(indexedFile(1, width, topDown ? -height : height, kTwoEntries, fileRows));
            ASSERT_TRUE(r.status.ok()) << "width " << width << ": " << statusText(r.status);
            EXPECT_EQ(r.width, width);
            EXPECT_EQ(r.pixels, expected) << "width " << width << (topDown ? " top-down" : " bottom-up");
        }
    }
}

// ------------------------------------------------- the bytes that are read

// A file that ends right after the last pixel byte of its last row decodes
// completely; one byte less is refused, naming both sizes. The strides and
// the bytes that carry pixels are written out here as the format has them.
TEST(IndexedFileSize, ALastRowWithoutPaddingDecodesAndOneByteLessIsRefused) {
    struct Case {
        std::uint16_t bits;
        std::int32_t width;
        std::size_t stride, pixelBytes;
    };
    const Case cases[] = {
        {8, 1, 4, 1}, {8, 4, 4, 4}, {8, 5, 8, 5}, {8, 256, 256, 256},
        {1, 1, 4, 1}, {1, 5, 4, 1}, {1, 8, 4, 1}, {1, 9, 4, 2}, {1, 33, 8, 5}, {1, 256, 32, 32},
    };
    for (const Case& c : cases) {
        for (std::int32_t biHeight : {3, -3}) {
            const std::string name = std::to_string(c.bits) + " bits, width " + std::to_string(c.width) +
                                     ", height " + std::to_string(biHeight);
            const Pixels lut = c.bits == 8 ? distinctTable(256) : kTwoEntries;
            const std::vector<Bytes> fileRows(3, Bytes(c.pixelBytes, 0xFF));
            Bytes file = indexedFile(c.bits, c.width, biHeight, lut, fileRows);
            const std::size_t need = 54 + 4 * lut.size() + 2 * c.stride + c.pixelBytes;
            ASSERT_EQ(file.size(), 54 + 4 * lut.size() + 3 * c.stride) << name;

            file.resize(need);
            const ReadPicture whole = load(file);
            ASSERT_TRUE(whole.status.ok()) << name << ": " << statusText(whole.status);
            EXPECT_EQ(whole.pixels, Pixels(std::size_t(c.width) * 3, c.bits == 8 ? lut[255] : lut[1])) << name;

            file.resize(need - 1);
            const Status cut = check(file);
            EXPECT_EQ(cut.kind, StatusKind::kHeaderTruncated) << name;
            EXPECT_EQ(cut.value[0], std::int64_t(need - 1)) << name;
            EXPECT_EQ(cut.value[1], std::int64_t(need)) << name;
            EXPECT_EQ(statusText(cut), sizeMessage(need - 1, need)) << name;
            const ReadPicture refused = load(file);
            EXPECT_EQ(refused.status.kind, StatusKind::kHeaderTruncated) << name;
            EXPECT_TRUE(refused.pixels.empty()) << name;
        }
    }
}

TEST(IndexedFileSize, EightBitOffsetInsideTheHeaderIsRefusedWhateverTheFileSize) {
    // 54 - 50 is a multiple of 4, so the colour-table test passes; the
    // pixel array would overlap the header. The need is counted from 54.
    BmpFields f;
    f.biBitCount = 8;
    f.biWidth = 2;
    f.biHeight = 2;
    f.bfOffBits = 50;
    const Bytes file = bmpFile(f, Bytes(64, 0));
    const Status c = check(file);
    EXPECT_EQ(c.kind, StatusKind::kHeaderOffsetInHeader);
    EXPECT_EQ(c.value[0], std::int64_t(file.size()));
    EXPECT_EQ(c.value[1], 54 + 4 + 2);
    EXPECT_EQ(c.value[2], 50);
    EXPECT_EQ(statusText(c), sizeMessage(file.size(), 54 + 4 + 2));
}

// ------------------------------------------------------ the header tests

// An info header of biSize bytes as image tools write it (the fields past
// the first 40 bytes hold masks and a colour space), then a colour table
// of `entries` and one row of indexes of width 4.
Bytes longHeaderFile(std::uint32_t biSize, std::size_t entries) {
    BmpFields f;
    f.biBitCount = 8;
    f.biSize = biSize;
    f.biWidth = 4;
    f.biHeight = 1;
    f.biClrUsed = std::uint32_t(entries);
    f.bfOffBits = std::uint32_t(14 + biSize + 4 * entries);
    Bytes body(biSize - 40, 0);
    if (biSize >= 108) putU32(body, 70 - 54, 0x73524742);  // "sRGB" colour space tag
    const Bytes lut = lutBytes(distinctTable(entries));
    body.insert(body.end(), lut.begin(), lut.end());
    body.insert(body.end(), {0, 1, 2, 3});
    return bmpFile(f, body);
}

TEST(IndexedHeader, EightBitWithAnInfoHeaderOtherThan40BytesIsRefused) {
    for (std::uint32_t biSize : {108u, 124u}) {
        for (std::size_t entries : {2u, 16u, 256u}) {
            const Bytes file = longHeaderFile(biSize, entries);
            ASSERT_EQ((getU32(file, 10) - 54) % 4, 0u);  // the table test alone would pass it
            const Status c = check(file);
            EXPECT_EQ(c.kind, StatusKind::kHeaderBadInfoSize) << biSize;
            EXPECT_EQ(c.value[0], std::int64_t(biSize));
            EXPECT_EQ(statusText(c), "Unexpected header size. " + std::to_string(biSize) + "\n");
            const ReadPicture r = load(file);
            EXPECT_EQ(r.status.kind, StatusKind::kHeaderBadInfoSize) << biSize;
            EXPECT_TRUE(r.pixels.empty());
        }
    }
    for (std::uint32_t biSize : {0u, 12u, 39u, 41u, 56u, 64u, 0xFFFFFFFFu}) {
        BmpFields f;
        f.biBitCount = 8;
        f.biSize = biSize;
        f.bfOffBits = 58;
        const Status c = check(bmpFile(f, {1, 2, 3, 4, 0, 0, 0, 0}));
        EXPECT_EQ(c.kind, StatusKind::kHeaderBadInfoSize) << biSize;
        EXPECT_EQ(c.value[0], std::int64_t(biSize));
        EXPECT_EQ(statusText(c), "Unexpected header size. " + std::to_string(biSize) + "\n");
    }
}

struct HeaderCase {
    const char* name;
    BmpFields fields;
    std::size_t bodySize;
    StatusKind kind;
    std::array<std::int64_t, 3> values;  // value[0] to value[2]; value[3] is biSize but for kOk and kHeaderNotBmp
    std::string message;
};

BmpFields fields8(std::uint32_t offBits, std::uint32_t biSize = 40) {
    BmpFields f;
    f.biBitCount = 8;
    f.bfOffBits = offBits;
    f.biSize = biSize;
    return f;
}

BmpFields with(BmpFields f, void (*change)(BmpFields&)) {
    change(f);
    return f;
}

// The magic, the planes, the compression and biSizeImage come before the
// header-size test, which comes before the colour-table test and the size
// test; other depths keep their own kinds.
TEST(IndexedHeader, KindsAndMessagesInTheirOrder) {
    const HeaderCase cases[] = {
        {"8 bits, one entry", fields8(58), 8, StatusKind::kOk, {}, ""},
        {"8 bits, 256 entries", fields8(1078), 1028, StatusKind::kOk, {}, ""},
        {"8 bits, no table", fields8(54), 4, StatusKind::kOk, {}, ""},
        {"8 bits, bfOffBits 60", fields8(60), 16, StatusKind::kHeaderBadLut8, {60, 1}, "Unexpected lut size. 60, 1\n"},
        {"1 bit, no table", with(fields8(54), [](BmpFields& f) { f.biBitCount = 1; }), 16, StatusKind::kHeaderBadLut1,
         {54, 0}, "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"1 bit, two entries", with(fields8(62), [](BmpFields& f) { f.biBitCount = 1; }), 12, StatusKind::kOk, {}, ""},
        {"1 bit, 108-byte header", with(fields8(130, 108), [](BmpFields& f) { f.biBitCount = 1; }), 80,
         StatusKind::kHeaderBadLut1, {130, 19}, "Unexpected, requirement is 2, lut size. 130, 19\n"},
        {"24 bits, 108-byte header", with(fields8(122, 108), [](BmpFields& f) { f.biBitCount = 24; }), 72,
         StatusKind::kHeaderBadOffset24, {122}, ""},
        {"32 bits, 124-byte header", with(fields8(138, 124), [](BmpFields& f) { f.biBitCount = 32; }), 88,
         StatusKind::kHeaderBadOffset32, {138}, ""},
        {"header size before lut size", fields8(60, 108), 16, StatusKind::kHeaderBadInfoSize, {108},
         "Unexpected header size. 108\n"},
        {"header size before file size", fields8(1162, 124), 4, StatusKind::kHeaderBadInfoSize, {124},
         "Unexpected header size. 124\n"},
        {"header size before file size, bfOffBits 50", fields8(50, 108), 4, StatusKind::kHeaderBadInfoSize, {108},
         "Unexpected header size. 108\n"},
        {"magic before header size", with(fields8(122, 108), [](BmpFields& f) { f.bfType = 0x4142; }), 80,
         StatusKind::kHeaderNotBmp, {0x0000000000864142LL, 0x006C0000007A0000LL}, ""},
        {"planes before header size", with(fields8(122, 108), [](BmpFields& f) { f.biPlanes = 2; }), 80,
         StatusKind::kHeaderBadPlanes, {2}, ""},
        {"compression before header size", with(fields8(122, 108), [](BmpFields& f) { f.biCompression = 1; }), 80,
         StatusKind::kHeaderCompressed, {1, 8}, ""},
        {"image size before header size", with(fields8(122, 108), [](BmpFields& f) { f.biSizeImage = 1000; }), 80,
         StatusKind::kHeaderSizeImageBeyondFile, {134, 122, 1000}, ""},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Status r = check(bmpFile(c.fields, Bytes(c.bodySize, 0)));
        EXPECT_EQ(r.kind, c.kind);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.value[i], c.values[std::size_t(i)]) << "value " << i;
        const bool carriesInfoSize = c.kind != StatusKind::kOk && c.kind != StatusKind::kHeaderNotBmp;
        EXPECT_EQ(r.value[3], carriesInfoSize ? std::int64_t(c.fields.biSize) : 0);
        EXPECT_EQ(statusText(r), c.message);
    }
}

// The rows of a file through the layout and palette of its header, as a run decodes them.
TEST(IndexedDecoders, RowsDecodeFromTheLayoutOfAFile) {
    const Bytes file8 = indexedFile(8, 3, -2, {0x01020304, 0xAB0000FF}, {{1, 0, 9}, {0, 1, 1}});
    SourceFile source8;
    ASSERT_TRUE(sourceFromMemory(file8.data(), std::uint32_t(file8.size()), "8.bmp", source8).ok());
    Pixels run(6, 0xDEADBEEF);
    ASSERT_TRUE(readRect(source8, PixelRect{0, 2, 0, 3}, nullptr, run.data()).ok());
    EXPECT_EQ(run, (Pixels{0x01020304, 0xAB0000FF, 0xAB0000FF, 0xAB0000FF, 0x01020304, 0}));

    const Bytes file1 = indexedFile(1, 10, 1, kTwoEntries, {{0x01, 0x40}});
    SourceFile source1;
    ASSERT_TRUE(sourceFromMemory(file1.data(), std::uint32_t(file1.size()), "1.bmp", source1).ok());
    Pixels run1(10, 0xDEADBEEF);
    ASSERT_TRUE(readRect(source1, PixelRect{0, 1, 0, 10}, nullptr, run1.data()).ok());
    Pixels expected1(10, kTwoEntries[0]);
    expected1[7] = kTwoEntries[1];
    expected1[9] = kTwoEntries[1];
    EXPECT_EQ(run1, expected1);
}

// A 1-bit row read from any pixel on: the first pixels come from the middle
// of a byte, and no byte past the last pixel asked for is read.
TEST(IndexedDecoders, OneBitRowsFromAnyPhase) {
    const std::uint8_t lut[8] = {0x11, 0, 0, 0, 0x22, 0, 0, 0};
    BmpLayout layout;
    layout.bitCount = 1;
    Palette palette;
    fillPalette(layout, lut, palette);
    const std::uint8_t bits[3] = {0xA5, 0x3C, 0xF0};
    for (unsigned phase = 0; phase < 8; ++phase) {
        for (std::size_t count = 0; phase + count <= 24; ++count) {
            // Exactly the bytes the pixels occupy, in a block of their own.
            const std::size_t bytes = (phase + count + 7) / 8;
            std::vector<std::uint8_t> block(bits, bits + bytes);
            Pixels out(count + 1, 0xDEADBEEF);
            decodePixels1(block.data(), phase, count, palette, out.data());
            for (std::size_t k = 0; k < count; ++k) {
                const unsigned bit = unsigned(phase + k);
                const bool set = (bits[bit / 8] >> (7 - bit % 8)) & 1;
                ASSERT_EQ(out[k], set ? 0x22u : 0x11u) << "phase " << phase << " pixel " << k;
            }
            EXPECT_EQ(out[count], 0xDEADBEEFu) << "phase " << phase << " count " << count;
        }
    }
}

// ---------------------------------------------------------- end to end

// A grey scan (8 bits, grey-scale table, top-down) compared with a
// black-and-white mask (1 bit, bottom-up) of the same picture size.
TEST(IndexedEndToEnd, ScanCmpMask) {
    Pixels grey;
    for (std::uint32_t i = 0; i < 256; ++i) grey.push_back(i * 0x010101u);
    // The picture, top row first: 0 is black, 255 white.
    const std::vector<Bytes> scanTopFirst = {{0, 255, 128, 255, 0}, {255, 255, 0, 0, 1}, {0, 254, 255, 0, 255}};
    // The mask, bit set = white (entry 1), top row first.
    const Bytes maskTopFirst = {0x58, 0xC8, 0x28};  // 01011, 11001, 00101
    TempDir dir;
    writeFile(dir.file("scan.bmp"), indexedFile(8, 5, -3, grey, scanTopFirst));
    writeFile(dir.file("mask1bit.bmp"),
              indexedFile(1, 5, 3, {0x00000000, 0x00FFFFFF},
                          {{maskTopFirst[2]}, {maskTopFirst[1]}, {maskTopFirst[0]}}));
    const RunResult r = runRastrel({"out.bmp", "=", "scan.bmp", "cmp", "mask1bit.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n'out.bmp' = 'scan.bmp' $ 'mask1bit.bmp'\n\n");
    EXPECT_EQ(r.err, "");
    const std::uint32_t W = 0x00FFFFFF;
    // White where the scan is 0 under a clear bit or 255 under a set bit.
    const Pixels bottomRowFirst = {W, 0, W, W, W,   // 0 254 255 0 255 under 00101
                                   W, W, W, W, 0,   // 255 255 0 0 1 under 11001
                                   W, W, 0, W, 0};  // 0 255 128 255 0 under 01011
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(5, 3, bottomRowFirst));
}

TEST(IndexedEndToEnd, NotOfAnEightBitPicture) {
    TempDir dir;
    writeFile(dir.file("pal.bmp"), indexedFile(8, 3, 2, {0xAB102030, 0x00FFFFFF, 0x000000FF}, {{0, 1, 2}, {2, 7, 0}}));
    const RunResult r = runRastrel({"out.bmp", "=", "not", "pal.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n'out.bmp' = ~ 'pal.bmp'\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("out.bmp")),
              expectedBmp32(3, 2, {0x00EFDFCF, 0x00000000, 0x00FFFF00, 0x00FFFF00, 0x00FFFFFF, 0x00EFDFCF}));
}

TEST(IndexedEndToEnd, TheReservedByteTakesPartInCmp) {
    TempDir dir;
    writeFile(dir.file("pal.bmp"), indexedFile(8, 2, 1, {0xAB102030, 0x00102030}, {{0, 1}}));
    const RunResult withByte = runRastrel({"out.bmp", "=", "pal.bmp", "cmp", ":0xAB102030"}, {dir.path()});
    EXPECT_EQ(withByte.status, 0) << withByte.err;
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(2, 1, {0x00FFFFFF, 0}));
    const RunResult without = runRastrel({"out.bmp", "=", "pal.bmp", "cmp", ":0x102030"}, {dir.path()});
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(2, 1, {0, 0x00FFFFFF}));
}

TEST(IndexedEndToEnd, OneBitPictureInPlace) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), indexedFile(1, 3, -1, {0x00000000, 0x00FFFFFF}, {{0x40}}));
    const RunResult r = runRastrel({"a.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("a.bmp")), expectedBmp32(3, 1, {0x00FFFFFF, 0, 0x00FFFFFF}));
}

TEST(IndexedEndToEnd, RefusedSourcesWriteNothing) {
    Bytes cut = indexedFile(1, 9, 2, kTwoEntries, {{1, 2}, {3, 4}});
    cut.resize(62 + 4 + 2 - 1);
    struct Case {
        const char* name;
        Bytes file;
        std::string err;
    };
    const Case cases[] = {
        {"124-byte info header", longHeaderFile(124, 256), "Unexpected header size. 124\n"},
        {"108-byte info header", longHeaderFile(108, 16), "Unexpected header size. 108\n"},
        {"1 bit cut short", cut, sizeMessage(67, 68)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("src.bmp"), c.file);
        const RunResult r = runRastrel({"out.bmp", "=", "not", "src.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(fileExists(dir.file("out.bmp"))) << c.name;
    }
}

}  // namespace
