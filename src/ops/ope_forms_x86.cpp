// The operators' forms on x86-64: the plain one, SSE2 (four pixels, sixteen
// bytes, per vector) for add, sub, mul and div, and AVX2 for div's image
// form. The other operators' plain loops are one vector operation a pixel
// once the compiler vectorizes them, and steps of their own measured no
// faster (docs/benchmarks.md), so they have none; a vector form goes in
// only where a benchmark shows it gains over the plain loop.
//
// An operator's vector steps are Sse2<Ope> (and Avx2<Ope>):
//   image(a, b)          the result vector of two source vectors
//   operand(number)      the vector a NUMBER stands for
//   number(a, operand)   the result vector in the NUMBER form; where it is
//                        missing, image(a, operand)
//   withNumberStep(number, run)  in place of operand and number, where the
//                        step itself depends on the NUMBER: calls run with it
// An operator has a vector form of each loop it has steps for. The loops
// clear the bits outside the operator's kKept, and leave the last pixels
// that fill no vector to the plain form.
#include <immintrin.h>

#include "ops/ope_forms.h"

namespace opes {
namespace {

inline __m128i load4(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i colourMask() { return _mm_set1_epi32(int(kColour)); }

// The byte operand of a NUMBER form, in every channel byte (0 in the fourth).
inline __m128i channelBytes(std::uint32_t byte) { return _mm_set1_epi32(int(byte * 0x010101u)); }

// min(p, 255) on unsigned 16-bit lanes: p - max(p - 255, 0).
inline __m128i clamp255(__m128i p) { return _mm_sub_epi16(p, _mm_subs_epu16(p, _mm_set1_epi16(255))); }

// The channel bytes of a vector as 16-bit lanes: even bytes (blue, red) and
// odd bytes (green, fourth), each in the low half of its lane.
inline __m128i evenBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0xFF)); }
inline __m128i oddBytes(__m128i v) { return _mm_srli_epi16(v, 8); }
inline __m128i joinBytes(__m128i even, __m128i odd) { return _mm_or_si128(even, _mm_slli_epi16(odd, 8)); }

template <class Ope>
struct Sse2 {};
template <class Ope>
struct Avx2 {};

template <>
struct Sse2<AddOpe> {
    static __m128i image(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
    static __m128i operand(std::int32_t v) { return channelBytes(clampedByte(v)); }
};

template <>
struct Sse2<SubOpe> {
    static __m128i image(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
    static __m128i operand(std::int32_t v) { return channelBytes(clampedByte(v)); }
};

// Products of bytes fit in 16 bits (255 * 255 = 65025), so one low multiply
// per half and the clamp give min(a * b, 255) exactly.
template <>
struct Sse2<MulOpe> {
    static __m128i image(__m128i a, __m128i b) {
        const __m128i even = clamp255(_mm_mullo_epi16(evenBytes(a), evenBytes(b)));
        const __m128i odd = clamp255(_mm_mullo_epi16(oddBytes(a), oddBytes(b)));
        return joinBytes(even, odd);
    }
    // The clamped NUMBER in every 16-bit lane.
    static __m128i operand(std::int32_t v) { return _mm_set1_epi16(short(clampedByte(v))); }
    static __m128i number(__m128i a, __m128i m) {
        return joinBytes(clamp255(_mm_mullo_epi16(evenBytes(a), m)), clamp255(_mm_mullo_epi16(oddBytes(a), m)));
    }
};

// Byte quotients through single precision: a / b of two integers up to 255
// is exact when a multiple and otherwise at least 1/255 from the next
// integer, far more than the rounding of one division, so truncation gives
// the integer quotient. A 0 divisor gives 255.
inline __m128i divQuarter(__m128i a32, __m128i b32) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a32), _mm_cvtepi32_ps(b32)));
}

template <>
struct Sse2<DivOpe> {
    static __m128i image(__m128i a, __m128i b) {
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

    // a / N for a constant N from 2 to 255 as (a * ceil(65536 / N)) >> 16:
    // the excess of the multiplier is below 1, so the product overshoots
    // a / N by less than 255 / 65536, which is less than 1/N, the least
    // distance from a / N up to the next integer. N of 0, 1 and from 256 up
    // need no division.
    template <class Run>
    static void withNumberStep(std::int32_t v, Run run) {
        const std::uint64_t d = wholeValue(v);
        if (d == 0 || d == 1 || d > 255) {
            const __m128i fill = d == 0 ? colourMask() : _mm_setzero_si128();
            const __m128i keep = d == 1 ? colourMask() : _mm_setzero_si128();
            run([fill, keep](__m128i x) { return _mm_or_si128(_mm_and_si128(x, keep), fill); });
            return;
        }
        const __m128i m = _mm_set1_epi16(short(std::uint16_t((65536 + d - 1) / d)));
        run([m](__m128i x) { return joinBytes(_mm_mulhi_epu16(evenBytes(x), m), _mm_mulhi_epu16(oddBytes(x), m)); });
    }
};

// ---- AVX2: only div's image form, the one run bound by arithmetic rather
// than by memory, gains from the wider vectors.

#define RASTREL_AVX2 __attribute__((target("avx2")))

RASTREL_AVX2 inline __m256i divQuarter8(__m256i a32, __m256i b32) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a32), _mm256_cvtepi32_ps(b32)));
}

// As Sse2<DivOpe>::image, on eight pixels; the unpacks and packs work
// within each 128-bit half, and the packs undo the unpacks' order there.
template <>
struct Avx2<DivOpe> {
    RASTREL_AVX2 static __m256i image(__m256i a, __m256i b) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i a16lo = _mm256_unpacklo_epi8(a, zero), a16hi = _mm256_unpackhi_epi8(a, zero);
        const __m256i b16lo = _mm256_unpacklo_epi8(b, zero), b16hi = _mm256_unpackhi_epi8(b, zero);
        const __m256i q0 = divQuarter8(_mm256_unpacklo_epi16(a16lo, zero), _mm256_unpacklo_epi16(b16lo, zero));
        const __m256i q1 = divQuarter8(_mm256_unpackhi_epi16(a16lo, zero), _mm256_unpackhi_epi16(b16lo, zero));
        const __m256i q2 = divQuarter8(_mm256_unpacklo_epi16(a16hi, zero), _mm256_unpacklo_epi16(b16hi, zero));
        const __m256i q3 = divQuarter8(_mm256_unpackhi_epi16(a16hi, zero), _mm256_unpackhi_epi16(b16hi, zero));
        const __m256i q = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
        return _mm256_or_si256(q, _mm256_cmpeq_epi8(b, zero));
    }
};

template <class Ope>
concept HasAvx2Image = requires(__m256i v) { Avx2<Ope>::image(v, v); };

// ---- The loops of the steps.

template <class Ope>
inline __m128i kept(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi32(int(Ope::kKept)));
}

template <class Ope>
void sse2Image(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, kept<Ope>(Sse2<Ope>::image(load4(a + i), load4(b + i))));
    plainImage<Ope>(out + i, a + i, b + i, n - i);
}

template <class Ope, class Step>
inline void sse2NumberRun(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n, Step step) {
    static_assert(Ope::kReadsSource, "the vector NUMBER loop reads the source");
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, kept<Ope>(step(load4(a + i))));
    plainNumber<Ope>(out + i, a + i, number, n - i);
}

template <class Ope>
concept HasNumberStepOfItsOwn = requires(std::int32_t v) { Sse2<Ope>::withNumberStep(v, [](auto) {}); };
template <class Ope>
concept HasNumberStep = requires(__m128i v) { Sse2<Ope>::number(v, v); };
template <class Ope>
concept HasSse2Number = HasNumberStepOfItsOwn<Ope> || requires(std::int32_t v) { Sse2<Ope>::operand(v); };

template <class Ope>
void sse2Number(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    using V = Sse2<Ope>;
    if constexpr (HasNumberStepOfItsOwn<Ope>) {
        V::withNumberStep(number, [&](auto step) { sse2NumberRun<Ope>(out, a, number, n, step); });
    } else {
        const __m128i operand = V::operand(number);
        if constexpr (HasNumberStep<Ope>) {
            sse2NumberRun<Ope>(out, a, number, n, [operand](__m128i x) { return V::number(x, operand); });
        } else {
            sse2NumberRun<Ope>(out, a, number, n, [operand](__m128i x) { return V::image(x, operand); });
        }
    }
}

template <class Ope>
RASTREL_AVX2 void avx2Image(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    const __m256i mask = _mm256_set1_epi32(int(Ope::kKept));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(Avx2<Ope>::image(va, vb), mask));
    }
    sse2Image<Ope>(out + i, a + i, b + i, n - i);
}

#undef RASTREL_AVX2

// ---- The tables of each operator's forms: the plain one, then each form
// the operator has vector steps for, by rising need.

template <class Ope>
concept HasSse2Image = requires(__m128i v) { Sse2<Ope>::image(v, v); };

template <class Ope>
constexpr auto imageForms() {
    if constexpr (!kHasImageForm<Ope>) {
        return kNoImageForms;
    } else if constexpr (HasAvx2Image<Ope>) {
        return std::array{kPlainImage<Ope>, PathChoice<ImageLoop>{CpuPath::kSse2, sse2Image<Ope>},
                          PathChoice<ImageLoop>{CpuPath::kAvx2, avx2Image<Ope>}};
    } else if constexpr (HasSse2Image<Ope>) {
        return std::array{kPlainImage<Ope>, PathChoice<ImageLoop>{CpuPath::kSse2, sse2Image<Ope>}};
    } else {
        return std::array{kPlainImage<Ope>};
    }
}

template <class Ope>
constexpr auto numberForms() {
    if constexpr (HasSse2Number<Ope>) {
        return std::array{kPlainNumber<Ope>, PathChoice<NumberLoop>{CpuPath::kSse2, sse2Number<Ope>}};
    } else {
        return std::array{kPlainNumber<Ope>};
    }
}

template <class Ope>
struct X86Forms {
    static constexpr auto kImage = imageForms<Ope>();
    static constexpr auto kNumber = numberForms<Ope>();
};

constexpr auto kForms = formsOfAll<X86Forms>(AllOpes{});

}  // namespace
}  // namespace opes

OpeForms opeFormsAt(std::size_t place) { return opes::kForms[place]; }
