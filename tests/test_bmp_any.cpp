// --any-bmp's reader on files built byte by byte: every header, depth,
// colour table, bit-field layout and RLE form it reads gives the pixels its
// bytes mean (the fourth byte included), read whole, in bands in the
// driver's order and in any other order; every refusal has its kind and
// its message; and a file the plain reader reads is read by it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bmp_any.h"
#include "bitmap/bmp_source.h"
#include "bitmap/decode_any.h"
#include "cli/messages.h"
#include "engine/band_driver.h"
#include "support/any_bmp_bytes.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace {

using Pixels = std::vector<Pixel>;

// A file's bytes in a block of exactly their size: under the sanitizer a
// read one byte past the file is caught.
struct ExactBytes {
    explicit ExactBytes(const Bytes& bytes) : block(allocBytes(bytes.size())), size(std::uint32_t(bytes.size())) {
        std::memcpy(block.get(), bytes.data(), bytes.size());
    }
    ByteBlock block;
    std::uint32_t size;
};

// What a reader makes of a file: its status and, once accepted, every
// pixel (bottom row first) read as one rectangle.
struct Read {
    Status status;
    BmpLayout layout;
    BmpReader readBy = BmpReader::kPlain;
    Pixels pixels;
};

Read readWhole(const Bytes& file, BmpReader reader = BmpReader::kAny) {
    const ExactBytes exact(file);
    SourceFile source;
    Read r;
    r.status = sourceFromMemory(exact.block.get(), exact.size, "f.bmp", source, reader);
    if (!r.status.ok()) return r;
    r.layout = source.layout;
    r.readBy = source.readBy;
    const PixelRect whole{0, source.layout.height, 0, source.layout.width};
    r.pixels.resize(std::size_t(source.layout.width) * std::size_t(source.layout.height));
    const Status read = readRect(source, whole, nullptr, r.pixels.data());
    if (!read.ok()) r.status = read;
    return r;
}

std::string messageOf(const Status& s) {
    char text[512];
    formatStatus(s, text, sizeof text);
    return text;
}

// Table entries whose four bytes all differ from entry to entry, the fourth
// never 0: a pixel that loses its fourth byte, or takes a neighbour's
// entry, shows.
std::uint32_t entry(unsigned i) { return 0x80000000u | (i * 0x01030507u & 0x7FFFFFFFu) | 0x01000000u; }
std::vector<std::uint32_t> table(unsigned n) {
    std::vector<std::uint32_t> t;
    for (unsigned i = 0; i < n; ++i) t.push_back(entry(i));
    return t;
}
Pixels entries(const std::vector<unsigned>& indexes, std::uint32_t keep = 0xFFFFFFFFu) {
    Pixels p;
    for (unsigned i : indexes) p.push_back(entry(i) & keep);
    return p;
}

struct Case {
    const char* what;
    Bytes file;
    std::int32_t width;
    std::int32_t height;
    Pixels bottomUp;  // every pixel, the fourth byte included
};

// ---- Uncompressed headers, depths and tables.

std::vector<Case> rowCases() {
    std::vector<Case> cases;
    {
        AnyBmp f{.infoSize = 12, .width = 3, .height = 2, .bits = 4, .table = table(16),
                 .pixels = packedRows(4, {{1, 2, 3}, {15, 0, 7}})};
        cases.push_back({"OS/2 1.x, 4 bits: 3-byte entries give a fourth byte of 0", anyBmpFile(f), 3, 2,
                         entries({1, 2, 3, 15, 0, 7}, 0x00FFFFFF)});
    }
    {
        AnyBmp f{.infoSize = 12, .width = 2, .height = 2, .bits = 24,
                 .pixels = packedRows(24, {{0x010203, 0x040506}, {0x0A0B0C, 0xFFFEFD}})};
        cases.push_back({"OS/2 1.x, 24 bits", anyBmpFile(f), 2, 2, {0x010203, 0x040506, 0x0A0B0C, 0xFFFEFD}});
    }
    {
        AnyBmp f{.infoSize = 12, .width = 9, .height = 1, .bits = 1, .table = table(2),
                 .pixels = packedRows(1, {{1, 0, 1, 1, 0, 0, 0, 1, 1}})};
        cases.push_back({"OS/2 1.x, 1 bit across a byte", anyBmpFile(f), 9, 1,
                         entries({1, 0, 1, 1, 0, 0, 0, 1, 1}, 0x00FFFFFF)});
    }
    {
        AnyBmp f{.infoSize = 12, .width = 3, .height = 1, .bits = 8, .table = table(256),
                 .pixels = packedRows(8, {{255, 0, 128}})};
        cases.push_back({"OS/2 1.x, 8 bits, all 256 entries", anyBmpFile(f), 3, 1, entries({255, 0, 128}, 0x00FFFFFF)});
    }
    {
        AnyBmp f{.infoSize = 16, .width = 6, .height = 1, .bits = 8, .table = table(4),
                 .pixels = packedRows(8, {{0, 1, 2, 3, 4, 200}})};
        const Pixels cut = {entry(0), entry(1), entry(2), entry(3), 0, 0};
        cases.push_back({"OS/2 2.x, 16 bytes: a table cut by bfOffBits, indexes past it 0", anyBmpFile(f), 6, 1, cut});
    }
    {
        AnyBmp f{.infoSize = 64, .width = 5, .height = 2, .bits = 2, .table = table(4),
                 .pixels = packedRows(2, {{0, 1, 2, 3, 2}, {3, 3, 0, 1, 1}})};
        cases.push_back({"OS/2 2.x, 64 bytes, 2 bits, an odd width", anyBmpFile(f), 5, 2,
                         entries({0, 1, 2, 3, 2, 3, 3, 0, 1, 1})});
    }
    {
        AnyBmp f{.width = 4, .height = 1, .bits = 4, .coloursUsed = 5, .table = table(5), .gap = 7,
                 .pixels = packedRows(4, {{0, 4, 5, 15}})};
        cases.push_back({"40 bytes, 4 bits: biClrUsed 5 and a gap before the pixels", anyBmpFile(f), 4, 1,
                         {entry(0), entry(4), 0, 0}});
    }
    {
        // bfOffBits right behind the header: the pixels follow the table.
        AnyBmp f{.width = 3, .height = 1, .bits = 4, .coloursUsed = 3, .table = table(3),
                 .pixels = packedRows(4, {{2, 1, 0}}), .offBits = 54};
        cases.push_back({"40 bytes, 4 bits: bfOffBits that leaves the table out", anyBmpFile(f), 3, 1,
                         entries({2, 1, 0})});
    }
    {
        AnyBmp f{.infoSize = 124, .width = 2, .height = -2, .bits = 8, .coloursUsed = 3, .table = table(3),
                 .pixels = packedRows(8, {{0, 1}, {2, 0}})};
        cases.push_back({"124 bytes, 8 bits, top-down", anyBmpFile(f), 2, 2, entries({2, 0, 0, 1})});
    }
    {
        AnyBmp f{.infoSize = 108, .width = 4, .height = 1, .bits = 16, .masks = {0xF800, 0x07E0, 0x001F, 0x8000},
                 .pixels = packedRows(16, {{0xFFFF, 0x7C00, 0x03E0, 0x8001}})};
        cases.push_back({"108 bytes, 16 bits uncompressed: 5-5-5, the header's masks and bit 15 unused", anyBmpFile(f),
                         4, 1, {0x00FFFFFF, 0x00FF0000, 0x0000FF00, 0x00000008}});
    }
    {
        AnyBmp f{.infoSize = 52, .width = 6, .height = 1, .bits = 16, .compression = 3,
                 .masks = {0xF800, 0x07E0, 0x001F},
                 .pixels = packedRows(16, {{0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0x8410}})};
        // 0x8410: red 16 of 31, green 32 of 63, blue 16 of 31.
        cases.push_back({"52 bytes, 16 bits 5-6-5 by bit fields in the header", anyBmpFile(f), 6, 1,
                         {0x00FFFFFF, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00838183}});
    }
    {
        AnyBmp f{.infoSize = 56, .width = 2, .height = 1, .bits = 16, .compression = 3,
                 .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}, .pixels = packedRows(16, {{0x1234, 0xF0F0}})};
        cases.push_back({"56 bytes, 16 bits 4-4-4-4 with an alpha mask", anyBmpFile(f), 2, 1, {0x11223344, 0xFF00FF00}});
    }
    {
        AnyBmp f{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0},
                 .pixels = packedRows(16, {{0x7FFF, 0x0421}})};
        cases.push_back({"40 bytes, 16 bits with a blue mask of 0", anyBmpFile(f), 2, 1, {0x00FFFF00, 0x00080800}});
    }
    {
        AnyBmp f{.width = 1, .height = 2, .bits = 32, .compression = 3, .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
                 .pixels = packedRows(32, {{0x11223344}, {0xFFEEDDCC}})};
        // No alpha mask: the fourth byte is bits 24 to 31, here red's.
        cases.push_back({"40 bytes, 32 bits x-b-g-r: masks behind the header", anyBmpFile(f), 1, 2,
                         {0x11112233, 0xFFFFEEDD}});
    }
    {
        AnyBmp f{.width = 2, .height = 1, .bits = 32, .compression = 6,
                 .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
                 .pixels = packedRows(32, {{0x44332211, 0x00FF0080}})};
        cases.push_back({"40 bytes, BI_ALPHABITFIELDS r-g-b-a: four masks behind the header", anyBmpFile(f), 2, 1,
                         {0x44112233, 0x008000FF}});
    }
    {
        AnyBmp f{.infoSize = 124, .width = 2, .height = 1, .bits = 32, .compression = 3,
                 .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                 .pixels = packedRows(32, {{(2u << 30) | (1023u << 20) | (512u << 10) | 1u, 0xFFFFFFFFu}})};
        // Red 1023 of 1023, green 512 of 1023, blue 1 of 1023, alpha 2 of 3.
        cases.push_back({"124 bytes, 32 bits 10-10-10-2", anyBmpFile(f), 2, 1, {0xAAFF7F00, 0xFFFFFFFF}});
    }
    {
        AnyBmp f{.width = 2, .height = 1, .bits = 32, .compression = 3, .masks = {0, 0, 0},
                 .pixels = packedRows(32, {{0x80112233, 0x00445566}})};
        cases.push_back({"32 bits by bit fields without colour masks: BI_RGB's layout", anyBmpFile(f), 2, 1,
                         {0x80112233, 0x00445566}});
    }
    {
        AnyBmp f{.infoSize = 124, .width = 2, .height = 1, .bits = 24, .pixels = packedRows(24, {{0x102030, 0xA0B0C0}})};
        Bytes file = anyBmpFile(f);
        // An embedded colour profile behind the pixels, named by the
        // header's bV5ProfileData (an offset from the header) and its size.
        putU32(file, 14 + 112, std::uint32_t(file.size() - 14));
        putU32(file, 14 + 116, 16);
        file.insert(file.end(), 16, 0xA5);
        cases.push_back({"124 bytes, 24 bits, a colour profile skipped", file, 2, 1, {0x102030, 0xA0B0C0}});
    }
    return cases;
}

TEST(AnyBmp, EveryHeaderDepthAndTableGivesThePixelsItsBytesMean) {
    for (const Case& c : rowCases()) {
        SCOPED_TRACE(c.what);
        const Read r = readWhole(c.file);
        ASSERT_TRUE(r.status.ok()) << messageOf(r.status);
        EXPECT_EQ(r.readBy, BmpReader::kAny);
        EXPECT_EQ(r.layout.width, c.width);
        EXPECT_EQ(r.layout.height, c.height);
        EXPECT_EQ(r.pixels, c.bottomUp);
        // The plain reader refuses every one of them.
        EXPECT_FALSE(readWhole(c.file, BmpReader::kPlain).status.ok());
    }
}

// A 32-bit file whose masks are BI_RGB's own is read as the plain 32-bit
// one is: straight into the pixels when its rows lie in order; any other
// masks are decoded, never read straight.
TEST(AnyBmp, ThirtyTwoBitFieldsAreReadStraightOnlyInBiRgbsLayout) {
    TempDir dir;
    const std::vector<std::uint32_t> words = {0x80112233, 0x7F445566, 0x00778899, 0xFFAABBCC};
    for (const bool identity : {true, false}) {
        SCOPED_TRACE(identity ? "BI_RGB's masks" : "r-g-b-a masks");
        AnyBmp f{.infoSize = 124, .width = 2, .height = 2, .bits = 32, .compression = 3,
                 .masks = identity ? std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}
                                   : std::vector<std::uint32_t>{0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                 .pixels = packedRows(32, {{words[0], words[1]}, {words[2], words[3]}})};
        writeFile(dir.file("f.bmp"), anyBmpFile(f));
        SourceFile source;
        ASSERT_TRUE(openBmpSource(dir.file("f.bmp").c_str(), source, BmpReader::kAny).ok());
        EXPECT_EQ(source.layout.rearranged, !identity);
        const PixelRect whole{0, 2, 0, 2};
        EXPECT_EQ(source.layout.spanIsPixels(source.layout.spanOf(whole), whole), identity);
        ByteBlock room = allocBytes(readRoom(source, 2, 2));
        Pixels out(4);
        ASSERT_TRUE(readRect(source, whole, room.get(), out.data()).ok());
        Pixels expected = words;
        if (!identity) {
            for (Pixel& p : expected) {
                p = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;  // red and blue trade places
            }
        }
        EXPECT_EQ(out, expected);
    }
}

// The scale of a channel of n bits, v * 255 / (2^n - 1) rounded down, at
// every width: every value up to 16 bits, and from 17 to 32 bits the
// values near the ends and near each multiple of the step.
TEST(AnyBmp, EveryChannelWidthScalesByTheSameRule) {
    for (unsigned n = 1; n <= 32; ++n) {
        SCOPED_TRACE(n);
        const std::uint64_t top = (std::uint64_t(1) << n) - 1;
        BitField field;
        setBitField(std::uint32_t(top), field);
        ASSERT_EQ(field.bits, n);
        ASSERT_EQ(field.shift, 0);
        std::vector<std::uint64_t> values;
        if (n <= 16) {
            for (std::uint64_t v = 0; v <= top; ++v) values.push_back(v);
        } else {
            for (std::uint64_t k = 0; k <= 255; ++k) {
                const std::uint64_t at = k * top / 255;
                for (std::uint64_t d : {0u, 1u, 2u}) {
                    if (at >= d) values.push_back(at - d);
                    if (at + d <= top) values.push_back(at + d);
                }
            }
        }
        for (const std::uint64_t v : values) {
            ASSERT_EQ(scaledField(field, std::uint32_t(v)), v * 255 / top) << "value " << v;
        }
    }
    // The 32-bit decoder's own arithmetic (a multiplier up to 16 bits a
    // field, the identity beyond): every value of a red field of 1 to 16
    // bits, and of 17 to 32 near its ends, beside a blue field of the rest.
    for (unsigned n = 1; n <= 32; ++n) {
        SCOPED_TRACE(testing::Message() << "32-bit pixels, red of " << n << " bits");
        Palette palette;
        const std::uint64_t top = (std::uint64_t(1) << n) - 1;
        setBitField(std::uint32_t(top), palette.fields[2]);
        if (n < 32) setBitField(std::uint32_t(~top), palette.fields[0]);
        std::vector<std::uint32_t> words;
        for (std::uint64_t v = 0; v <= top && v < 70000; ++v) words.push_back(std::uint32_t(v | (~top & 0xA5A5A5A5u)));
        for (std::uint64_t v = top; v > top - 3000 && v > 70000; --v) words.push_back(std::uint32_t(v));
        Bytes row;
        for (std::uint32_t w : words) row.insert(row.end(), {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)});
        std::vector<Pixel> out(words.size());
        decodeFields32(row.data(), 0, words.size(), palette, out.data());
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::uint64_t red = words[i] & top;
            const std::uint64_t restBits = 32 - n;
            const std::uint64_t blue = n < 32 ? (std::uint64_t(words[i]) >> n) * 255 / ((std::uint64_t(1) << restBits) - 1) : 0;
            ASSERT_EQ(out[i], Pixel(red * 255 / top) << 16 | Pixel(blue)) << "word " << std::hex << words[i];
        }
    }

    // A field's place in the word: its bits alone, whatever lies around them.
    BitField middle;
    setBitField(0x0003F000, middle);
    EXPECT_EQ(middle.shift, 12);
    EXPECT_EQ(scaledField(middle, 0xFFFC0FFFu), 0u);
    EXPECT_EQ(scaledField(middle, 0x0003F000u), 255u);
    EXPECT_EQ(scaledField(middle, 0xFFFD0FFFu), 255u * 16 / 63);
}

// ---- RLE.

// Codes of an RLE stream, written as they are read.
Bytes codes(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(std::uint8_t(b));
    return out;
}

std::vector<Case> rleCases() {
    std::vector<Case> cases;
    // 4 x 4, bottom-up: runs that fill a row; a row ended early; a move of
    // one right and one up, which leaves row 2 and the start of row 3
    // unpainted; an odd literal run with its pad byte, which fills the last
    // row and so ends the picture.
    const Bytes stream = codes({3, 1, 1, 2, 0, 0,           // row 0
                                2, 3, 0, 0,                 // row 1, ended early
                                0, 2, 1, 1,                 // a move to row 3, column 1
                                0, 3, 4, 5, 6, 0,           // row 3: 4, 5, 6 and the pad
                                0, 1});
    const Pixels painted = entries({1, 1, 1, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6});
    for (const std::uint32_t header : {40u, 64u, 108u, 124u}) {
        AnyBmp f{.infoSize = header, .width = 4, .height = 4, .bits = 8, .compression = 1, .coloursUsed = 8,
                 .table = table(8), .pixels = stream};
        cases.push_back({header == 40    ? "RLE8, 40 bytes: runs, a row's end, a move, a padded literal run"
                         : header == 64  ? "RLE8, OS/2 2.x's 64 bytes"
                         : header == 108 ? "RLE8, 108 bytes"
                                         : "RLE8, 124 bytes, as ImageMagick writes it",
                         anyBmpFile(f), 4, 4, painted});
    }
    {
        // Runs that pass the end of the row are cut there: the literal one's
        // last index is skipped, and the stream goes on behind it.
        AnyBmp f{.width = 3, .height = 3, .bits = 8, .compression = 1, .table = table(8),
                 .pixels = codes({5, 1, 0, 0, 0, 4, 2, 3, 4, 5, 0, 0, 1, 6, 0, 1})};
        cases.push_back({"RLE8: runs past the row's end are cut", anyBmpFile(f), 3, 3,
                         entries({1, 1, 1, 2, 3, 4, 6, 0, 0})});
    }
    {
        // 7 x 2: an encoded run of three half bytes (1, 2, 1), a literal run
        // of three in two bytes, one pixel; then a literal run of five in
        // three bytes and its pad byte, two pixels.
        AnyBmp f{.width = 7, .height = 2, .bits = 4, .compression = 2, .table = table(16),
                 .pixels = codes({3, 0x12, 0, 3, 0x34, 0x50, 1, 0x67, 0, 0, 0, 5, 0xAB, 0xCD, 0xE0, 0, 2, 0xF0, 0, 1})};
        cases.push_back({"RLE4: odd encoded and literal runs, padded to words", anyBmpFile(f), 7, 2,
                         entries({1, 2, 1, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 0})});
    }
    {
        AnyBmp f{.width = 2, .height = -3, .bits = 8, .compression = 1, .table = table(4),
                 .pixels = codes({2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 1})};
        cases.push_back({"RLE8 top-down: the first rows of the file are the top ones", anyBmpFile(f), 2, 3,
                         entries({3, 3, 2, 2, 1, 1})});
    }
    {
        // The end of the picture after the first row: the rest is entry 0.
        AnyBmp f{.width = 2, .height = -2, .bits = 4, .compression = 2, .table = table(4),
                 .pixels = codes({2, 0x23, 0, 1})};
        cases.push_back({"RLE4 top-down, ended after its first row", anyBmpFile(f), 2, 2, entries({0, 0, 2, 3})});
    }
    {
        // No end-of-picture code: the stream ends as the last row fills, or
        // at the row's end code behind it.
        AnyBmp full{.width = 2, .height = 2, .bits = 8, .compression = 1, .table = table(4),
                    .pixels = codes({2, 1, 0, 0, 1, 2, 1, 3})};
        cases.push_back({"RLE8 without an end-of-picture code, its last row full", anyBmpFile(full), 2, 2,
                         entries({1, 1, 2, 3})});
        AnyBmp ended{.width = 2, .height = 2, .bits = 8, .compression = 1, .table = table(4),
                     .pixels = codes({2, 1, 0, 0, 1, 2, 0, 0})};
        cases.push_back({"RLE8 without an end-of-picture code, its last row ended", anyBmpFile(ended), 2, 2,
                         entries({1, 1, 2, 0})});
    }
    return cases;
}

// A band's pixels in the order of the result (image row y0 first).
void copyBand(const Pixels& band, const PixelRect& rect, std::int32_t width, Pixels& picture) {
    for (std::int32_t r = 0; r < rect.rows; ++r) {
        std::copy_n(band.begin() + std::ptrdiff_t(r) * rect.count, rect.count,
                    picture.begin() + std::ptrdiff_t(rect.y0 + r) * width + rect.x0);
    }
}

// Every band of a plan read from one source, in the given order of bands.
Pixels readInBands(const SourceFile& source, const BandPlan& plan, const std::vector<std::uint64_t>& order,
                   ByteBlock& room) {
    Pixels picture(std::size_t(plan.width) * std::size_t(plan.height), 0xDEADBEEF);
    for (const std::uint64_t k : order) {
        const Band band = bandAt(plan, k);
        Pixels pixels(std::size_t(band.rows) * std::size_t(band.count));
        EXPECT_TRUE(readRect(source, band, room.get(), pixels.data()).ok()) << "band " << k;
        copyBand(pixels, band, plan.width, picture);
    }
    return picture;
}

// The band orders a source is read in: the driver's, backwards, and
// shuffled.
std::vector<std::vector<std::uint64_t>> bandOrders(const BandPlan& plan, std::uint32_t seed) {
    std::vector<std::uint64_t> forward;
    for (std::uint64_t k = 0; k < plan.bandCount; ++k) forward.push_back(k);
    std::vector<std::uint64_t> backward(forward.rbegin(), forward.rend());
    std::vector<std::uint64_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    return {forward, backward, shuffled};
}

// Every band cut of a picture (rows, pieces of a row) in every order, from
// memory and from a file: the same pixels as the whole.
void expectSameInBands(const Bytes& file, std::int32_t width, std::int32_t height, const Pixels& expected) {
    TempDir dir;
    writeFile(dir.file("f.bmp"), file);
    const ExactBytes exact(file);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        SourceFile source;
        const Status opened = fromFile ? openBmpSource(dir.file("f.bmp").c_str(), source, BmpReader::kAny)
                                       : sourceFromMemory(exact.block.get(), exact.size, "f.bmp", source, BmpReader::kAny);
        ASSERT_TRUE(opened.ok()) << messageOf(opened);
        for (const std::size_t bandPixels : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(width),
                                             std::size_t(width) * 2 + 1, std::size_t(width) * std::size_t(height)}) {
            const BandPlan plan = planBands(width, height, bandPixels);
            ByteBlock room = allocBytes(readRoom(source, plan.rowsPerBand, plan.piecePixels));
            unsigned n = 0;
            for (const std::vector<std::uint64_t>& order : bandOrders(plan, std::uint32_t(bandPixels))) {
                SCOPED_TRACE(testing::Message() << "bands of " << bandPixels << " pixels, order " << n++);
                EXPECT_EQ(readInBands(source, plan, order, room), expected);
            }
        }
    }
}

TEST(AnyBmp, EveryRleFormGivesThePixelsItsCodesMean) {
    for (const Case& c : rleCases()) {
        SCOPED_TRACE(c.what);
        const Read r = readWhole(c.file);
        ASSERT_TRUE(r.status.ok()) << messageOf(r.status);
        EXPECT_NE(r.layout.rleBits, 0);
        EXPECT_EQ(r.layout.width, c.width);
        EXPECT_EQ(r.layout.height, c.height);
        EXPECT_EQ(r.pixels, c.bottomUp);
        expectSameInBands(c.file, c.width, c.height, c.bottomUp);
    }
}

TEST(AnyBmp, PackedDepthsReadInPiecesThatStartMidByte) {
    for (const Case& c : rowCases()) {
        if (readWhole(c.file).layout.bitCount >= 8) continue;
        SCOPED_TRACE(c.what);
        expectSameInBands(c.file, c.width, c.height, c.bottomUp);
    }
}

// ---- RLE streams of random codes against a plain decoder of the whole
// picture, which writes into one array and never stops in a run.

struct RleModel {
    Bytes stream;
    Pixels bottomUp;  // in file order for a bottom-up file
};

RleModel randomRle(std::mt19937& rng, std::int32_t width, std::int32_t height, bool four) {
    std::vector<int> index(std::size_t(width) * std::size_t(height), 0);  // undefined: 0
    RleModel m;
    auto pick = [&rng](int n) { return int(rng() % std::uint32_t(n)); };
    std::int32_t row = 0;
    std::int32_t x = 0;
    auto paint = [&](int value) {
        if (x < width && row < height) index[std::size_t(row) * std::size_t(width) + std::size_t(x)] = value;
        ++x;
    };
    while (row < height) {
        const int kind = pick(10);
        if (kind < 4) {  // an encoded run, now and then past the row's end
            const int n = 1 + pick(std::max(2, width - x + 3));
            const int value = pick(256);
            m.stream.insert(m.stream.end(), {std::uint8_t(std::min(n, 255)), std::uint8_t(value)});
            for (int i = 0; i < std::min(n, 255); ++i) paint(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (kind < 7) {  // a literal run of 3 or more
            const int n = 3 + pick(std::max(1, width - x + 2));
            m.stream.insert(m.stream.end(), {0, std::uint8_t(n)});
            std::vector<int> values;
            for (int i = 0; i < n; ++i) values.push_back(pick(four ? 16 : 256));
            for (int v : values) paint(v);
            if (four) {
                for (int i = 0; i < n; i += 2) {
                    m.stream.push_back(std::uint8_t(values[std::size_t(i)] << 4 | (i + 1 < n ? values[std::size_t(i) + 1] : 0)));
                }
            } else {
                for (int v : values) m.stream.push_back(std::uint8_t(v));
            }
            const std::size_t data = four ? std::size_t(n + 1) / 2 : std::size_t(n);
            if (data % 2 == 1) m.stream.push_back(0);
        } else if (kind < 9) {  // the row's end
            m.stream.insert(m.stream.end(), {0, 0});
            ++row;
            x = 0;
        } else {  // a move
            const int dx = pick(4);
            const int dy = pick(3);
            m.stream.insert(m.stream.end(), {0, 2, std::uint8_t(dx), std::uint8_t(dy)});
            x = std::min(x + dx, width);
            row += dy;
        }
        x = std::min(x, width);
        if (row == height - 1 && x >= width) break;
    }
    if (pick(2) == 0) m.stream.insert(m.stream.end(), {0, 1});
    for (int i : index) m.bottomUp.push_back(entry(unsigned(i)));
    return m;
}

TEST(AnyBmp, RandomRleStreamsReadInBandsGiveThePlainDecoding) {
    std::mt19937 rng(20261227);
    for (int round = 0; round < 24; ++round) {
        const bool four = round % 2 == 1;
        const bool topDown = round % 4 >= 2;
        const std::int32_t width = 1 + std::int32_t(rng() % 40);
        const std::int32_t height = 1 + std::int32_t(rng() % 12);
        SCOPED_TRACE(testing::Message() << "round " << round << ": RLE" << (four ? 4 : 8) << ", " << width << " x "
                                        << height << (topDown ? ", top-down" : ""));
        const RleModel m = randomRle(rng, width, height, four);
        AnyBmp f{.width = width, .height = topDown ? -height : height, .bits = std::uint16_t(four ? 4 : 8),
                 .compression = four ? 2u : 1u, .table = table(four ? 16 : 256), .pixels = m.stream};
        Pixels expected = m.bottomUp;
        if (topDown) {
            // The model's rows are in file order: the top row first.
            for (std::int32_t r = 0; r < height / 2; ++r) {
                std::swap_ranges(expected.begin() + std::ptrdiff_t(r) * width, expected.begin() + std::ptrdiff_t(r + 1) * width,
                                 expected.begin() + std::ptrdiff_t(height - 1 - r) * width);
            }
        }
        const Bytes file = anyBmpFile(f);
        const Read r = readWhole(file);
        ASSERT_TRUE(r.status.ok()) << messageOf(r.status);
        EXPECT_EQ(r.pixels, expected);
        expectSameInBands(file, width, height, expected);
    }
}

// A tall top-down stream keeps a place every few rows: a read that goes
// back starts there. Its bands, read in the driver's order (the file's last
// rows first), give the picture.
TEST(AnyBmp, ATallTopDownStreamIsReadBackwardsFromTheScansPlaces) {
    const std::int32_t height = 3 * std::int32_t(kMostRleCheckpoints) + 5;
    Bytes stream;
    Pixels expected(std::size_t(height) * 2);
    for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const unsigned v = unsigned(fileRow % 251);
        stream.insert(stream.end(), {1, std::uint8_t(v), 1, std::uint8_t(v + 1), 0, 0});
        const std::size_t y = std::size_t(height - 1 - fileRow);
        expected[2 * y] = entry(v);
        expected[2 * y + 1] = entry(v + 1);
    }
    AnyBmp f{.width = 2, .height = -height, .bits = 8, .compression = 1, .table = table(256), .pixels = stream};
    const Bytes file = anyBmpFile(f);
    const ExactBytes exact(file);
    SourceFile source;
    ASSERT_TRUE(sourceFromMemory(exact.block.get(), exact.size, "tall.bmp", source, BmpReader::kAny).ok());
    EXPECT_EQ(source.rle.rowsPerCheckpoint, 4u);
    EXPECT_LE(source.rle.checkpointCount, kMostRleCheckpoints);
    const BandPlan plan = planBands(2, height, 2 * 1000);
    ByteBlock room;
    std::vector<std::uint64_t> forward;
    for (std::uint64_t k = 0; k < plan.bandCount; ++k) forward.push_back(k);
    EXPECT_EQ(readInBands(source, plan, forward, room), expected);
}

// ---- Refusals: each with its kind and its message, whatever the plain
// reader would have said.

struct Refusal {
    const char* what;
    Bytes file;
    StatusKind kind;
    const char* message;  // of a file named f.bmp; "" for none
};

std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    const auto rle8 = [](std::int32_t height, Bytes stream) {
        return anyBmpFile(AnyBmp{.width = 4, .height = height, .bits = 8, .compression = 1, .table = table(2),
                                 .pixels = std::move(stream)});
    };
    cases.push_back({"an RLE stream that ends after its first row", rle8(2, codes({4, 1, 0, 0})), StatusKind::kAnyRleCut,
                     "'f.bmp' is shorter than its RLE pixels: its 66 bytes end before their end-of-picture code.\n"});
    cases.push_back({"an RLE stream cut in a literal run's indexes", rle8(1, codes({0, 4, 1, 1})), StatusKind::kAnyRleCut,
                     "'f.bmp' is shorter than its RLE pixels: its 66 bytes end before their end-of-picture code.\n"});
    cases.push_back({"an RLE stream cut in a move", rle8(2, codes({0, 2, 1})), StatusKind::kAnyRleCut,
                     "'f.bmp' is shorter than its RLE pixels: its 65 bytes end before their end-of-picture code.\n"});
    cases.push_back({"an RLE stream cut in a code", rle8(1, codes({3})), StatusKind::kAnyRleCut,
                     "'f.bmp' is shorter than its RLE pixels: its 63 bytes end before their end-of-picture code.\n"});
    cases.push_back({"an empty RLE stream", rle8(1, {}), StatusKind::kAnyRleCut,
                     "'f.bmp' is shorter than its RLE pixels: its 62 bytes end before their end-of-picture code.\n"});
    const auto header = [](AnyBmp f) { return anyBmpFile(f); };
    cases.push_back({"RLE8 at 4 bits", header({.bits = 4, .compression = 1, .table = table(2), .pixels = codes({0, 1})}),
                     StatusKind::kAnyBitCountForCompression, "'f.bmp' has 4 bits a pixel, which RLE8 cannot have.\n"});
    cases.push_back({"bit fields at 24 bits",
                     header({.bits = 24, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyBitCountForCompression,
                     "'f.bmp' has 24 bits a pixel, which a bit-field file cannot have.\n"});
    cases.push_back({"an alpha mask that overlaps red",
                     header({.infoSize = 124, .bits = 32, .compression = 3,
                             .masks = {0xFF000000, 0xFF00, 0xFF, 0x0F000000}, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyMasksOverlap,
                     "'f.bmp' has bit-field masks that overlap (0xFF000000 and 0x0F000000).\n"});
    cases.push_back({"a 16-bit pixel with a 32-bit mask",
                     header({.bits = 16, .compression = 6, .masks = {0x7C00, 0x3E0, 0x1F, 0x10000}, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyMaskBeyondPixel,
                     "'f.bmp' has a bit-field mask beyond its 16-bit pixels (0x00010000).\n"});
    cases.push_back({"compression 5 in an OS/2 2.x header", header({.infoSize = 64, .compression = 5, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyUnknownCompression, "'f.bmp' has compression 5, which no BMP reader knows.\n"});
    cases.push_back({"compression 6 in an OS/2 2.x header", header({.infoSize = 64, .compression = 6, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyUnknownCompression, "'f.bmp' has compression 6, which no BMP reader knows.\n"});
    cases.push_back({"RLE24 in an OS/2 2.x header", header({.infoSize = 64, .bits = 24, .compression = 4, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyOs2Compressed, "'f.bmp' is compressed with OS/2's RLE24, which is not read.\n"});
    cases.push_back({"a PNG picture inside", header({.infoSize = 124, .bits = 0, .compression = 5, .pixels = Bytes(8, 0)}),
                     StatusKind::kAnyEmbedded, "'f.bmp' holds a PNG picture, which is not read.\n"});
    cases.push_back({"no width", header({.width = 0, .bits = 4, .table = table(2), .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyNoPictureSize, "'f.bmp' has no pixels: its header gives it 0 x 1.\n"});
    cases.push_back({"a 12-byte header of height 0", header({.infoSize = 12, .height = 0, .bits = 24, .pixels = Bytes(4, 0)}),
                     StatusKind::kAnyNoPictureSize, "'f.bmp' has no pixels: its header gives it 1 x 0.\n"});
    cases.push_back({"pixels inside the masks behind the header",
                     header({.bits = 16, .compression = 3, .masks = {0xF800, 0x7E0, 0x1F}, .pixels = Bytes(4, 0), .offBits = 62}),
                     StatusKind::kAnyOffsetInHeader,
                     "'f.bmp' puts its pixels at byte 62, inside its header, which ends at byte 66.\n"});
    cases.push_back({"a 4-bit file one byte short",
                     header({.width = 9, .height = 2, .bits = 4, .table = table(16), .pixels = Bytes(8 + 4, 0)}),
                     StatusKind::kAnyTruncated, "'f.bmp' is shorter than its pixels: it has 130 bytes, its pixels need 131.\n"});
    cases.push_back({"a file of 25 bytes", Bytes(25, 'B'), StatusKind::kTooSmall, "'f.bmp' file size erro. too small(25 Byte)\n"});
    Bytes icon = {0, 0, 1, 0, 1, 0};
    icon.resize(40, 0);
    cases.push_back({"a Windows icon", icon, StatusKind::kAnyNotBmp, "'f.bmp' is not a BMP file: it looks like a Windows icon.\n"});
    Bytes text(40, 'x');
    cases.push_back({"text", text, StatusKind::kAnyNotBmp, "'f.bmp' is not a BMP file: it does not start with \"BM\".\n"});
    return cases;
}

TEST(AnyBmp, EveryRefusalHasItsKindAndItsMessage) {
    for (const Refusal& c : refusals()) {
        SCOPED_TRACE(c.what);
        const Read r = readWhole(c.file);
        EXPECT_EQ(r.status.kind, c.kind) << messageOf(r.status);
        EXPECT_EQ(messageOf(r.status), c.message);
    }
}

// A stream that runs on past its end-of-picture code, or past its last
// row, is never read there: such bytes may be anything, also cut short.
TEST(AnyBmp, BytesBehindTheEndOfThePictureAreNeverRead) {
    for (const Bytes& tail : {codes({0, 1, 0, 9}), codes({0, 0, 0, 9}), codes({7})}) {
        AnyBmp f{.width = 2, .height = 1, .bits = 8, .compression = 1, .table = table(4), .pixels = codes({2, 3})};
        f.pixels.insert(f.pixels.end(), tail.begin(), tail.end());
        const Read r = readWhole(anyBmpFile(f));
        ASSERT_TRUE(r.status.ok()) << messageOf(r.status);
        EXPECT_EQ(r.pixels, entries({3, 3}));
    }
}

// ---- Files the plain reader reads: read by it, with the same pixels.

TEST(AnyBmp, AFileThePlainReaderReadsIsReadByItAlone) {
    unsigned seed = 0;
    for (const std::uint16_t bits : {32, 24, 8, 1}) {
        for (const bool topDown : {false, true}) {
            for (const bool cut : {false, true}) {
                const PictureShape shape{bits, 13, 5, topDown, bits == 8 ? 300u : 0u, cut, ++seed};
                const Bytes file = randomPicture(shape);
                SCOPED_TRACE(testing::Message() << bits << " bits" << (topDown ? ", top-down" : "") << (cut ? ", cut" : ""));
                const Read plain = readWhole(file, BmpReader::kPlain);
                const Read any = readWhole(file, BmpReader::kAny);
                ASSERT_TRUE(plain.status.ok());
                ASSERT_TRUE(any.status.ok());
                EXPECT_EQ(any.readBy, BmpReader::kPlain);
                EXPECT_EQ(any.pixels, plain.pixels);
            }
        }
    }
}

TEST(AnyBmp, EverySuiteFileThePlainReaderReadsDecodesAlike) {
    const std::string suite = BMPSUITE_DIR;
    if (!fileExists(suite + "/g/pal8.bmp")) GTEST_SKIP() << "the BMP suite is not at " << suite;
    int read = 0;
    for (const char* folder : {"/g", "/q", "/b"}) {
        for (const std::string& name : listDirectory(suite + folder)) {
            const Bytes file = readFile(suite + folder + "/" + name);
            const Read plain = readWhole(file, BmpReader::kPlain);
            if (!plain.status.ok()) continue;
            SCOPED_TRACE(name);
            const Read any = readWhole(file, BmpReader::kAny);
            EXPECT_EQ(any.readBy, BmpReader::kPlain);
            EXPECT_EQ(any.pixels, plain.pixels);
            ++read;
        }
    }
    EXPECT_GE(read, 20);
}

}  // namespace
