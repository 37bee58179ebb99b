// The loops of the whole-pixel operators: each pixel is one 32-bit word,
// the fourth byte included.
//   cmp  0x00FFFFFF where a equals b (or the NUMBER's 32 bits) in all 32
//        bits, else 0
//   set  the NUMBER's 32-bit pattern, its top byte included; a is not read
//   not  the complement of blue, green and red; the fourth byte becomes 0
#include <cstddef>

#include "ops/ope_loops.h"

#if RASTREL_X86_PATHS
#include <immintrin.h>
#endif

namespace {

constexpr Pixel kWhite = 0x00FFFFFF;

// The plain forms: the definition of each operator.

void cmpImagePlain(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] == b[i] ? kWhite : 0;
}
void cmpNumberPlain(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    const Pixel ref = Pixel(number);
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] == ref ? kWhite : 0;
}
void setPlain(Pixel* out, const Pixel*, std::int32_t number, std::size_t n) {
    const Pixel value = Pixel(number);
    for (std::size_t i = 0; i < n; ++i) out[i] = value;
}
void notPlain(Pixel* out, const Pixel* a, std::int32_t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = ~a[i] & kWhite;
}

#if RASTREL_X86_PATHS

// The SSE2 forms: four pixels per vector, the last n % 4 by the plain form.

inline __m128i load4(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void cmpImageSse2(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    const __m128i white = _mm_set1_epi32(int(kWhite));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, _mm_and_si128(_mm_cmpeq_epi32(load4(a + i), load4(b + i)), white));
    cmpImagePlain(out + i, a + i, b + i, n - i);
}
void cmpNumberSse2(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    const __m128i white = _mm_set1_epi32(int(kWhite));
    const __m128i ref = _mm_set1_epi32(number);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, _mm_and_si128(_mm_cmpeq_epi32(load4(a + i), ref), white));
    cmpNumberPlain(out + i, a + i, number, n - i);
}
void setSse2(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    const __m128i value = _mm_set1_epi32(number);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, value);
    setPlain(out + i, a, number, n - i);
}
void notSse2(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    const __m128i white = _mm_set1_epi32(int(kWhite));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, _mm_andnot_si128(load4(a + i), white));
    notPlain(out + i, a + i, number, n - i);
}

#endif

constexpr OpeLoopPath kCmpPaths[] = {
    {CpuPath::kPlain, {cmpImagePlain, cmpNumberPlain}},
#if RASTREL_X86_PATHS
    {CpuPath::kSse2, {cmpImageSse2, cmpNumberSse2}},
#endif
};
constexpr OpeLoopPath kSetPaths[] = {
    {CpuPath::kPlain, {nullptr, setPlain}},
#if RASTREL_X86_PATHS
    {CpuPath::kSse2, {nullptr, setSse2}},
#endif
};
constexpr OpeLoopPath kNotPaths[] = {
    {CpuPath::kPlain, {nullptr, notPlain}},
#if RASTREL_X86_PATHS
    {CpuPath::kSse2, {nullptr, notSse2}},
#endif
};

}  // namespace

std::span<const OpeLoopPath> cmpLoopPaths() { return kCmpPaths; }
std::span<const OpeLoopPath> setLoopPaths() { return kSetPaths; }
std::span<const OpeLoopPath> notLoopPaths() { return kNotPaths; }
