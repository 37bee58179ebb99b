// Builds the BMP files that only --any-bmp's reader reads, byte by byte:
// any information header size, masks where the header keeps them, colour
// tables of 3- or 4-byte entries, gaps, packed rows and RLE streams.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bmp_bytes.h"

struct AnyBmp {
    std::uint32_t infoSize = 40;  // 12, 16, 40, 52, 56, 64, 108, 124 (or any other, for a refusal)
    std::int32_t width = 1;
    std::int32_t height = 1;      // negative: top-down (a 12-byte header stores it as 16 bits)
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    // Red, green, blue, alpha: as many as the header's fields take (three
    // from 52 bytes, four from 56) go there, the rest right behind it.
    std::vector<std::uint32_t> masks = {};
    std::vector<std::uint32_t> table = {};  // 0xXXRRGGBB; 3-byte entries (no XX) in a 12-byte header
    std::size_t gap = 0;               // zero bytes between the table and the pixels
    Bytes pixels = {};                 // the pixel bytes as they lie in the file (rows or an RLE stream)
    std::int64_t offBits = -1;         // -1: right behind the table and the gap
    std::uint32_t fileSize = 0;        // bfSize; 0: the file's size
};

inline Bytes anyBmpFile(const AnyBmp& f) {
    Bytes info(f.infoSize, 0);
    auto put16 = [&info](std::size_t off, std::uint32_t v) {
        if (off + 2 <= info.size()) putU16(info, off, std::uint16_t(v));
    };
    auto put32 = [&info](std::size_t off, std::uint32_t v) {
        if (off + 4 <= info.size()) putU32(info, off, v);
    };
    put32(0, f.infoSize);
    if (f.infoSize == 12) {
        put16(4, std::uint32_t(f.width));
        put16(6, std::uint32_t(f.height));
        put16(8, 1);
        put16(10, f.bits);
    } else {
        put32(4, std::uint32_t(f.width));
        put32(8, std::uint32_t(f.height));
        put16(12, 1);
        put16(14, f.bits);
        put32(16, f.compression);
        put32(32, f.coloursUsed);
    }
    std::size_t inHeader = 0;
    if (f.infoSize >= 52 && f.infoSize != 64) inHeader = f.infoSize >= 56 ? 4 : 3;
    for (std::size_t i = 0; i < f.masks.size() && i < inHeader; ++i) put32(40 + 4 * i, f.masks[i]);

    Bytes body = info;
    for (std::size_t i = inHeader; i < f.masks.size(); ++i) {
        for (int b = 0; b < 4; ++b) body.push_back(std::uint8_t(f.masks[i] >> (8 * b)));
    }
    for (std::uint32_t e : f.table) {
        for (int b = 0; b < (f.infoSize == 12 ? 3 : 4); ++b) body.push_back(std::uint8_t(e >> (8 * b)));
    }
    body.resize(body.size() + f.gap, 0);
    const std::uint32_t offBits = f.offBits >= 0 ? std::uint32_t(f.offBits) : std::uint32_t(14 + body.size());
    body.insert(body.end(), f.pixels.begin(), f.pixels.end());

    Bytes file(14, 0);
    putU16(file, 0, 0x4D42);
    putU32(file, 2, f.fileSize != 0 ? f.fileSize : std::uint32_t(14 + body.size()));
    putU32(file, 10, offBits);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Rows of pixel values in file order, each packed at `bits` a value (below
// 8 bits the leftmost in the top bits; 16 and 32 bits little-endian words)
// and padded to a multiple of 4 bytes.
inline Bytes packedRows(std::uint16_t bits, const std::vector<std::vector<std::uint32_t>>& rows) {
    Bytes out;
    for (const std::vector<std::uint32_t>& row : rows) {
        Bytes r;
        if (bits < 8) {
            r.resize((row.size() * bits + 7) / 8, 0);
            for (std::size_t x = 0; x < row.size(); ++x) {
                const std::size_t bit = x * bits;
                r[bit / 8] |= std::uint8_t(row[x] << (8 - bits - bit % 8));
            }
        } else {
            for (std::uint32_t v : row) {
                for (unsigned b = 0; b < bits / 8u; ++b) r.push_back(std::uint8_t(v >> (8 * b)));
            }
        }
        out.insert(out.end(), r.begin(), r.end());
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    return out;
}
