// The header test of --any-bmp's reader: what a header says, in the order
// its checks are made (the first that fails decides the refusal), and the
// layout, colour table and bit fields of a header that passes.
#include "bitmap/bmp_any.h"

#include <algorithm>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_format.h"
#include "bitmap/decode_any.h"

namespace {

// Where a Windows header keeps its bit-field masks, whether in its own
// fields (52 bytes and more) or right behind the 40-byte header: red,
// green, blue, then alpha.
constexpr std::size_t kOffMasks = 54;

struct AnyHeader {
    std::uint32_t offBits = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;   // as stored: negative when the rows are top-down
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;  // biClrUsed; 0 where the header has no such field
};

bool isOs2v1(const AnyHeader& h) { return h.infoSize == 12; }
bool isOs2v2(const AnyHeader& h) { return h.infoSize == 16 || h.infoSize == 64; }

bool knownInfoSize(std::uint32_t size) {
    for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (size == known) return true;
    }
    return false;
}

// The fields of a header of a known size, from its first bytes: `have` of
// them, at least 14 + 12 and, for headers of 16 bytes and more, at least
// 14 + 16 (those of 40 bytes and more up to offset 50 where `have` allows).
AnyHeader fieldsOf(const std::uint8_t* p, std::size_t have) {
    AnyHeader h;
    h.offBits = bmp::readU32(p, bmp::kOffOffBits);
    h.infoSize = bmp::readU32(p, bmp::kOffInfoSize);
    if (isOs2v1(h)) {
        // Unsigned 16-bit sizes: the rows are always bottom-up.
        h.width = bmp::readU16(p, 18);
        h.height = bmp::readU16(p, 20);
        h.bitCount = bmp::readU16(p, 24);
        return h;
    }
    h.width = bmp::readI32(p, bmp::kOffWidth);
    h.height = bmp::readI32(p, bmp::kOffHeight);
    h.bitCount = bmp::readU16(p, bmp::kOffBitCount);
    // A 16-byte OS/2 2.x header ends at the depth; the longer ones all have
    // biCompression and biClrUsed at the places of the 40-byte header.
    if (h.infoSize >= 40 && have >= 50) {
        h.compression = bmp::readU32(p, bmp::kOffCompression);
        h.coloursUsed = bmp::readU32(p, 46);
    }
    return h;
}

// What the compression code means in this header, or the refusal of a
// code this reader does not read; then whether the depth fits it.
Status codingOf(const AnyHeader& h, bmp::AnyCoding& coding) {
    const std::int64_t code = h.compression;
    switch (h.compression) {
        case 0: coding = bmp::AnyCoding::kRows; break;
        case 1: coding = bmp::AnyCoding::kRle8; break;
        case 2: coding = bmp::AnyCoding::kRle4; break;
        case 3:
        case 4:
            // OS/2 2.x's own codes: Huffman 1D and RLE24.
            if (isOs2v2(h)) return fail(StatusKind::kAnyOs2Compressed, nullptr, code);
            if (h.compression == 4) return fail(StatusKind::kAnyEmbedded, nullptr, code, h.offBits);
            coding = bmp::AnyCoding::kFields;
            break;
        case 5:
            if (isOs2v2(h)) return fail(StatusKind::kAnyUnknownCompression, nullptr, code, h.infoSize);
            return fail(StatusKind::kAnyEmbedded, nullptr, code, h.offBits);
        case 6:
            if (isOs2v2(h)) return fail(StatusKind::kAnyUnknownCompression, nullptr, code, h.infoSize);
            coding = bmp::AnyCoding::kFields;
            break;
        default: return fail(StatusKind::kAnyUnknownCompression, nullptr, code, h.infoSize);
    }
    const std::uint16_t bits = h.bitCount;
    switch (coding) {
        case bmp::AnyCoding::kRows:
            for (std::uint16_t depth : {1, 2, 4, 8, 16, 24, 32}) {
                if (bits == depth) return okStatus();
            }
            return fail(StatusKind::kAnyBadBitCount, nullptr, bits);
        case bmp::AnyCoding::kFields:
            if (bits == 16 || bits == 32) return okStatus();
            break;
        case bmp::AnyCoding::kRle8:
            if (bits == 8) return okStatus();
            break;
        case bmp::AnyCoding::kRle4:
            if (bits == 4) return okStatus();
            break;
    }
    return fail(StatusKind::kAnyBitCountForCompression, nullptr, bits, code);
}

// Where a header's parts end and its pixels begin.
struct Geometry {
    std::uint32_t headerEnd = 0;    // behind the information header and any masks behind it
    std::uint32_t entryBytes = 4;   // of a colour-table entry: 3 in OS/2 1.x
    std::uint32_t entries = 0;      // of the colour table that is read
    std::uint64_t tableEnd = 0;
    std::uint32_t pixelStart = 0;
};

// The masks a bit-field header has: three, four with an alpha mask (which
// BI_ALPHABITFIELDS always has, and BI_BITFIELDS in the headers of 56
// bytes and more, whose own field it is).
unsigned maskCount(const AnyHeader& h) { return h.compression == 6 || h.infoSize >= 56 ? 4 : 3; }

Geometry geometryOf(const AnyHeader& h, bmp::AnyCoding coding) {
    Geometry g;
    g.headerEnd = 14 + h.infoSize;
    if (coding == bmp::AnyCoding::kFields) {
        g.headerEnd = std::max<std::uint32_t>(g.headerEnd, std::uint32_t(kOffMasks + 4 * maskCount(h)));
    }
    g.pixelStart = h.offBits;
    g.tableEnd = g.headerEnd;
    if (h.bitCount > 8 || coding == bmp::AnyCoding::kFields) return g;

    // The table's length: biClrUsed where the header has it and it is not
    // 0, else every index the depth can name.
    const std::uint32_t most = std::uint32_t(1) << h.bitCount;
    const std::uint32_t asked = h.coloursUsed != 0 ? std::min(h.coloursUsed, most) : most;
    g.entryBytes = isOs2v1(h) ? 3 : 4;
    if (h.offBits == g.headerEnd) {
        // A writer that left the table out of bfOffBits: the pixels follow
        // the whole table, as Pillow reads such a file.
        g.entries = asked;
        g.pixelStart = g.headerEnd + asked * g.entryBytes;
    } else if (h.offBits > g.headerEnd) {
        // A table cut by bfOffBits keeps the entries before it (an index
        // beyond them gives 0); a gap behind it is skipped.
        g.entries = std::min(asked, (h.offBits - g.headerEnd) / g.entryBytes);
    }
    g.tableEnd = g.headerEnd + std::uint64_t(g.entries) * g.entryBytes;
    return g;
}

// One mask of a bit-field file: a single run of bits inside the pixel's.
Status checkMask(std::uint32_t mask, std::uint16_t bits) {
    if (mask == 0) return okStatus();
    std::uint32_t run = mask;
    while ((run & 1) == 0) run >>= 1;
    if ((run & (run + 1)) != 0) return fail(StatusKind::kAnyMaskNotContiguous, nullptr, mask);
    if (bits == 16 && mask > 0xFFFF) return fail(StatusKind::kAnyMaskBeyondPixel, nullptr, mask, bits);
    return okStatus();
}

// The bit fields of a 16- or 32-bit file: its masks (checked), or the
// BI_RGB layout (5-5-5, or 8-8-8 with the fourth byte in bits 24-31).
// Without an alpha mask the fourth byte is bits 24-31 of a 32-bit word and
// 0 at 16 bits, as the plain reader gives it. Sets `identity` where the
// fields are BI_RGB's own 32-bit layout.
Status fillFields(const AnyHeader& h, const std::uint8_t* head, bmp::AnyCoding coding, Palette& palette,
                  bool& identity) {
    std::uint32_t mask[4] = {0, 0, 0, 0};  // red, green, blue, alpha, as the file orders them
    if (coding == bmp::AnyCoding::kFields) {
        const unsigned n = maskCount(h);
        for (unsigned i = 0; i < n; ++i) mask[i] = bmp::readU32(head, kOffMasks + 4 * i);
    }
    if (mask[0] == 0 && mask[1] == 0 && mask[2] == 0) {
        // No colour masks at all: the depth's BI_RGB layout.
        if (h.bitCount == 16) {
            mask[0] = 0x7C00;
            mask[1] = 0x03E0;
            mask[2] = 0x001F;
        } else {
            mask[0] = 0x00FF0000;
            mask[1] = 0x0000FF00;
            mask[2] = 0x000000FF;
        }
    }
    for (unsigned i = 0; i < 4; ++i) {
        if (const Status checked = checkMask(mask[i], h.bitCount); !checked.ok()) return checked;
    }
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = i + 1; j < 4; ++j) {
            if ((mask[i] & mask[j]) != 0) return fail(StatusKind::kAnyMasksOverlap, nullptr, mask[i], mask[j]);
        }
    }
    const std::uint32_t fourth = mask[3] != 0 ? mask[3] : h.bitCount == 32 ? 0xFF000000u : 0;
    setBitField(mask[2], palette.fields[0]);
    setBitField(mask[1], palette.fields[1]);
    setBitField(mask[0], palette.fields[2]);
    setBitField(fourth, palette.fields[3]);
    identity = h.bitCount == 32 && mask[0] == 0x00FF0000 && mask[1] == 0x0000FF00 && mask[2] == 0x000000FF &&
               fourth == 0xFF000000u;
    return okStatus();
}

// The colour table's entries (blue, green, red and, in 4-byte entries,
// the reserved byte as the fourth byte), then the rest of the palette.
void fillTable(const std::uint8_t* table, const Geometry& g, std::uint16_t bitCount, Palette& palette) {
    for (std::uint32_t i = 0; i < g.entries; ++i) {
        const std::uint8_t* e = table + std::size_t(i) * g.entryBytes;
        palette.entry[i] = Pixel(e[0]) | Pixel(e[1]) << 8 | Pixel(e[2]) << 16 | (g.entryBytes == 4 ? Pixel(e[3]) << 24 : 0);
    }
    finishPalette(bitCount, palette);
}

RowDecoder rowDecoderOf(std::uint16_t bitCount) {
    switch (bitCount) {
        case 4: return decodePixels4;
        case 2: return decodePixels2;
        case 16: return decodeFields16;
        default: return findDecoder(bitCount);
    }
}

}  // namespace

Status acceptAnyBmpHeader(const std::uint8_t* head, std::size_t headBytes, std::uint32_t size, BmpLayout& layout,
                          Palette& palette) {
    if (head == nullptr || headBytes < bmp::kAnyMinFileSize || size < bmp::kAnyMinFileSize) {
        return fail(StatusKind::kAnyHeaderCut, nullptr, size, bmp::kAnyMinFileSize);
    }
    if (bmp::readU16(head, bmp::kOffType) != bmp::kMagic) return notBmpWithLead(StatusKind::kAnyNotBmp, head);
    const std::uint32_t infoSize = bmp::readU32(head, bmp::kOffInfoSize);
    if (!knownInfoSize(infoSize)) return fail(StatusKind::kAnyHeaderSize, nullptr, infoSize);
    if (14 + std::uint64_t(infoSize) > size) return fail(StatusKind::kAnyHeaderCut, nullptr, size, 14 + infoSize);
    const AnyHeader h = fieldsOf(head, headBytes);

    bmp::AnyCoding coding = bmp::AnyCoding::kRows;
    if (const Status coded = codingOf(h, coding); !coded.ok()) return coded;
    if (h.width < 1 || h.height == 0 || h.height == INT32_MIN) {
        return fail(StatusKind::kAnyNoPictureSize, nullptr, h.width, h.height);
    }
    const Geometry g = geometryOf(h, coding);
    if (g.headerEnd > size) return fail(StatusKind::kAnyHeaderCut, nullptr, size, g.headerEnd);

    Palette made;
    bool identity = false;
    if (h.bitCount == 16 || h.bitCount == 32) {
        if (const Status filled = fillFields(h, head, coding, made, identity); !filled.ok()) return filled;
    }
    if (h.offBits < g.headerEnd) return fail(StatusKind::kAnyOffsetInHeader, nullptr, h.offBits, g.headerEnd);
    if (g.tableEnd > size) return fail(StatusKind::kAnyTableBeyondFile, nullptr, size, std::int64_t(g.tableEnd));
    if (h.bitCount <= 8) fillTable(head + g.headerEnd, g, h.bitCount, made);

    BmpLayout shape;
    shape.bitCount = h.bitCount;
    shape.width = std::int32_t(h.width);
    shape.height = std::int32_t(h.height < 0 ? -h.height : h.height);
    shape.topDown = h.height < 0;
    shape.offBits = g.pixelStart;
    shape.lutSize = g.entries;
    if (coding == bmp::AnyCoding::kRle8 || coding == bmp::AnyCoding::kRle4) {
        shape.rleBits = std::uint8_t(h.bitCount);
    } else {
        shape.stride = bmp::rowStride(h.bitCount, std::uint32_t(h.width));
        shape.decode = rowDecoderOf(h.bitCount);
        if (h.bitCount == 32 && !identity) {
            bool bytes = true;
            for (const BitField& f : made.fields) bytes = bytes && (f.bits == 8 || f.bits == 0);
            shape.decode = bytes ? decodeByteFields32 : decodeFields32;
            shape.rearranged = true;
        }
        // The rows must lie inside the file; the last may lack its padding.
        const std::uint64_t need =
            bmp::pixelRowsEnd(g.pixelStart, h.bitCount, std::uint32_t(h.width), std::uint64_t(shape.height));
        if (need > size) return fail(StatusKind::kAnyTruncated, nullptr, size, std::int64_t(need));
    }
    layout = shape;
    palette = made;
    return okStatus();
}

std::uint64_t anyUsefulBytes(const std::uint8_t* first, std::uint64_t limit) {
    const std::uint64_t least = std::min<std::uint64_t>(bmp::kAnyHeadBytes, limit);
    if (bmp::readU16(first, bmp::kOffType) != bmp::kMagic) return least;
    const std::uint32_t infoSize = bmp::readU32(first, bmp::kOffInfoSize);
    if (!knownInfoSize(infoSize)) return least;
    const AnyHeader h = fieldsOf(first, bmp::kHeaderSize);
    bmp::AnyCoding coding = bmp::AnyCoding::kRows;
    if (!codingOf(h, coding).ok()) return least;
    // An RLE stream's end is known only once it is read.
    if (coding == bmp::AnyCoding::kRle8 || coding == bmp::AnyCoding::kRle4) return limit;
    if (h.width < 1 || h.height == 0 || h.height == INT32_MIN) return least;
    const Geometry g = geometryOf(h, coding);
    const std::uint64_t rows = std::uint64_t(h.height < 0 ? -h.height : h.height);
    const std::uint64_t need = bmp::pixelRowsEnd(g.pixelStart, h.bitCount, std::uint32_t(h.width), rows);
    return std::min(std::max(need, least), limit);
}
