// Decoders of the depths whose file pixels carry their colour: 32 and 24 bits.
#include "bitmap/bmp_decode.h"
#include "core/pixel_bytes.h"

#if RASTREL_X86_PATHS
#include <immintrin.h>
#endif

// 32 bits: each pixel is taken whole, its fourth byte included. On a
// little-endian machine a row of file pixels has exactly the layout of a
// row of the image and is copied.
void decodePixels32(const std::uint8_t* at, unsigned, std::size_t count, const Palette&, Pixel* out) {
    pixelsFromFileBytes(at, count, out);
}

// 24 bits: blue, green and red go to bytes 0 to 2, byte 3 becomes 0.
// Every form reads the 3 x width bytes of the row and not one more: the
// vector loops stop where their next load would pass the row's last pixel
// and leave the rest to the plain loop.
namespace {

void decodeRow24Plain(const std::uint8_t* file, Pixel* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, file += 3) {
        out[x] = Pixel(file[0]) | (Pixel(file[1]) << 8) | (Pixel(file[2]) << 16);
    }
}

#if RASTREL_X86_PATHS

// Spreads the four 3-byte pixels in bytes 0-11 of a vector into four
// 4-byte pixels with a fourth byte of 0 (index -1 writes a zero).
__attribute__((target("ssse3"))) inline __m128i spread24(__m128i v) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_shuffle_epi8(v, order);
}

// 16 pixels from 48 bytes, loaded as three vectors that the four groups of
// 12 bytes are cut from, so no load reaches past the 48 bytes.
__attribute__((target("ssse3"))) void decodeRow24Ssse3(const std::uint8_t* file, Pixel* out,
                                                       std::size_t width) {
    std::size_t x = 0;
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

#endif

constexpr PathChoice<Row24Decoder> kRow24Paths[] = {
    {CpuPath::kPlain, decodeRow24Plain},
#if RASTREL_X86_PATHS
    {CpuPath::kSsse3, decodeRow24Ssse3},
#endif
    // A 256-bit form measured no faster than this one: the loop is bound by
    // memory, not by the shuffles.
};

}  // namespace

std::span<const PathChoice<Row24Decoder>> row24Paths() { return kRow24Paths; }

void decodePixels24(const std::uint8_t* at, unsigned, std::size_t count, const Palette&, Pixel* out) {
    static const Row24Decoder decodeRow = bestPath(kRow24Paths);
    decodeRow(at, out, count);
}
