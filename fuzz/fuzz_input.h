// What the fuzz targets share: the pixel cap, exact-size copies, and the
// checks of what every reader of an accepted source relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_layout.h"
#include "core/block.h"
#include "core/pixel.h"

namespace fuzz {

// The most pixels of an accepted source a fuzz input may have read, so
// that the fuzzer explores headers instead of spending its time on huge
// pictures. A header that asks for more is still checked in full: only
// its pixels are left unread.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 22;

inline bool withinPixelCap(const BmpLayout& layout) {
    return std::uint64_t(layout.width) * std::uint64_t(layout.height) <= kMaxPixels;
}

// A copy of bytes in a block of exactly their size, so that the sanitizer
// catches any read past the end of one source.
inline ByteBlock exactCopy(const std::uint8_t* data, std::size_t size) {
    ByteBlock copy = allocBytes(size);
    if (copy && size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

// What every reader of a source the header test accepted relies on: the
// layout is the header's picture (biWidth x |biHeight|, its depth, its row
// order and its offset) with a decoder, and every byte of every row lies
// inside the file. Aborts on a breach.
inline void checkLayout(const std::uint8_t* data, std::size_t size, const BmpLayout& layout) {
    const bmp::BmpHeader h = bmp::parseBmpHeader(data);
    if (layout.width < 1 || layout.height < 1 || layout.width != h.biWidth) std::abort();
    if (std::uint32_t(layout.height) != bmp::heightMagnitude(h.biHeight)) std::abort();
    if (layout.bitCount != h.biBitCount || layout.topDown != (h.biHeight < 0) || layout.offBits != h.bfOffBits) {
        std::abort();
    }
    if (layout.decode == nullptr) std::abort();
    const ByteSpan whole = layout.spanOf(PixelRect{0, layout.height, 0, layout.width});
    if (whole.offset < bmp::kHeaderSize || whole.offset + whole.bytes > size) std::abort();
}

}  // namespace fuzz
