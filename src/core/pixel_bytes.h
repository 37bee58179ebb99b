// Pixels and the bytes a BMP file stores them as.
//
// In the program a Pixel is a number, 0xXXRRGGBB; in a file it is the four
// bytes blue, green, red and the fourth byte, in this order: the number
// stored little-endian. On a little-endian machine a pixel's memory is
// already its file bytes, so they are copied whole, read straight into
// pixels and written straight from them; on a big-endian one each pixel's
// bytes are reversed where they cross, here and nowhere else.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/pixel.h"

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "a pixel's bytes are put in file order on little- and big-endian machines only");

// Whether a Pixel in memory is its four file bytes.
inline constexpr bool kPixelsAreFileBytes = std::endian::native == std::endian::little;

inline constexpr Pixel reversedBytes(Pixel p) {
    return (p >> 24) | ((p >> 8) & 0x0000FF00u) | ((p << 8) & 0x00FF0000u) | (p << 24);
}

// n pixels from their 4n file bytes.
inline void pixelsFromFileBytes(const std::uint8_t* bytes, std::size_t n, Pixel* out) {
    if constexpr (kPixelsAreFileBytes) {
        std::memcpy(out, bytes, n * sizeof(Pixel));
    } else {
        for (std::size_t i = 0; i < n; ++i, bytes += 4) {
            out[i] = Pixel(bytes[0]) | (Pixel(bytes[1]) << 8) | (Pixel(bytes[2]) << 16) | (Pixel(bytes[3]) << 24);
        }
    }
}

// n pixels whose memory holds their file bytes (read straight into them)
// made numbers, or n numbers made the file bytes they are written as: the
// same reversal, and nothing at all on a little-endian machine.
inline void pixelsFromFileOrder(Pixel* pixels, std::size_t n) {
    if constexpr (!kPixelsAreFileBytes) {
        for (std::size_t i = 0; i < n; ++i) pixels[i] = reversedBytes(pixels[i]);
    }
}
inline void pixelsToFileOrder(Pixel* pixels, std::size_t n) { pixelsFromFileOrder(pixels, n); }
