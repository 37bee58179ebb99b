// The loops of the per-channel operators: and, or, exor, add, sub, mul, div.
//
// Every form stores whole pixels whose fourth byte is 0, and reads each
// source pixel before it stores the result pixel at the same place, so the
// result may be one of the sources. Blue, green and red are each the
// formula of the operator on that channel alone:
//   and, or, exor  a op b, or a op (N & 0xFF)
//   add            min(a + b, 255), min(a + N, 255)
//   sub            max(a - b, 0), max(a - N, 0)
//   mul            min(a * b, 255), min(a * N, 255)
//   div            a / b rounded down, 255 where b is 0; a / N likewise
// where N, in add, sub, mul and div, is the NUMBER's 32 bits taken as an
// unsigned value (0 to 4294967295), so no channel ever wraps around.
#include <cstddef>
#include <cstdint>

#include "ops/ope_loops.h"

#if RASTREL_X86_PATHS
#include <immintrin.h>
#endif

namespace {

constexpr Pixel kColour = 0x00FFFFFF;  // blue, green and red; the fourth byte 0
constexpr Pixel kHigh = 0x00808080;    // bit 7 of each channel
constexpr Pixel kLow = 0x007F7F7F;     // bits 0-6 of each channel
constexpr Pixel kEachChannel = 0x00010101;

std::uint32_t lowByte(std::int32_t number) { return std::uint32_t(number) & 0xFF; }
std::uint64_t wholeValue(std::int32_t number) { return std::uint32_t(number); }

// A NUMBER of 255 or more saturates add, sub and mul exactly as 255 does,
// so their byte operand is the NUMBER clamped to 255.
std::uint32_t clampedByte(std::int32_t v) { return wholeValue(v) > 255 ? 255 : std::uint32_t(v); }

// ---- The plain forms: whole 32-bit words and plain integer operations,
// no branch, so that the compiler can vectorize them; they are the
// portable definition of every operator.
//
// and, or, exor, add and sub handle the three channels of a word at once
// (bit tricks that keep each byte's carry or borrow inside its byte); mul
// and div split the word into its three channels. Every helper yields a
// word whose fourth byte is 0.

// 0xFF in each channel whose bit 7 is set in flags (flags has no other bits).
inline Pixel spreadHighBits(Pixel flags) { return (flags << 1) - (flags >> 7); }

inline Pixel andWords(Pixel a, Pixel b) { return a & b & kColour; }
inline Pixel orWords(Pixel a, Pixel b) { return (a | b) & kColour; }
inline Pixel exorWords(Pixel a, Pixel b) { return (a ^ b) & kColour; }

// The smaller of a + b and 255 in each channel.
inline Pixel addWords(Pixel a, Pixel b) {
    const Pixel lowSum = (a & kLow) + (b & kLow);   // no channel carries into the next
    const Pixel oneHigh = (a ^ b) & kHigh;          // bit 7 set in exactly one operand
    const Pixel carry = ((a & b) | (oneHigh & lowSum)) & kHigh;  // the channel's sum passed 255
    return (lowSum ^ oneHigh) | spreadHighBits(carry);
}

// The larger of a - b and 0 in each channel.
inline Pixel subWords(Pixel a, Pixel b) {
    const Pixel lowDiff = ((a & kLow) | kHigh) - (b & kLow);  // bit 7 clear: the low bits borrowed
    const Pixel sameHigh = ~(a ^ b) & kHigh;
    const Pixel difference = lowDiff ^ sameHigh;  // a - b modulo 256 per channel
    const Pixel borrow = ((~a & b) | (sameHigh & ~lowDiff)) & kHigh;  // the channel's a < b
    return difference & ~spreadHighBits(borrow);
}

inline Pixel channel(Pixel word, int shift) { return (word >> shift) & 0xFF; }

// The product of two channels (at most 255 * 255) fits 16 bits; computed at
// that width the vector loop packs twice as many channels per register.
inline Pixel mulChannel(Pixel a, Pixel b) {
    const auto product = std::uint16_t(std::uint16_t(a) * std::uint16_t(b));
    return product < 255 ? product : 255;
}

// Both operands are whole numbers below 256, so the float quotient is never
// closer than 1/255 below the next whole number while its rounding error is
// under 2^-16: truncating it gives the exact integer quotient.
// A divisor of 0 is replaced by 1 and the quotient then raised to 255,
// without a branch.
inline Pixel divChannel(Pixel a, Pixel b) {
    const Pixel zeroDivisor = Pixel(b == 0);
    const float divisor = float(std::int32_t(b | zeroDivisor));
    const Pixel quotient = Pixel(std::int32_t(float(std::int32_t(a)) / divisor));
    return quotient | (zeroDivisor * 255);
}

inline Pixel mulWords(Pixel a, Pixel b) {
    return mulChannel(channel(a, 0), channel(b, 0)) | mulChannel(channel(a, 8), channel(b, 8)) << 8 |
           mulChannel(channel(a, 16), channel(b, 16)) << 16;
}

inline Pixel divWords(Pixel a, Pixel b) {
    return divChannel(channel(a, 0), channel(b, 0)) | divChannel(channel(a, 8), channel(b, 8)) << 8 |
           divChannel(channel(a, 16), channel(b, 16)) << 16;
}

using WordOp = Pixel (*)(Pixel, Pixel);

// The loops are templates on the helper so that it is inlined into them.
template <WordOp op>
void combineImages(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a[i], b[i]);
}

template <WordOp op>
void combineWithWord(Pixel* out, const Pixel* a, Pixel operand, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a[i], operand);
}

void andImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<andWords>(o, a, b, n); }
void orImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<orWords>(o, a, b, n); }
void exorImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<exorWords>(o, a, b, n); }
void addImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<addWords>(o, a, b, n); }
void subImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<subWords>(o, a, b, n); }
void mulImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<mulWords>(o, a, b, n); }
void divImagePlain(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) { combineImages<divWords>(o, a, b, n); }

void andNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<andWords>(o, a, lowByte(v) * kEachChannel, n);
}
void orNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<orWords>(o, a, lowByte(v) * kEachChannel, n);
}
void exorNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<exorWords>(o, a, lowByte(v) * kEachChannel, n);
}
void addNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<addWords>(o, a, clampedByte(v) * kEachChannel, n);
}
void subNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<subWords>(o, a, clampedByte(v) * kEachChannel, n);
}
void mulNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    combineWithWord<mulWords>(o, a, clampedByte(v) * kEachChannel, n);
}
// Every quotient by a NUMBER above 255 is below 1, so it gives 0; the
// others are bytes that divWords takes as they are.
void divNumberPlain(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    if (wholeValue(v) > 255) {
        for (std::size_t i = 0; i < n; ++i) o[i] = 0;
        return;
    }
    combineWithWord<divWords>(o, a, std::uint32_t(v) * kEachChannel, n);
}

#if RASTREL_X86_PATHS

// ---- The SSE2 forms: four pixels (sixteen bytes) per vector. ----
// Each loop leaves the last n % 4 pixels to the plain form.

inline __m128i load4(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i colourMask() { return _mm_set1_epi32(int(kColour)); }

// The byte operand of a NUMBER form, in every channel byte (0 in the fourth).
inline __m128i channelBytes(std::uint32_t byte) { return _mm_set1_epi32(int(byte * 0x010101u)); }

template <class VecOp, class PlainRun>
inline void imageSse2(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n, VecOp op, PlainRun tail) {
    const __m128i mask = colourMask();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, _mm_and_si128(op(load4(a + i), load4(b + i)), mask));
    tail(out + i, a + i, b + i, n - i);
}

template <class VecOp, class PlainRun>
inline void numberSse2(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n, __m128i operand,
                       VecOp op, PlainRun tail) {
    const __m128i mask = colourMask();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, _mm_and_si128(op(load4(a + i), operand), mask));
    tail(out + i, a + i, number, n - i);
}

// min(p, 255) on unsigned 16-bit lanes: p - max(p - 255, 0).
inline __m128i clamp255(__m128i p) { return _mm_sub_epi16(p, _mm_subs_epu16(p, _mm_set1_epi16(255))); }

// The channel bytes of a vector as 16-bit lanes: even bytes (blue, red) and
// odd bytes (green, fourth), each in the low half of its lane.
inline __m128i evenBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0xFF)); }
inline __m128i oddBytes(__m128i v) { return _mm_srli_epi16(v, 8); }
inline __m128i joinBytes(__m128i even, __m128i odd) { return _mm_or_si128(even, _mm_slli_epi16(odd, 8)); }

// Products of bytes fit in 16 bits (255 * 255 = 65025), so one low multiply
// per half and the clamp give min(a * b, 255) exactly.
inline __m128i mulBytes(__m128i a, __m128i b) {
    const __m128i even = clamp255(_mm_mullo_epi16(evenBytes(a), evenBytes(b)));
    const __m128i odd = clamp255(_mm_mullo_epi16(oddBytes(a), oddBytes(b)));
    return joinBytes(even, odd);
}

// Byte quotients through single precision: a / b of two integers up to 255
// is exact when a multiple and otherwise at least 1/255 from the next
// integer, far more than the rounding of one division, so truncation gives
// the integer quotient. A 0 divisor gives 255.
inline __m128i divQuarter(__m128i a32, __m128i b32) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a32), _mm_cvtepi32_ps(b32)));
}
inline __m128i divBytes(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a16lo = _mm_unpacklo_epi8(a, zero), a16hi = _mm_unpackhi_epi8(a, zero);
    const __m128i b16lo = _mm_unpacklo_epi8(b, zero), b16hi = _mm_unpackhi_epi8(b, zero);
    const __m128i q0 = divQuarter(_mm_unpacklo_epi16(a16lo, zero), _mm_unpacklo_epi16(b16lo, zero));
    const __m128i q1 = divQuarter(_mm_unpackhi_epi16(a16lo, zero), _mm_unpackhi_epi16(b16lo, zero));
    const __m128i q2 = divQuarter(_mm_unpacklo_epi16(a16hi, zero), _mm_unpacklo_epi16(b16hi, zero));
    const __m128i q3 = divQuarter(_mm_unpackhi_epi16(a16hi, zero), _mm_unpackhi_epi16(b16hi, zero));
    // A 0 divisor gives a lane the conversion cannot represent; the packs
    // turn it into 0, and the byte mask of the zero divisors makes it 255.
    const __m128i q = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
    return _mm_or_si128(q, _mm_cmpeq_epi8(b, zero));
}

// The intrinsics are always-inline and have no address of their own, so
// the loops take them through these.
inline __m128i andBytes(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i orBytes(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i exorBytes(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m128i addBytes(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
inline __m128i subBytes(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }

void andImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, andBytes, andImagePlain);
}
void orImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, orBytes, orImagePlain);
}
void exorImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, exorBytes, exorImagePlain);
}
void addImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, addBytes, addImagePlain);
}
void subImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, subBytes, subImagePlain);
}
void mulImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, mulBytes, mulImagePlain);
}
void divImageSse2(Pixel* o, const Pixel* a, const Pixel* b, std::size_t n) {
    imageSse2(o, a, b, n, divBytes, divImagePlain);
}

void andNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    numberSse2(o, a, v, n, channelBytes(lowByte(v)), andBytes, andNumberPlain);
}
void orNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    numberSse2(o, a, v, n, channelBytes(lowByte(v)), orBytes, orNumberPlain);
}
void exorNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    numberSse2(o, a, v, n, channelBytes(lowByte(v)), exorBytes, exorNumberPlain);
}

void addNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    numberSse2(o, a, v, n, channelBytes(clampedByte(v)), addBytes, addNumberPlain);
}
void subNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    numberSse2(o, a, v, n, channelBytes(clampedByte(v)), subBytes, subNumberPlain);
}
void mulNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    const __m128i m = _mm_set1_epi16(short(clampedByte(v)));
    auto mul = [m](__m128i x, __m128i) {
        return joinBytes(clamp255(_mm_mullo_epi16(evenBytes(x), m)), clamp255(_mm_mullo_epi16(oddBytes(x), m)));
    };
    numberSse2(o, a, v, n, m, mul, mulNumberPlain);
}

// a / N for a constant N from 2 to 255 as (a * ceil(65536 / N)) >> 16: the
// excess of the multiplier is below 1, so the product overshoots a / N by
// less than 255 / 65536, which is less than 1/N, the least distance from
// a / N up to the next integer. N of 0, 1 and from 256 up need no division.
void divNumberSse2(Pixel* o, const Pixel* a, std::int32_t v, std::size_t n) {
    const std::uint64_t d = wholeValue(v);
    if (d == 0 || d == 1 || d > 255) {
        const __m128i fill = d == 0 ? colourMask() : _mm_setzero_si128();
        const __m128i keep = d == 1 ? colourMask() : _mm_setzero_si128();
        auto fixed = [fill, keep](__m128i x, __m128i) { return _mm_or_si128(_mm_and_si128(x, keep), fill); };
        numberSse2(o, a, v, n, fill, fixed, divNumberPlain);
        return;
    }
    const __m128i m = _mm_set1_epi16(short(std::uint16_t((65536 + d - 1) / d)));
    auto div = [m](__m128i x, __m128i) {
        return joinBytes(_mm_mulhi_epu16(evenBytes(x), m), _mm_mulhi_epu16(oddBytes(x), m));
    };
    numberSse2(o, a, v, n, m, div, divNumberPlain);
}

// ---- AVX2: only div's image form, the one run bound by arithmetic rather
// than by memory, gains from the wider vectors. ----

__attribute__((target("avx2"))) inline __m256i divQuarter8(__m256i a32, __m256i b32) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a32), _mm256_cvtepi32_ps(b32)));
}

// As divBytes, on eight pixels; the unpacks and packs work within each
// 128-bit half, and the packs undo the unpacks' order there.
__attribute__((target("avx2"))) void divImageAvx2(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mask = _mm256_set1_epi32(int(kColour));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i a16lo = _mm256_unpacklo_epi8(va, zero), a16hi = _mm256_unpackhi_epi8(va, zero);
        const __m256i b16lo = _mm256_unpacklo_epi8(vb, zero), b16hi = _mm256_unpackhi_epi8(vb, zero);
        const __m256i q0 = divQuarter8(_mm256_unpacklo_epi16(a16lo, zero), _mm256_unpacklo_epi16(b16lo, zero));
        const __m256i q1 = divQuarter8(_mm256_unpackhi_epi16(a16lo, zero), _mm256_unpackhi_epi16(b16lo, zero));
        const __m256i q2 = divQuarter8(_mm256_unpacklo_epi16(a16hi, zero), _mm256_unpacklo_epi16(b16hi, zero));
        const __m256i q3 = divQuarter8(_mm256_unpackhi_epi16(a16hi, zero), _mm256_unpackhi_epi16(b16hi, zero));
        const __m256i q = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
        const __m256i r = _mm256_and_si256(_mm256_or_si256(q, _mm256_cmpeq_epi8(vb, zero)), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
    }
    divImageSse2(out + i, a + i, b + i, n - i);
}

#endif

#if RASTREL_X86_PATHS
#define RASTREL_CHANNEL_PATHS(op)                                           \
    constexpr OpeLoopPath k##op##Paths[] = {                                 \
        {CpuPath::kPlain, {op##ImagePlain, op##NumberPlain}},               \
        {CpuPath::kSse2, {op##ImageSse2, op##NumberSse2}},                  \
    };
#else
#define RASTREL_CHANNEL_PATHS(op)                                           \
    constexpr OpeLoopPath k##op##Paths[] = {                                 \
        {CpuPath::kPlain, {op##ImagePlain, op##NumberPlain}},               \
    };
#endif

RASTREL_CHANNEL_PATHS(and)
RASTREL_CHANNEL_PATHS(or)
RASTREL_CHANNEL_PATHS(exor)
RASTREL_CHANNEL_PATHS(add)
RASTREL_CHANNEL_PATHS(sub)
RASTREL_CHANNEL_PATHS(mul)
#if RASTREL_X86_PATHS
constexpr OpeLoopPath kdivPaths[] = {
    {CpuPath::kPlain, {divImagePlain, divNumberPlain}},
    {CpuPath::kSse2, {divImageSse2, divNumberSse2}},
    {CpuPath::kAvx2, {divImageAvx2, divNumberSse2}},
};
#else
RASTREL_CHANNEL_PATHS(div)
#endif

}  // namespace

std::span<const OpeLoopPath> andLoopPaths() { return kandPaths; }
std::span<const OpeLoopPath> orLoopPaths() { return korPaths; }
std::span<const OpeLoopPath> exorLoopPaths() { return kexorPaths; }
std::span<const OpeLoopPath> addLoopPaths() { return kaddPaths; }
std::span<const OpeLoopPath> subLoopPaths() { return ksubPaths; }
std::span<const OpeLoopPath> mulLoopPaths() { return kmulPaths; }
std::span<const OpeLoopPath> divLoopPaths() { return kdivPaths; }
