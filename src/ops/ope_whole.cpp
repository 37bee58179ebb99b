/*
 * Computes cmp, set and not over whole pictures in one pass. The same index walks result and
 * sources, so each picture read or written must hold width * height words.
 */
#include "ops/ope_whole.h"

#include <cstddef>

namespace {

constexpr Pixel kWhite = 0x00FFFFFF;

std::size_t pixelCount(std::int32_t width, std::int32_t height) {
    // Widened before multiplying: 50000 * 50000 = 2500000000 would overflow std::int32_t. Neither
    // side may be negative.
    return std::size_t(width) * std::size_t(height);
}

}  // namespace

// The rows of an image lie one after another, so every kernel walks the
// pixel runs as one contiguous stretch of width * height words.

void opeCmp(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    Pixel* out = pixelRun(result);
    const Pixel* a = pixelRun(first);
    // With a second image, number is ignored.
    if (second != nullptr) {
        const Pixel* b = pixelRun(second);
        for (std::size_t i = 0; i < n; ++i) out[i] = a[i] == b[i] ? kWhite : 0;
    } else {
        // A NUMBER of -1 becomes 0xFFFFFFFF, so it matches only pixels whose fourth byte is 0xFF
        // too.
        const Pixel ref = Pixel(number);
        for (std::size_t i = 0; i < n; ++i) out[i] = a[i] == ref ? kWhite : 0;
    }
}

void opeSet(PixelImage result, ConstPixelImage, ConstPixelImage, std::int32_t number, std::int32_t width,
            std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    Pixel* out = pixelRun(result);
    const Pixel value = Pixel(number);
    for (std::size_t i = 0; i < n; ++i) out[i] = value;
}

void opeNot(PixelImage result, ConstPixelImage first, ConstPixelImage, std::int32_t, std::int32_t width,
            std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    Pixel* out = pixelRun(result);
    const Pixel* a = pixelRun(first);
    // The mask follows the complement, clearing the fourth byte: 0x00123456 gives 0x00EDCBA9.
    for (std::size_t i = 0; i < n; ++i) out[i] = ~a[i] & kWhite;
}
