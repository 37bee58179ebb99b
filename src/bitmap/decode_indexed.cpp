// Decoders of the depths whose file pixels name colour-table entries: 8 and 1 bits.
//
// Every pixel takes the whole 4-byte entry (blue, green, red, reserved) as
// one 32-bit word, its reserved byte included. Only the bytes that hold the
// pixels asked for are read; the row padding is never touched.
#include <cstring>

#include "bitmap/bmp_decode.h"

#if RASTREL_X86_PATHS
#include <immintrin.h>
#endif

namespace {

// Bit k of a 1-bit row byte, k counted from the left: the most significant
// bit is the leftmost pixel.
constexpr std::uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// 8 bits: one index byte per pixel. The palette holds all 256 pixels an
// index can name (0 past the table), so the loop is a plain lookup without
// a bounds test.
void decodeRow8Plain(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out) {
    for (std::size_t x = 0; x < count; ++x) out[x] = palette.entry[at[x]];
}

#if RASTREL_X86_PATHS

#define RASTREL_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 64 pixels at a time: each of the four bytes of the 64 entries is looked
// up in its 256-byte plane, held in four registers (two permutes over 128
// bytes each, the index's top bit choosing between them), and the four
// byte vectors are interleaved into pixels. A word lookup per pixel is
// bound by one load and one store each; this is bound by the stores of
// whole vectors. The last pixels of a row go one by one.
RASTREL_VBMI void decodeRow8Vbmi(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out) {
    __m512i low[4][2];
    __m512i high[4][2];
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned h = 0; h < 2; ++h) {
            low[c][h] = _mm512_loadu_si512(palette.planes[c] + 64 * h);
            high[c][h] = _mm512_loadu_si512(palette.planes[c] + 128 + 64 * h);
        }
    }
    // Pixels of one 128-bit lane of each of the four interleaved vectors
    // (pixels 16L to 16L + 15 of lane L): put back into file order.
    const __m512i lanes01 = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i lanes23 = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const __m512i halves0 = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const __m512i halves1 = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
    std::size_t x = 0;
    for (; x + 64 <= count; x += 64) {
        const __m512i index = _mm512_loadu_si512(at + x);
        const __mmask64 top = _mm512_movepi8_mask(index);
        __m512i byte[4];
        for (unsigned c = 0; c < 4; ++c) {
            const __m512i a = _mm512_permutex2var_epi8(low[c][0], index, low[c][1]);
            const __m512i b = _mm512_permutex2var_epi8(high[c][0], index, high[c][1]);
            byte[c] = _mm512_mask_blend_epi8(top, a, b);
        }
        const __m512i bgLow = _mm512_unpacklo_epi8(byte[0], byte[1]);
        const __m512i bgHigh = _mm512_unpackhi_epi8(byte[0], byte[1]);
        const __m512i raLow = _mm512_unpacklo_epi8(byte[2], byte[3]);
        const __m512i raHigh = _mm512_unpackhi_epi8(byte[2], byte[3]);
        // Lane L of p0 holds pixels 16L to 16L + 3, of p1 the next four, and so on.
        const __m512i p0 = _mm512_unpacklo_epi16(bgLow, raLow);
        const __m512i p1 = _mm512_unpackhi_epi16(bgLow, raLow);
        const __m512i p2 = _mm512_unpacklo_epi16(bgHigh, raHigh);
        const __m512i p3 = _mm512_unpackhi_epi16(bgHigh, raHigh);
        const __m512i q0 = _mm512_permutex2var_epi64(p0, lanes01, p1);  // pixels 0-7, 16-23
        const __m512i q1 = _mm512_permutex2var_epi64(p2, lanes01, p3);  // 8-15, 24-31
        const __m512i q2 = _mm512_permutex2var_epi64(p0, lanes23, p1);  // 32-39, 48-55
        const __m512i q3 = _mm512_permutex2var_epi64(p2, lanes23, p3);  // 40-47, 56-63
        _mm512_storeu_si512(out + x, _mm512_permutex2var_epi64(q0, halves0, q1));
        _mm512_storeu_si512(out + x + 16, _mm512_permutex2var_epi64(q0, halves1, q1));
        _mm512_storeu_si512(out + x + 32, _mm512_permutex2var_epi64(q2, halves0, q3));
        _mm512_storeu_si512(out + x + 48, _mm512_permutex2var_epi64(q2, halves1, q3));
    }
    decodeRow8Plain(at + x, count - x, palette, out + x);
}

#undef RASTREL_VBMI

#endif

constexpr PathChoice<Row8Decoder> kRow8Paths[] = {
    {CpuPath::kPlain, decodeRow8Plain},
#if RASTREL_X86_PATHS
    {CpuPath::kAvx512Vbmi, decodeRow8Vbmi},
#endif
};

}  // namespace

std::span<const PathChoice<Row8Decoder>> row8Paths() { return kRow8Paths; }

void decodePixels8(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    static const Row8Decoder decodeRow = bestPath(kRow8Paths);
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
    for (; count - k >= 8; k += 8, ++at) {
        std::memcpy(out + k, palette.quad[at[0] >> 4], sizeof palette.quad[0]);
        std::memcpy(out + k + 4, palette.quad[at[0] & 0x0F], sizeof palette.quad[0]);
    }
    for (unsigned bit = 0; k < count; ++k, ++bit) out[k] = entry[(at[0] & kBitMask[bit]) != 0];
}
