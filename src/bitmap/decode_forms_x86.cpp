// The row decoders' forms on x86-64: the plain ones, SSSE3 shuffles for 24
// bits and AVX-512 byte permutes for 8 bits.
#include <immintrin.h>

#include "bitmap/bmp_decode.h"

namespace {

// Spreads the four 3-byte pixels in bytes 0-11 of a vector into four
// 4-byte pixels with a fourth byte of 0 (index -1 writes a zero).
__attribute__((target("ssse3"))) inline __m128i spread24(__m128i v) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_shuffle_epi8(v, order);
}

// 16 pixels from 48 bytes, loaded as three vectors that the four groups of
// 12 bytes are cut from, so no load reaches past the 48 bytes. Unrolled:
// one turn a time took 3.6 or 4.1 us a band by where the loop landed
// against a 64-byte line, four 3.3 to 3.5 (docs/benchmarks.md).
__attribute__((target("ssse3"))) void decodeRow24Ssse3(const std::uint8_t* file, Pixel* out,
                                                       std::size_t width) {
    std::size_t x = 0;
#pragma GCC unroll 4
    for (; x + 16 <= width; x += 16, file += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(file));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(file + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(file + 32));
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o, spread24(a));
        _mm_storeu_si128(o + 1, spread24(_mm_alignr_epi8(b, a, 12)));
        _mm_storeu_si128(o + 2, spread24(_mm_alignr_epi8(c, b, 8)));
        _mm_storeu_si128(o + 3, spread24(_mm_srli_si128(c, 4)));
    }
    decodeRow24Plain(file, out + x, width - x);
}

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

constexpr PathChoice<Row24Decoder> kRow24Paths[] = {
    {CpuPath::kPlain, decodeRow24Plain},
    {CpuPath::kSsse3, decodeRow24Ssse3},
    // A 256-bit form measured no faster than this one: the loop is bound by
    // memory, not by the shuffles.
};

constexpr PathChoice<Row8Decoder> kRow8Paths[] = {
    {CpuPath::kPlain, decodeRow8Plain},
    {CpuPath::kAvx512Vbmi, decodeRow8Vbmi},
};

}  // namespace

std::span<const PathChoice<Row24Decoder>> row24Paths() { return kRow24Paths; }
std::span<const PathChoice<Row8Decoder>> row8Paths() { return kRow8Paths; }
