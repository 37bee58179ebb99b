// Checking a source's header and describing where its pixels lie.
#include "bitmap/bmp_layout.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"

std::uint64_t neededFileSize(const std::uint8_t* header) {
    const bmp::BmpHeader h = bmp::parseBmpHeader(header);
    if (findDecoder(h.biBitCount) == nullptr || h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    const std::uint32_t offBits = std::max(h.bfOffBits, bmp::kLutOffset);
    const std::uint32_t width = std::uint32_t(h.biWidth);
    const std::uint64_t rows = bmp::heightMagnitude(h.biHeight);
    return std::uint64_t(offBits) + (rows - 1) * bmp::rowStride(h.biBitCount, width) +
           bmp::rowPixelBytes(h.biBitCount, width);
}

int checkBmpHeader(const std::uint8_t* buffer, std::uint32_t size) {
    if (buffer == nullptr || size <= bmp::kHeaderSize) return kHeaderNoData;
    const bmp::BmpHeader h = bmp::parseBmpHeader(buffer);

    if (h.bfType != bmp::kMagic || h.bfReserved1 != 0 || h.bfReserved2 != 0) return kHeaderBadMagic;
    if (h.biPlanes != 1 || h.biCompression != 0) return kHeaderBadPlanes;

    if (h.biSizeImage != 0) {
        // Both sides wrap modulo 2^32, as the format's own 32-bit fields do.
        const std::uint32_t fileNeed = h.bfOffBits + h.biSizeImage;
        const std::uint32_t pictureBytes =
            std::uint32_t(h.biWidth) * bmp::heightMagnitude(h.biHeight) * std::uint32_t(h.biBitCount / 8);
        if (size < fileNeed || h.biSizeImage < pictureBytes) return kHeaderBadSizeImage;
    }

    switch (h.biBitCount) {
        case 32:
            if (h.bfOffBits != bmp::kHeaderSize) return kHeaderBadOffset32;
            break;
        case 24:
            if (h.bfOffBits != bmp::kHeaderSize) return kHeaderBadOffset24;
            break;
        case 8:
            // The colour table is read from offset 54, right behind a 40-byte
            // info header. Behind a longer one (108 or 124 bytes) offset 54
            // holds header fields, which must never be taken for colours.
            if (h.biSize != bmp::kInfoHeaderSize) {
                std::fprintf(stderr, "Unexpected header size. %u\n", unsigned(h.biSize));
                return kHeaderBadInfoSize;
            }
            if ((h.bfOffBits - bmp::kLutOffset) % bmp::kLutEntrySize != 0) {
                std::fprintf(stderr, "Unexpected lut size. %d, %d\n", int(h.bfOffBits),
                             int((h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize));
                return kHeaderBadLut8;
            }
            break;
        case 1:
            if (h.bfOffBits != bmp::kLutOffset + 2 * bmp::kLutEntrySize) {
                std::fprintf(stderr, "Unexpected, requirement is 2, lut size. %d, %d\n", int(h.bfOffBits),
                             int((h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize));
                return kHeaderBadLut1;
            }
            break;
        default:
            break;
    }

    // The rows the decoder reads must lie inside the file. Sizes that loadBmp
    // refuses anyway (width < 1, height 0 or -2^31) are left to it.
    const std::uint64_t need = neededFileSize(buffer);
    if (need != 0) {
        // Below 54 the pixel array would overlap the header (and the colour
        // table would be "negative"): never acceptable, whatever the size.
        const bool offBitsInHeader = h.bfOffBits < bmp::kLutOffset;
        if (offBitsInHeader || need > size) {
            std::fprintf(stderr, "Unexpected file size. %" PRIu32 ", %" PRIu64 "\n", size, need);
            return kHeaderTruncated;
        }
    }
    return kHeaderOk;
}

BmpLayout layoutOf(const std::uint8_t* header) {
    const bmp::BmpHeader h = bmp::parseBmpHeader(header);
    BmpLayout layout;
    layout.bitCount = h.biBitCount;
    layout.width = h.biWidth;
    layout.height = std::int32_t(bmp::heightMagnitude(h.biHeight));
    layout.topDown = h.biHeight < 0;
    layout.offBits = h.bfOffBits;
    layout.stride = bmp::rowStride(h.biBitCount, std::uint32_t(h.biWidth));
    layout.lutSize = (h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize;
    return layout;
}

int acceptBmpHeader(const std::uint8_t* header, std::uint32_t size, BmpLayout& layout) {
    const int code = checkBmpHeader(header, size);
    if (code != kHeaderOk) return code;
    const bmp::BmpHeader h = bmp::parseBmpHeader(header);
    // A depth without a decoder is refused, never turned into a black picture.
    if (findDecoder(h.biBitCount) == nullptr) {
        std::fprintf(stderr, "Unsupported bit count. %u\n", unsigned(h.biBitCount));
        return -1;
    }
    // -2^31 has no positive magnitude in 32 bits: it counts as height 0.
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        std::fputs("Couldn't allocate memory. destination\n", stderr);
        return -1;
    }
    layout = layoutOf(header);
    return 0;
}

std::uint32_t paletteBytes(const BmpLayout& layout) {
    switch (layout.bitCount) {
        case 8: return std::min<std::uint32_t>(layout.lutSize, 256) * bmp::kLutEntrySize;
        case 1: return 2 * bmp::kLutEntrySize;
        default: return 0;
    }
}

void fillPalette(const BmpLayout& layout, const std::uint8_t* lut, Palette& palette) {
    palette = Palette{};
    const std::uint32_t entries = paletteBytes(layout) / bmp::kLutEntrySize;
    for (std::uint32_t i = 0; i < entries; ++i) palette.entry[i] = bmp::readU32(lut, std::size_t(i) * bmp::kLutEntrySize);
    if (layout.bitCount == 1) {
        // The leftmost pixel of a half byte is its top bit.
        for (unsigned n = 0; n < 16; ++n) {
            for (unsigned k = 0; k < 4; ++k) palette.quad[n][k] = palette.entry[(n >> (3 - k)) & 1];
        }
    }
}
