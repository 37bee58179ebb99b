// checkBmpHeader: codes 1 to 9, their order, and the messages on stderr.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bitmap/bmp_decode.h"
#include "whole_picture/whole_picture.h"
#include "support/bmp_bytes.h"

namespace {

// A file of exactly `fileSize` bytes (at least 54) with the header of f.
Bytes fileOfSize(const BmpFields& f, std::size_t fileSize) {
    // The 54 header bytes come from f and the rest is filler, also where a colour table would lie.
    // A case thus sets the real length here and the stated sizes in the fields. A fileSize below
    // 54 would wrap the unsigned subtraction and ask for a huge block.
    return bmpFile(f, Bytes(fileSize - 54, 0x77));
}

// The return code and the stderr text of one check, kept together so that an unexpected message
// fails a case even when its code is right.
struct CheckResult {
    int code;
    std::string err;
};

// The capture starts before the call and is read after it. GoogleTest allows one stderr capture at
// a time, so a caller must not have its own open. The size handed over is the vector's, whatever
// bfSize says.
CheckResult check(const Bytes& file) {
    testing::internal::CaptureStderr();
    const int code = headerCheckCode(file.data(), std::uint32_t(file.size()));
    return {code, testing::internal::GetCapturedStderr()};
}

// Fields a case does not name keep the defaults of BmpFields, which give a valid 24-bit 1x1
// picture at offset 54. It needs 54 + 3 = 57 bytes, the size that recurs in the tables.
struct HeaderCase {
    const char* what;
    BmpFields f;
    std::size_t fileSize;
    // 0 for an accepted header, otherwise the code of the first check that fails.
    int code;
    // An empty string demands silence: in these tables codes 2 to 6 print nothing, while 7, 8 and
    // 9 print one line.
    const char* err;  // stderr, exactly
};

// EXPECT rather than ASSERT lets the remaining cases run after a failure, and the label tells
// which one it was.
void runCases(const HeaderCase* begin, const HeaderCase* end) {
    for (const HeaderCase* c = begin; c != end; ++c) {
        const CheckResult r = check(fileOfSize(c->f, c->fileSize));
        EXPECT_EQ(r.code, c->code) << c->what;
        EXPECT_EQ(r.err, c->err) << c->what;
    }
}

// A bare header of 54 bytes is refused, since it leaves no byte for a pixel. From 55 bytes on the
// later checks decide, as the 55-byte cases further down show.
TEST(CheckBmpHeader, NoBufferOrAtMost54BytesGives1) {
    // This file would pass at its full 57 bytes, so the sizes handed over below are the sole
    // reason for code 1.
    const Bytes file = fileOfSize(BmpFields{}, 57);
    testing::internal::CaptureStderr();
    // The size of 100 would be enough, so the null pointer alone must give the code, before a
    // header byte is read.
    EXPECT_EQ(headerCheckCode(nullptr, 100), 1);
    EXPECT_EQ(headerCheckCode(file.data(), 54), 1);
    EXPECT_EQ(headerCheckCode(file.data(), 0), 1);
    EXPECT_EQ(headerCheckCode(file.data(), 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A bad header in a 54-byte buffer is still code 1: the size is tested first.
    Bytes bad = file;
    // With the full 57 bytes this wrong bfType would give code 2.
    bad[0] = 'X';
    EXPECT_EQ(headerCheckCode(bad.data(), 54), 1);
}

// Code 2 covers bfType and the reserved fields, 3 the planes and the compression, and 5 to 8 the
// pixel offset at 32, 24, 8 and 1 bits. Codes 4 and 9 depend on sizes and have tests of their own.
TEST(CheckBmpHeader, Codes2To8) {
    // The lut messages print the offset and (offset - 54) / 4 in unsigned 32-bit arithmetic.
    // Offset 60 gives 6 / 4 = 1, and 1079 gives 1025 / 4 = 256. Offset 53 wraps to 4294967295 / 4
    // = 1073741823. At 1 bit, offset 63 is refused although the count printed is 2, because one
    // byte is left over; 62 is the offset that passes.
    const HeaderCase cases[] = {
        {"valid 24-bit 1x1", {}, 57, 0, ""},
        {"valid 32-bit 1x1", {.biBitCount = 32}, 58, 0, ""},
        {"bfType MB", {.bfType = 0x424D}, 57, 2, ""},
        {"bfType 0", {.bfType = 0}, 57, 2, ""},
        {"bfType B only", {.bfType = 0x0042}, 57, 2, ""},
        {"bfReserved1 1", {.bfReserved1 = 1}, 57, 2, ""},
        {"bfReserved2 0x8000", {.bfReserved2 = 0x8000}, 57, 2, ""},
        {"biPlanes 0", {.biPlanes = 0}, 57, 3, ""},
        {"biPlanes 2", {.biPlanes = 2}, 57, 3, ""},
        {"biPlanes 0x0101", {.biPlanes = 0x0101}, 57, 3, ""},
        {"RLE8", {.biBitCount = 8, .biCompression = 1}, 1100, 3, ""},
        {"bit fields", {.biBitCount = 32, .biCompression = 3}, 100, 3, ""},
        {"compression 0x80000000", {.biCompression = 0x80000000u}, 57, 3, ""},
        {"32 bits, colour table", {.bfOffBits = 58, .biBitCount = 32}, 100, 5, ""},
        {"32 bits, 108-byte header", {.bfOffBits = 122, .biSize = 108, .biBitCount = 32}, 200, 5, ""},
        {"32 bits, 124-byte header", {.bfOffBits = 138, .biSize = 124, .biBitCount = 32}, 200, 5, ""},
        {"32 bits, offset 0", {.bfOffBits = 0, .biBitCount = 32}, 100, 5, ""},
        {"24 bits, offset 55", {.bfOffBits = 55}, 100, 6, ""},
        {"24 bits, 108-byte header", {.bfOffBits = 122, .biSize = 108}, 200, 6, ""},
        {"24 bits, 124-byte header", {.bfOffBits = 138, .biSize = 124}, 200, 6, ""},
        {"8 bits, 60", {.bfOffBits = 60, .biBitCount = 8}, 100, 7, "Unexpected lut size. 60, 1\n"},
        {"8 bits, 55", {.bfOffBits = 55, .biBitCount = 8}, 100, 7, "Unexpected lut size. 55, 0\n"},
        {"8 bits, 1079", {.bfOffBits = 1079, .biBitCount = 8}, 2000, 7, "Unexpected lut size. 1079, 256\n"},
        {"8 bits, 53", {.bfOffBits = 53, .biBitCount = 8}, 100, 7, "Unexpected lut size. 53, 1073741823\n"},
        {"1 bit, no table", {.bfOffBits = 54, .biBitCount = 1}, 100, 8,
         "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"1 bit, one entry", {.bfOffBits = 58, .biBitCount = 1}, 100, 8,
         "Unexpected, requirement is 2, lut size. 58, 1\n"},
        {"1 bit, three entries", {.bfOffBits = 66, .biBitCount = 1}, 100, 8,
         "Unexpected, requirement is 2, lut size. 66, 3\n"},
        {"1 bit, 63", {.bfOffBits = 63, .biBitCount = 1}, 100, 8,
         "Unexpected, requirement is 2, lut size. 63, 2\n"},
        {"1 bit, 50", {.bfOffBits = 50, .biBitCount = 1}, 100, 8,
         "Unexpected, requirement is 2, lut size. 50, 1073741823\n"},
        // Accepted colour tables, with room for the pixels.
        {"8 bits, 256 entries", {.bfOffBits = 1078, .biBitCount = 8}, 1082, 0, ""},
        {"8 bits, one entry", {.bfOffBits = 58, .biBitCount = 8}, 62, 0, ""},
        {"1 bit, two entries", {.bfOffBits = 62, .biBitCount = 1}, 66, 0, ""},
        // Depths without a decoder pass the check.
        {"16 bits", {.biBitCount = 16}, 60, 0, ""},
        {"4 bits, odd offset", {.bfOffBits = 1001, .biBitCount = 4}, 60, 0, ""},
        {"0 bits", {.biBitCount = 0}, 55, 0, ""},
        // Fields that are never examined.
        {"bfSize nonsense", {.bfSize = 7}, 57, 0, ""},
        {"biSize 12", {.biSize = 12}, 57, 0, ""},
        {"biClrUsed huge", {.biClrUsed = 0xFFFFFFFF, .biClrImportant = 5}, 57, 0, ""},
        {"resolution", {.biXPelsPerMeter = -1, .biYPelsPerMeter = 99999}, 57, 0, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

// A biSizeImage other than 0 must satisfy two comparisons: bfOffBits + biSizeImage may not exceed
// the file size, and biSizeImage may not be less than width * |height| * (bits / 8). Both sides
// are unsigned 32-bit values, so a sum or product that wraps can pass, and the cases fix that
// behaviour.
TEST(CheckBmpHeader, Code4ComparesSizesModulo2To32) {
    // For the 2x2 picture the product is 2 * 2 * 3 = 12, so 11 is too small. Width -1 counts as
    // 4294967295, and times 3 it wraps to 4294967293, far above 40. In the 1-bit case past the
    // file, 62 + 100 = 162 is one more than its 161 bytes.
    const HeaderCase cases[] = {
        {"55-byte 1x1 24-bit with biSizeImage 4", {.biSizeImage = 4}, 55, 4, ""},
        {"file one byte short of offset + biSizeImage", {.biSizeImage = 4}, 57, 4, ""},
        {"file exactly offset + biSizeImage", {.biSizeImage = 4}, 58, 0, ""},
        {"biSizeImage below the picture", {.biWidth = 2, .biHeight = 2, .biSizeImage = 11}, 100, 4, ""},
        {"biSizeImage equal to the unpadded picture", {.biWidth = 1, .biHeight = 1, .biSizeImage = 3}, 58, 0, ""},
        {"biSizeImage 0 skips both comparisons", {.biWidth = 1, .biHeight = 1, .biSizeImage = 0}, 57, 0, ""},
        {"biSizeImage 0 still runs test 5", {.bfOffBits = 57}, 100, 6, ""},
        // bfOffBits + biSizeImage wraps to 55, which the file covers: the
        // offset is then refused by test 5, not by test 4.
        {"offset sum wraps", {.bfOffBits = 0xFFFFFFFF, .biSizeImage = 56}, 100, 6, ""},
        // 0x40000000 * 2 * 2 wraps to 0, so biSizeImage 1 passes.
        {"picture product wraps to 0",
         {.biWidth = 0x40000000, .biHeight = 2, .biBitCount = 16, .biSizeImage = 1}, 100, 0, ""},
        {"picture product 2^31",
         {.biWidth = 0x40000000, .biHeight = 1, .biBitCount = 16, .biSizeImage = 1}, 100, 4, ""},
        // A negative width gives a "very large" product.
        {"negative width", {.biWidth = -1, .biSizeImage = 40}, 100, 4, ""},
        {"top-down height counts its magnitude", {.biWidth = 1, .biHeight = -2, .biSizeImage = 5}, 100, 4, ""},
        {"top-down height, enough", {.biWidth = 1, .biHeight = -2, .biSizeImage = 6}, 100, 0, ""},
        // |-2^31| is 2^31: 1 * 2^31 * 3 wraps to 2^31; 2 * 2^31 * 3 wraps to 0.
        {"height -2^31, width 1", {.biWidth = 1, .biHeight = INT32_MIN, .biSizeImage = 8}, 100, 4, ""},
        {"height -2^31, width 2", {.biWidth = 2, .biHeight = INT32_MIN, .biSizeImage = 8}, 100, 0, ""},
        // One bit per pixel: the right side is 0, so only the file size counts.
        {"1 bit, tiny biSizeImage", {.bfOffBits = 62, .biWidth = 100, .biHeight = 100, .biBitCount = 1,
                                     .biSizeImage = 1}, 62 + 1600, 0, ""},
        {"1 bit, biSizeImage past the file", {.bfOffBits = 62, .biBitCount = 1, .biSizeImage = 100}, 161, 4, ""},
        // Test 4 comes before tests 5 to 8 (no lut message).
        {"code 4 before code 7", {.bfOffBits = 60, .biBitCount = 8, .biSizeImage = 1000}, 100, 4, ""},
        {"code 4 before code 6", {.bfOffBits = 58, .biSizeImage = 1000}, 100, 4, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

// The headers here break two rules at once, and the earlier one must decide. When a case is
// changed, both faults have to stay in it; with the second gone it would still pass but no longer
// prove the order.
TEST(CheckBmpHeader, EarlierTestsWinAndAddNoMessage) {
    // Where the later fault is code 7, 8 or 9, the empty stderr matters as much as the code: it
    // shows that the later check did not run and print its line.
    const HeaderCase cases[] = {
        {"2 before 3", {.bfType = 1, .biPlanes = 3}, 57, 2, ""},
        {"2 before 4", {.bfReserved1 = 9, .biSizeImage = 0xFFFF}, 57, 2, ""},
        {"2 before 7", {.bfReserved2 = 1, .bfOffBits = 60, .biBitCount = 8}, 100, 2, ""},
        {"2 before 8", {.bfType = 0x4D43, .bfOffBits = 54, .biBitCount = 1}, 100, 2, ""},
        {"3 before 4", {.biPlanes = 0, .biSizeImage = 0xFFFF}, 57, 3, ""},
        {"3 before 5", {.bfOffBits = 58, .biBitCount = 32, .biCompression = 3}, 100, 3, ""},
        {"3 before 7", {.bfOffBits = 60, .biBitCount = 8, .biCompression = 1}, 100, 3, ""},
        {"3 before 9", {.biWidth = 100, .biHeight = 100, .biCompression = 2}, 57, 3, ""},
        {"4 before 9", {.biWidth = 1, .biHeight = 1, .biSizeImage = 4}, 55, 4, ""},
        {"6 before 9", {.bfOffBits = 58, .biWidth = 100, .biHeight = 100}, 57, 6, ""},
        {"5 before 9", {.bfOffBits = 50, .biWidth = 100, .biBitCount = 32}, 57, 5, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

// The need is offset + stride * (|height| - 1) + the pixel bytes of one row, with the stride
// rounded up to a multiple of 4. For 24-bit 5x3 that is 54 + 16 * 2 + 15 = 101. The message prints
// the file size first, then the need.
TEST(CheckBmpHeader, Code9WhenTheRowsReachPastTheFile) {
    // The largest needs call for unsigned 64-bit arithmetic. At 32 bits with the widest and
    // tallest picture, 4 * (2^31 - 1) * (2^31 - 1) + 54 lies just below 2^64, so it does not wrap
    // but would overflow a signed type. Width 0x55555556 times 3 is 2^32 + 2, which cut to 32 bits
    // would look like 2 bytes and pass.
    const HeaderCase cases[] = {
        // 24 bits, 1 x 2: stride 4, the last row needs its 3 pixel bytes only.
        {"24-bit 1x2, last row without padding", {.biHeight = 2}, 61, 0, ""},
        {"24-bit 1x2, one byte short", {.biHeight = 2}, 60, 9, "Unexpected file size. 60, 61\n"},
        {"24-bit 1x2, top-down, short", {.biHeight = -2}, 60, 9, "Unexpected file size. 60, 61\n"},
        {"24-bit 1x1 in 55 bytes", {}, 55, 9, "Unexpected file size. 55, 57\n"},
        {"24-bit 1x1 in 56 bytes", {}, 56, 9, "Unexpected file size. 56, 57\n"},
        // 24 bits, 5 x 3: stride 16 of which 15 carry pixels.
        {"24-bit 5x3, exact", {.biWidth = 5, .biHeight = 3}, 101, 0, ""},
        {"24-bit 5x3, short", {.biWidth = 5, .biHeight = 3}, 100, 9, "Unexpected file size. 100, 101\n"},
        {"24-bit 5x3, padded", {.biWidth = 5, .biHeight = 3}, 102, 0, ""},
        {"32-bit 2x2, exact", {.biWidth = 2, .biHeight = 2, .biBitCount = 32}, 70, 0, ""},
        {"32-bit 2x2, short", {.biWidth = 2, .biHeight = 2, .biBitCount = 32}, 69, 9,
         "Unexpected file size. 69, 70\n"},
        {"32-bit 2x-2, short", {.biWidth = 2, .biHeight = -2, .biBitCount = 32}, 69, 9,
         "Unexpected file size. 69, 70\n"},
        // biSizeImage counts no padding: test 4 passes, the rows do not fit.
        {"24-bit 1x2, biSizeImage 6", {.biHeight = 2, .biSizeImage = 6}, 60, 9, "Unexpected file size. 60, 61\n"},
        // Needs beyond 2^32 are printed whole, never cut to 32 bits.
        {"32-bit 1 x 2^30", {.biHeight = 0x40000000, .biBitCount = 32}, 100, 9,
         "Unexpected file size. 100, 4294967350\n"},
        {"24-bit width 0x55555556", {.biWidth = 0x55555556}, 60, 9, "Unexpected file size. 60, 4294967352\n"},
        {"24-bit widest and tallest", {.biWidth = INT32_MAX, .biHeight = INT32_MAX}, 57, 9,
         "Unexpected file size. 57, 13835058048839712819\n"},
        {"32-bit widest, tallest top-down", {.biWidth = INT32_MAX, .biHeight = -INT32_MAX, .biBitCount = 32}, 58, 9,
         "Unexpected file size. 58, 18446744056529682490\n"},
        // Sizes that loadBmp refuses itself are left to it.
        {"width 0", {.biWidth = 0, .biHeight = 100}, 55, 0, ""},
        {"negative width", {.biWidth = -5, .biHeight = 100}, 55, 0, ""},
        {"height 0", {.biWidth = 100, .biHeight = 0}, 55, 0, ""},
        {"height -2^31", {.biWidth = 100, .biHeight = INT32_MIN}, 55, 0, ""},
        // Depths without a decoder read no pixels.
        {"16 bits, huge", {.biWidth = INT32_MAX, .biHeight = INT32_MAX, .biBitCount = 16}, 55, 0, ""},
        {"4 bits, huge", {.biWidth = INT32_MAX, .biHeight = -5, .biBitCount = 4}, 55, 0, ""},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(CheckBmpHeader, Code9AtEightBits) {
    // Code 9 is tested only for depths that have a decoder, so without this one the short files
    // would be accepted. Stopping here names the cause instead of a row of wrong codes.
    ASSERT_NE(findDecoder(8), nullptr);
    // Offsets 50 and 2 lie below 54 by 4 and 52, both whole 4-byte entries, and so reach code 9,
    // while 53 gives code 7 in Codes2To8. Their needs start from 54: 54 + 1 = 55 for the 1x1
    // picture, and 54 + 4 + 3 = 61 for 3x2. The files are larger than that and still refused.
    const HeaderCase cases[] = {
        // One entry, 2 x 2: stride 4, need 58 + 4 + 2.
        {"8-bit 2x2, exact", {.bfOffBits = 58, .biWidth = 2, .biHeight = 2, .biBitCount = 8}, 64, 0, ""},
        {"8-bit 2x2, short", {.bfOffBits = 58, .biWidth = 2, .biHeight = 2, .biBitCount = 8}, 63, 9,
         "Unexpected file size. 63, 64\n"},
        // Below 54 the pixels would lie in the header: refused whatever the
        // size, with the need computed from 54.
        {"8-bit offset 50", {.bfOffBits = 50, .biBitCount = 8}, 200, 9, "Unexpected file size. 200, 55\n"},
        {"8-bit offset 2, 3x2", {.bfOffBits = 2, .biWidth = 3, .biHeight = 2, .biBitCount = 8}, 500, 9,
         "Unexpected file size. 500, 61\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

// There are no offsets below 54 here as at 8 bits: a 1-bit file at offset 50 already gets code 8.
TEST(CheckBmpHeader, Code9AtOneBit) {
    ASSERT_NE(findDecoder(1), nullptr);
    // Nine pixels take 9 bits, so the row's second byte holds a single one and must still be
    // counted; rounding down would accept the 67-byte file.
    const HeaderCase cases[] = {
        // 9 x 2: 2 bytes of pixels per row, stride 4, need 62 + 4 + 2.
        {"1-bit 9x2, exact", {.bfOffBits = 62, .biWidth = 9, .biHeight = 2, .biBitCount = 1}, 68, 0, ""},
        {"1-bit 9x2, short", {.bfOffBits = 62, .biWidth = 9, .biHeight = 2, .biBitCount = 1}, 67, 9,
         "Unexpected file size. 67, 68\n"},
    };
    runCases(std::begin(cases), std::end(cases));
}

}  // namespace
