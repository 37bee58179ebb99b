// acceptBmpHeader, the header test of every source: the kind of each
// refusal and the values it carries, the order of the tests (the first that
// fails decides the kind), and the message each kind prints ("" for the
// refusals the program makes silently).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "bitmap/bmp_layout.h"
#include "support/bmp_bytes.h"
#include "support/read_picture.h"

namespace {

// A file of exactly `fileSize` bytes (at least 54) with the header of f.
Bytes fileOfSize(const BmpFields& f, std::size_t fileSize) {
    // The 54 header bytes come from f and the rest is filler, also where a colour table would lie.
    // A case thus sets the real length here and the stated sizes in the fields. A fileSize below
    // 54 would wrap the unsigned subtraction and ask for a huge block.
    return bmpFile(f, Bytes(fileSize - 54, 0x77));
}

// A 64-bit count as a status carries it: the same bits, read as signed.
constexpr std::int64_t asValue(std::uint64_t n) { return std::int64_t(n); }

// The first 16 bytes of a file, little-endian, as kHeaderNotBmp carries them.
std::int64_t leadWord(const Bytes& file, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t b = 8; b-- > 0;) word = (word << 8) | file[from + b];
    return asValue(word);
}

struct HeaderCase {
    const char* what;
    BmpFields f;
    std::size_t fileSize;
    StatusKind kind;
    // value[0] to value[2] of the refusal (kHeaderNotBmp: its lead bytes,
    // checked apart); value[3] is biSize for every kind past
    // kHeaderReservedNotZero, 0 otherwise.
    std::array<std::int64_t, 3> values;
    const char* message;  // formatStatus, exactly
};

// Whether a kind carries biSize as its fourth value (core/status.h).
bool carriesInfoSize(StatusKind kind) {
    return kind != StatusKind::kOk && kind > StatusKind::kHeaderReservedNotZero && kind <= StatusKind::kNoPictureSize;
}

void expectVerdict(const Bytes& file, const BmpFields& f, StatusKind kind, const std::array<std::int64_t, 3>& values,
                   const char* message) {
    BmpLayout layout;
    const Status s = acceptBmpHeader(file.data(), std::uint32_t(file.size()), layout);
    EXPECT_EQ(s.kind, kind);
    if (kind == StatusKind::kHeaderNotBmp) {
        EXPECT_EQ(s.value[0], leadWord(file, 0));
        EXPECT_EQ(s.value[1], leadWord(file, 8));
        EXPECT_EQ(s.value[2], 0);
    } else {
        EXPECT_EQ(s.value[0], values[0]);
        EXPECT_EQ(s.value[1], values[1]);
        EXPECT_EQ(s.value[2], values[2]);
    }
    EXPECT_EQ(s.value[3], carriesInfoSize(kind) ? std::int64_t(f.biSize) : 0);
    EXPECT_EQ(s.name, nullptr);
    EXPECT_EQ(statusText(s), message);
    if (s.ok()) {
        // What the readers take from the header.
        EXPECT_EQ(layout.bitCount, f.biBitCount);
        EXPECT_EQ(layout.width, f.biWidth);
        const std::uint32_t magnitude = f.biHeight < 0 ? 0u - std::uint32_t(f.biHeight) : std::uint32_t(f.biHeight);
        EXPECT_EQ(std::uint32_t(layout.height), magnitude);
        EXPECT_EQ(layout.topDown, f.biHeight < 0);
        EXPECT_EQ(layout.offBits, f.bfOffBits);
    }
}

void runCases(const HeaderCase* begin, const HeaderCase* end) {
    for (const HeaderCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        expectVerdict(fileOfSize(c->f, c->fileSize), c->f, c->kind, c->values, c->message);
    }
}

constexpr StatusKind kOk = StatusKind::kOk;
constexpr StatusKind kNotBmp = StatusKind::kHeaderNotBmp;
constexpr StatusKind kReserved = StatusKind::kHeaderReservedNotZero;
constexpr StatusKind kPlanes = StatusKind::kHeaderBadPlanes;
constexpr StatusKind kCompressed = StatusKind::kHeaderCompressed;
constexpr StatusKind kBeyondFile = StatusKind::kHeaderSizeImageBeyondFile;
constexpr StatusKind kBelowPicture = StatusKind::kHeaderSizeImageBelowPicture;
constexpr StatusKind kOffset32 = StatusKind::kHeaderBadOffset32;
constexpr StatusKind kOffset24 = StatusKind::kHeaderBadOffset24;
constexpr StatusKind kLut8 = StatusKind::kHeaderBadLut8;
constexpr StatusKind kLut1 = StatusKind::kHeaderBadLut1;
constexpr StatusKind kInHeader = StatusKind::kHeaderOffsetInHeader;
constexpr StatusKind kTruncated = StatusKind::kHeaderTruncated;
constexpr StatusKind kBitCount = StatusKind::kBadBitCount;
constexpr StatusKind kNoSize = StatusKind::kNoPictureSize;

constexpr const char* kNoSizeMessage = "Couldn't allocate memory. destination\n";

TEST(AcceptBmpHeader, NoBufferOrAtMost54BytesIsNoData) {
    const Bytes file = fileOfSize(BmpFields{}, 57);
    Bytes bad = file;
    bad[0] = 'X';
    struct Case {
        const char* what;
        const std::uint8_t* bytes;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"no buffer", nullptr, 100},
        {"54 bytes", file.data(), 54},
        {"0 bytes", file.data(), 0},
        {"1 byte", file.data(), 1},
        // The size is tested first: a bad header in 54 bytes is still no data.
        {"a bad header in 54 bytes", bad.data(), 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout layout;
        const Status s = acceptBmpHeader(c.bytes, c.size, layout);
        EXPECT_EQ(s.kind, StatusKind::kHeaderNoData);
        for (const std::int64_t v : s.value) EXPECT_EQ(v, 0);
        EXPECT_EQ(statusText(s), "");
    }
}

TEST(AcceptBmpHeader, EachFieldItsOwnKind) {
    const HeaderCase cases[] = {
        {"valid 24-bit 1x1", {}, 57, kOk, {}, ""},
        {"valid 32-bit 1x1", {.biBitCount = 32}, 58, kOk, {}, ""},
        {"bfType MB", {.bfType = 0x424D}, 57, kNotBmp, {}, ""},
        {"bfType 0", {.bfType = 0}, 57, kNotBmp, {}, ""},
        {"bfType B only", {.bfType = 0x0042}, 57, kNotBmp, {}, ""},
        {"bfReserved1 1", {.bfReserved1 = 1}, 57, kReserved, {}, ""},
        {"bfReserved2 0x8000", {.bfReserved2 = 0x8000}, 57, kReserved, {}, ""},
        {"biPlanes 0", {.biPlanes = 0}, 57, kPlanes, {0}, ""},
        {"biPlanes 2", {.biPlanes = 2}, 57, kPlanes, {2}, ""},
        {"biPlanes 0x0101", {.biPlanes = 0x0101}, 57, kPlanes, {0x0101}, ""},
        {"RLE8", {.biBitCount = 8, .biCompression = 1}, 1100, kCompressed, {1, 8}, ""},
        {"bit fields", {.biBitCount = 32, .biCompression = 3}, 100, kCompressed, {3, 32}, ""},
        {"compression 0x80000000", {.biCompression = 0x80000000u}, 57, kCompressed, {0x80000000LL, 24}, ""},
        {"32 bits, colour table", {.bfOffBits = 58, .biBitCount = 32}, 100, kOffset32, {58}, ""},
        {"32 bits, 108-byte header", {.bfOffBits = 122, .biSize = 108, .biBitCount = 32}, 200, kOffset32, {122}, ""},
        {"32 bits, 124-byte header", {.bfOffBits = 138, .biSize = 124, .biBitCount = 32}, 200, kOffset32, {138}, ""},
        {"32 bits, offset 0", {.bfOffBits = 0, .biBitCount = 32}, 100, kOffset32, {0}, ""},
        {"24 bits, offset 55", {.bfOffBits = 55}, 100, kOffset24, {55}, ""},
        {"24 bits, 108-byte header", {.bfOffBits = 122, .biSize = 108}, 200, kOffset24, {122}, ""},
        {"24 bits, 124-byte header", {.bfOffBits = 138, .biSize = 124}, 200, kOffset24, {138}, ""},
        // The table's entries are (bfOffBits - 54) / 4 in 32 bits.
        {"8 bits, 60", {.bfOffBits = 60, .biBitCount = 8}, 100, kLut8, {60, 1}, "Unexpected lut size. 60, 1\n"},
        {"8 bits, 55", {.bfOffBits = 55, .biBitCount = 8}, 100, kLut8, {55, 0}, "Unexpected lut size. 55, 0\n"},
        {"8 bits, 1079", {.bfOffBits = 1079, .biBitCount = 8}, 2000, kLut8, {1079, 256},
         "Unexpected lut size. 1079, 256\n"},
        {"8 bits, 53", {.bfOffBits = 53, .biBitCount = 8}, 100, kLut8, {53, 1073741823},
         "Unexpected lut size. 53, 1073741823\n"},
        {"1 bit, no table", {.bfOffBits = 54, .biBitCount = 1}, 100, kLut1, {54, 0},
         "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"1 bit, one entry", {.bfOffBits = 58, .biBitCount = 1}, 100, kLut1, {58, 1},
         "Unexpected, requirement is 2, lut size. 58, 1\n"},
        {"1 bit, three entries", {.bfOffBits = 66, .biBitCount = 1}, 100, kLut1, {66, 3},
         "Unexpected, requirement is 2, lut size. 66, 3\n"},
        {"1 bit, 63", {.bfOffBits = 63, .biBitCount = 1}, 100, kLut1, {63, 2},
         "Unexpected, requirement is 2, lut size. 63, 2\n"},
        {"1 bit, 50", {.bfOffBits = 50, .biBitCount = 1}, 100, kLut1, {50, 1073741823},
         "Unexpected, requirement is 2, lut size. 50, 1073741823\n"},
        // Accepted colour tables, with room for the pixels.
        {"8 bits, 256 entries", {.bfOffBits = 1078, .biBitCount = 8}, 1082, kOk, {}, ""},
        {"8 bits, one entry", {.bfOffBits = 58, .biBitCount = 8}, 62, kOk, {}, ""},
        {"1 bit, two entries", {.bfOffBits = 62, .biBitCount = 1}, 66, kOk, {}, ""},
        // Depths without a decoder pass every test of the header's fields
        // and are refused after them.
        {"16 bits", {.biBitCount = 16}, 60, kBitCount, {16}, "Unsupported bit count. 16\n"},
        {"4 bits, odd offset", {.bfOffBits = 1001, .biBitCount = 4}, 60, kBitCount, {4}, "Unsupported bit count. 4\n"},
        {"0 bits", {.biBitCount = 0}, 55, kBitCount, {0}, "Unsupported bit count. 0\n"},
        // Fields that are never examined.
        {"bfSize nonsense", {.bfSize = 7}, 57, kOk, {}, ""},
        {"biSize 12", {.biSize = 12}, 57, kOk, {}, ""},
        {"biClrUsed huge", {.biClrUsed = 0xFFFFFFFF, .biClrImportant = 5}, 57, kOk, {}, ""},
        {"resolution", {.biXPelsPerMeter = -1, .biYPelsPerMeter = 99999}, 57, kOk, {}, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

// A file that is no BMP carries its first 16 bytes, so that an explanation
// can say what it looks like: here a PNG file's signature and the start of
// its first chunk, written out byte by byte.
TEST(AcceptBmpHeader, NotABmpCarriesItsFirst16Bytes) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(100, 0);
    BmpLayout layout;
    const Status s = acceptBmpHeader(png.data(), std::uint32_t(png.size()), layout);
    EXPECT_EQ(s.kind, StatusKind::kHeaderNotBmp);
    EXPECT_EQ(s.value[0], 0x0A1A0A0D474E5089LL);
    EXPECT_EQ(s.value[1], 0x524448490D000000LL);
    EXPECT_EQ(s.value[2], 0);
    EXPECT_EQ(s.value[3], 0);
    EXPECT_EQ(statusText(s), "");
}

// biSizeImage, when not 0, is compared with the file and with the picture,
// both in 32 bits as the fields themselves.
TEST(AcceptBmpHeader, BiSizeImageComparesSizesModulo2To32) {
    const HeaderCase cases[] = {
        {"55-byte 1x1 24-bit with biSizeImage 4", {.biSizeImage = 4}, 55, kBeyondFile, {55, 54, 4}, ""},
        {"file one byte short of offset + biSizeImage", {.biSizeImage = 4}, 57, kBeyondFile, {57, 54, 4}, ""},
        {"file exactly offset + biSizeImage", {.biSizeImage = 4}, 58, kOk, {}, ""},
        {"biSizeImage below the picture", {.biWidth = 2, .biHeight = 2, .biSizeImage = 11}, 100, kBelowPicture, {11},
         ""},
        {"biSizeImage equal to the unpadded picture", {.biWidth = 1, .biHeight = 1, .biSizeImage = 3}, 58, kOk, {}, ""},
        {"biSizeImage 0 skips both comparisons", {.biWidth = 1, .biHeight = 1, .biSizeImage = 0}, 57, kOk, {}, ""},
        {"biSizeImage 0 still tests the offset", {.bfOffBits = 57}, 100, kOffset24, {57}, ""},
        // bfOffBits + biSizeImage wraps to 55, which the file covers: the
        // offset is then refused by its own test.
        {"offset sum wraps", {.bfOffBits = 0xFFFFFFFF, .biSizeImage = 56}, 100, kOffset24, {0xFFFFFFFFLL}, ""},
        // 0x40000000 * 2 * 2 wraps to 0, so biSizeImage 1 passes (and the
        // depth has no decoder).
        {"picture product wraps to 0", {.biWidth = 0x40000000, .biHeight = 2, .biBitCount = 16, .biSizeImage = 1}, 100,
         kBitCount, {16}, "Unsupported bit count. 16\n"},
        {"picture product 2^31", {.biWidth = 0x40000000, .biHeight = 1, .biBitCount = 16, .biSizeImage = 1}, 100,
         kBelowPicture, {1}, ""},
        // A negative width gives a "very large" product.
        {"negative width", {.biWidth = -1, .biSizeImage = 40}, 100, kBelowPicture, {40}, ""},
        {"top-down height counts its magnitude", {.biWidth = 1, .biHeight = -2, .biSizeImage = 5}, 100, kBelowPicture,
         {5}, ""},
        {"top-down height, enough", {.biWidth = 1, .biHeight = -2, .biSizeImage = 6}, 100, kOk, {}, ""},
        // |-2^31| is 2^31: 1 * 2^31 * 3 wraps to 2^31; 2 * 2^31 * 3 wraps to
        // 0, and the height is then refused as no picture size.
        {"height -2^31, width 1", {.biWidth = 1, .biHeight = INT32_MIN, .biSizeImage = 8}, 100, kBelowPicture, {8}, ""},
        {"height -2^31, width 2", {.biWidth = 2, .biHeight = INT32_MIN, .biSizeImage = 8}, 100, kNoSize,
         {2, INT32_MIN}, kNoSizeMessage},
        // One bit per pixel: the picture side is 0, so only the file size counts.
        {"1 bit, tiny biSizeImage",
         {.bfOffBits = 62, .biWidth = 100, .biHeight = 100, .biBitCount = 1, .biSizeImage = 1}, 62 + 1600, kOk, {}, ""},
        {"1 bit, biSizeImage past the file", {.bfOffBits = 62, .biBitCount = 1, .biSizeImage = 100}, 161, kBeyondFile,
         {161, 62, 100}, ""},
        // biSizeImage is tested before the offsets and the colour table (no lut message).
        {"biSizeImage before the 8-bit table", {.bfOffBits = 60, .biBitCount = 8, .biSizeImage = 1000}, 100,
         kBeyondFile, {100, 60, 1000}, ""},
        {"biSizeImage before the 24-bit offset", {.bfOffBits = 58, .biSizeImage = 1000}, 100, kBeyondFile,
         {100, 58, 1000}, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

// The tests run in the order of the kinds in core/status.h; the first that
// fails decides, and no later one adds a message. Each pair of kinds that
// once shared a code is told apart here too.
TEST(AcceptBmpHeader, EarlierTestsWinAndAddNoMessage) {
    const HeaderCase cases[] = {
        {"magic before reserved words", {.bfType = 0x4D43, .bfReserved1 = 1}, 57, kNotBmp, {}, ""},
        {"magic before planes", {.bfType = 1, .biPlanes = 3}, 57, kNotBmp, {}, ""},
        {"reserved words before biSizeImage", {.bfReserved1 = 9, .biSizeImage = 0xFFFF}, 57, kReserved, {}, ""},
        {"reserved words before the 8-bit table", {.bfReserved2 = 1, .bfOffBits = 60, .biBitCount = 8}, 100, kReserved,
         {}, ""},
        {"reserved words before planes", {.bfReserved2 = 1, .biPlanes = 0}, 57, kReserved, {}, ""},
        {"magic before the 1-bit table", {.bfType = 0x4D43, .bfOffBits = 54, .biBitCount = 1}, 100, kNotBmp, {}, ""},
        {"planes before compression", {.biPlanes = 2, .biCompression = 1}, 57, kPlanes, {2}, ""},
        {"planes before biSizeImage", {.biPlanes = 0, .biSizeImage = 0xFFFF}, 57, kPlanes, {0}, ""},
        {"compression before biSizeImage", {.biCompression = 1, .biSizeImage = 0xFFFF}, 57, kCompressed, {1, 24}, ""},
        {"compression before the 32-bit offset", {.bfOffBits = 58, .biBitCount = 32, .biCompression = 3}, 100,
         kCompressed, {3, 32}, ""},
        {"compression before the 8-bit table", {.bfOffBits = 60, .biBitCount = 8, .biCompression = 1}, 100,
         kCompressed, {1, 8}, ""},
        {"compression before the rows", {.biWidth = 100, .biHeight = 100, .biCompression = 2}, 57, kCompressed,
         {2, 24}, ""},
        // Past the file and below the picture at once: the file decides.
        {"beyond the file before below the picture", {.biWidth = 2, .biHeight = 2, .biSizeImage = 11}, 60,
         kBeyondFile, {60, 54, 11}, ""},
        {"biSizeImage before the rows", {.biWidth = 1, .biHeight = 1, .biSizeImage = 4}, 55, kBeyondFile, {55, 54, 4},
         ""},
        {"24-bit offset before the rows", {.bfOffBits = 58, .biWidth = 100, .biHeight = 100}, 57, kOffset24, {58}, ""},
        {"32-bit offset before the rows", {.bfOffBits = 50, .biWidth = 100, .biBitCount = 32}, 57, kOffset32, {50}, ""},
        // Pixels inside the header of a file too short for them: the offset decides.
        {"inside the header before the rows", {.bfOffBits = 50, .biWidth = 100, .biBitCount = 8}, 60, kInHeader,
         {60, 154, 50}, "Unexpected file size. 60, 154\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(AcceptBmpHeader, TruncatedWhenTheRowsReachPastTheFile) {
    const HeaderCase cases[] = {
        // 24 bits, 1 x 2: stride 4, the last row needs its 3 pixel bytes only.
        {"24-bit 1x2, last row without padding", {.biHeight = 2}, 61, kOk, {}, ""},
        {"24-bit 1x2, one byte short", {.biHeight = 2}, 60, kTruncated, {60, 61}, "Unexpected file size. 60, 61\n"},
        {"24-bit 1x2, top-down, short", {.biHeight = -2}, 60, kTruncated, {60, 61}, "Unexpected file size. 60, 61\n"},
        {"24-bit 1x1 in 55 bytes", {}, 55, kTruncated, {55, 57}, "Unexpected file size. 55, 57\n"},
        {"24-bit 1x1 in 56 bytes", {}, 56, kTruncated, {56, 57}, "Unexpected file size. 56, 57\n"},
        // 24 bits, 5 x 3: stride 16 of which 15 carry pixels.
        {"24-bit 5x3, exact", {.biWidth = 5, .biHeight = 3}, 101, kOk, {}, ""},
        {"24-bit 5x3, short", {.biWidth = 5, .biHeight = 3}, 100, kTruncated, {100, 101},
         "Unexpected file size. 100, 101\n"},
        {"24-bit 5x3, padded", {.biWidth = 5, .biHeight = 3}, 102, kOk, {}, ""},
        {"32-bit 2x2, exact", {.biWidth = 2, .biHeight = 2, .biBitCount = 32}, 70, kOk, {}, ""},
        {"32-bit 2x2, short", {.biWidth = 2, .biHeight = 2, .biBitCount = 32}, 69, kTruncated, {69, 70},
         "Unexpected file size. 69, 70\n"},
        {"32-bit 2x-2, short", {.biWidth = 2, .biHeight = -2, .biBitCount = 32}, 69, kTruncated, {69, 70},
         "Unexpected file size. 69, 70\n"},
        // biSizeImage counts no padding: its test passes, the rows do not fit.
        {"24-bit 1x2, biSizeImage 6", {.biHeight = 2, .biSizeImage = 6}, 60, kTruncated, {60, 61},
         "Unexpected file size. 60, 61\n"},
        // Needs beyond 2^32 are carried and printed whole, never cut to 32 bits.
        {"32-bit 1 x 2^30", {.biHeight = 0x40000000, .biBitCount = 32}, 100, kTruncated, {100, 4294967350LL},
         "Unexpected file size. 100, 4294967350\n"},
        {"24-bit width 0x55555556", {.biWidth = 0x55555556}, 60, kTruncated, {60, 4294967352LL},
         "Unexpected file size. 60, 4294967352\n"},
        {"24-bit widest and tallest", {.biWidth = INT32_MAX, .biHeight = INT32_MAX}, 57, kTruncated,
         {57, asValue(13835058048839712819ull)}, "Unexpected file size. 57, 13835058048839712819\n"},
        {"32-bit widest, tallest top-down", {.biWidth = INT32_MAX, .biHeight = -INT32_MAX, .biBitCount = 32}, 58,
         kTruncated, {58, asValue(18446744056529682490ull)}, "Unexpected file size. 58, 18446744056529682490\n"},
        // Sizes with no picture pass the size test and are refused after it.
        {"width 0", {.biWidth = 0, .biHeight = 100}, 55, kNoSize, {0, 100}, kNoSizeMessage},
        {"negative width", {.biWidth = -5, .biHeight = 100}, 55, kNoSize, {-5, 100}, kNoSizeMessage},
        {"height 0", {.biWidth = 100, .biHeight = 0}, 55, kNoSize, {100, 0}, kNoSizeMessage},
        {"height -2^31", {.biWidth = 100, .biHeight = INT32_MIN}, 55, kNoSize, {100, INT32_MIN}, kNoSizeMessage},
        // Depths without a decoder read no pixels: no size test, whatever the size.
        {"16 bits, huge", {.biWidth = INT32_MAX, .biHeight = INT32_MAX, .biBitCount = 16}, 55, kBitCount, {16},
         "Unsupported bit count. 16\n"},
        {"4 bits, huge", {.biWidth = INT32_MAX, .biHeight = -5, .biBitCount = 4}, 55, kBitCount, {4},
         "Unsupported bit count. 4\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(AcceptBmpHeader, TruncatedOrInsideTheHeaderAtEightBits) {
    const HeaderCase cases[] = {
        // One entry, 2 x 2: stride 4, need 58 + 4 + 2.
        {"8-bit 2x2, exact", {.bfOffBits = 58, .biWidth = 2, .biHeight = 2, .biBitCount = 8}, 64, kOk, {}, ""},
        {"8-bit 2x2, short", {.bfOffBits = 58, .biWidth = 2, .biHeight = 2, .biBitCount = 8}, 63, kTruncated, {63, 64},
         "Unexpected file size. 63, 64\n"},
        // Below 54 the pixels would lie in the header: refused whatever the
        // size, with the need counted from 54 and the offset carried.
        {"8-bit offset 50", {.bfOffBits = 50, .biBitCount = 8}, 200, kInHeader, {200, 55, 50},
         "Unexpected file size. 200, 55\n"},
        {"8-bit offset 2, 3x2", {.bfOffBits = 2, .biWidth = 3, .biHeight = 2, .biBitCount = 8}, 500, kInHeader,
         {500, 61, 2}, "Unexpected file size. 500, 61\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(AcceptBmpHeader, TruncatedAtOneBit) {
    const HeaderCase cases[] = {
        // 9 x 2: 2 bytes of pixels per row, stride 4, need 62 + 4 + 2.
        {"1-bit 9x2, exact", {.bfOffBits = 62, .biWidth = 9, .biHeight = 2, .biBitCount = 1}, 68, kOk, {}, ""},
        {"1-bit 9x2, short", {.bfOffBits = 62, .biWidth = 9, .biHeight = 2, .biBitCount = 1}, 67, kTruncated, {67, 68},
         "Unexpected file size. 67, 68\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

}  // namespace
