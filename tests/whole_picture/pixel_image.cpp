#include "whole_picture/pixel_image.h"

#include <cstddef>
#include <limits>


PixelImagePtr allocPixelImage(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;

    // Both sides are below 2^31, so the pixel count fits in 62 bits and the
    // table's bytes in 35; the byte count is checked against size_t (of 32
    // bits on some systems, less than the table alone may need) before it
    // is formed.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t tableBytes = std::uint64_t(height) * sizeof(Pixel*);
    const std::uint64_t maxBytes = std::numeric_limits<std::size_t>::max();
    if (tableBytes > maxBytes || pixels > (maxBytes - tableBytes) / sizeof(Pixel)) return nullptr;
    const std::size_t blockBytes = std::size_t(tableBytes + pixels * sizeof(Pixel));

    // The row table is a whole number of pointers, so the run behind it is
    // aligned for Pixel on every platform where a pointer is at least 4 bytes.
    static_assert(sizeof(Pixel*) % alignof(Pixel) == 0);
    void* block = std::calloc(1, blockBytes);
    if (block == nullptr) return nullptr;

    Pixel** table = static_cast<Pixel**>(block);
    Pixel* run = reinterpret_cast<Pixel*>(table + height);
    for (std::int32_t i = 0; i < height; ++i) table[i] = run + std::size_t(i) * std::size_t(width);
    return PixelImagePtr(table);
}
