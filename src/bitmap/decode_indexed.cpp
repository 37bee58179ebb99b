// Decoders of the depths whose file pixels name colour-table entries: 8 and 1 bits.
//
// Every pixel takes the whole 4-byte entry (blue, green, red, reserved) as
// one 32-bit word, its reserved byte included. Only the bytes that hold the
// pixels asked for are read; the row padding is never touched.
#include <cstring>

#include "bitmap/bmp_decode.h"

namespace {

// Bit k of a 1-bit row byte, k counted from the left: the most significant
// bit is the leftmost pixel.
constexpr std::uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

}  // namespace

// 8 bits: one index byte per pixel. The palette holds all 256 pixels an
// index can name (0 past the table), so the loop is a plain lookup without
// a bounds test.
void decodeRow8Plain(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out) {
    for (std::size_t x = 0; x < count; ++x) out[x] = palette.entry[at[x]];
}

void decodePixels8(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    static const Row8Decoder decodeRow = bestPath(row8Paths());
    decodeRow(at, count, palette, out);
}

// 1 bit: eight pixels per byte, leftmost in the top bit. The pixels before
// the first whole byte go one by one, each whole byte as two 16-byte
// copies of its half bytes' pixels, and of the last byte only the bits
// asked for are used.
void decodePixels1(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out) {
    const Pixel* entry = palette.entry;
    std::size_t k = 0;
    for (; phase != 0 && phase < 8 && k < count; ++k, ++phase) out[k] = entry[(at[0] & kBitMask[phase]) != 0];
    if (phase == 8) ++at;
    // Unrolled: left to itself the loop's speed hangs on where the linker
    // puts it (a band took 6 or 8 us by the build).
#pragma GCC unroll 4
    for (; count - k >= 8; k += 8, ++at) {
        std::memcpy(out + k, palette.quad[at[0] >> 4], sizeof palette.quad[0]);
        std::memcpy(out + k + 4, palette.quad[at[0] & 0x0F], sizeof palette.quad[0]);
    }
    for (unsigned bit = 0; k < count; ++k, ++bit) out[k] = entry[(at[0] & kBitMask[bit]) != 0];
}
