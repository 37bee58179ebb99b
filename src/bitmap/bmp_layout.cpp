// Checking a source's header and describing where its pixels lie.
#include "bitmap/bmp_layout.h"

#include <algorithm>

#include "bitmap/bmp_decode.h"

namespace {

// The tests of a header's fields, on a header already read from `header`,
// in their order: the first that fails decides the kind. Past the magic
// and the reserved words every refusal carries biSize as its fourth value.
Status checkHeader(const std::uint8_t* header, const bmp::BmpHeader& h, std::uint32_t size) {
    if (h.bfType != bmp::kMagic) return notBmpWithLead(StatusKind::kHeaderNotBmp, header);
    if (h.bfReserved1 != 0 || h.bfReserved2 != 0) return fail(StatusKind::kHeaderReservedNotZero);
    const std::int64_t infoSize = h.biSize;
    if (h.biPlanes != 1) return fail(StatusKind::kHeaderBadPlanes, nullptr, h.biPlanes, 0, 0, infoSize);
    if (h.biCompression != 0) {
        return fail(StatusKind::kHeaderCompressed, nullptr, h.biCompression, h.biBitCount, 0, infoSize);
    }

    if (h.biSizeImage != 0) {
        // Both sides wrap modulo 2^32, as the format's own 32-bit fields do.
        const std::uint32_t fileNeed = h.bfOffBits + h.biSizeImage;
        const std::uint32_t pictureBytes =
            std::uint32_t(h.biWidth) * bmp::heightMagnitude(h.biHeight) * std::uint32_t(h.biBitCount / 8);
        if (size < fileNeed) {
            return fail(StatusKind::kHeaderSizeImageBeyondFile, nullptr, size, h.bfOffBits, h.biSizeImage, infoSize);
        }
        if (h.biSizeImage < pictureBytes) {
            return fail(StatusKind::kHeaderSizeImageBelowPicture, nullptr, h.biSizeImage, 0, 0, infoSize);
        }
    }

    // The table's entries as the messages count them: (bfOffBits - 54) / 4
    // in 32 bits, shown as signed values.
    const std::int64_t offBits = std::int32_t(h.bfOffBits);
    const std::int64_t entries = std::int32_t((h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize);
    switch (h.biBitCount) {
        case 32:
            if (h.bfOffBits != bmp::kHeaderSize) {
                return fail(StatusKind::kHeaderBadOffset32, nullptr, h.bfOffBits, 0, 0, infoSize);
            }
            break;
        case 24:
            if (h.bfOffBits != bmp::kHeaderSize) {
                return fail(StatusKind::kHeaderBadOffset24, nullptr, h.bfOffBits, 0, 0, infoSize);
            }
            break;
        case 8:
            // The colour table is read from offset 54, right behind a 40-byte
            // info header. Behind a longer one (108 or 124 bytes) offset 54
            // holds header fields, which must never be taken for colours.
            if (h.biSize != bmp::kInfoHeaderSize) {
                return fail(StatusKind::kHeaderBadInfoSize, nullptr, infoSize, 0, 0, infoSize);
            }
            if ((h.bfOffBits - bmp::kLutOffset) % bmp::kLutEntrySize != 0) {
                return fail(StatusKind::kHeaderBadLut8, nullptr, offBits, entries, 0, infoSize);
            }
            break;
        case 1:
            if (h.bfOffBits != bmp::kLutOffset + 2 * bmp::kLutEntrySize) {
                return fail(StatusKind::kHeaderBadLut1, nullptr, offBits, entries, 0, infoSize);
            }
            break;
        default:
            break;
    }

    // The rows the decoder reads must lie inside the file. Sizes that the
    // acceptance refuses anyway (width < 1, height 0 or -2^31) are left to it.
    const std::uint64_t need = neededFileSize(h);
    if (need != 0) {
        // Below 54 the pixel array would overlap the header (and the colour
        // table would be "negative"): never acceptable, whatever the size.
        if (h.bfOffBits < bmp::kLutOffset) {
            return fail(StatusKind::kHeaderOffsetInHeader, nullptr, size, std::int64_t(need), h.bfOffBits, infoSize);
        }
        if (need > size) return fail(StatusKind::kHeaderTruncated, nullptr, size, std::int64_t(need), 0, infoSize);
    }
    return okStatus();
}

// The layout of a header that the check accepted, whose depth has a
// decoder, biWidth >= 1 and biHeight neither 0 nor -2^31.
BmpLayout layoutOf(const bmp::BmpHeader& h) {
    BmpLayout layout;
    layout.bitCount = h.biBitCount;
    layout.width = h.biWidth;
    layout.height = std::int32_t(bmp::heightMagnitude(h.biHeight));
    layout.topDown = h.biHeight < 0;
    layout.offBits = h.bfOffBits;
    layout.stride = bmp::rowStride(h.biBitCount, std::uint32_t(h.biWidth));
    layout.lutSize = (h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize;
    layout.decode = findDecoder(h.biBitCount);
    return layout;
}

}  // namespace

Status notBmpWithLead(StatusKind kind, const std::uint8_t* head) {
    Status status = fail(kind);
    for (int i = 0; i < 2; ++i) {
        std::uint64_t lead = 0;
        for (int b = 7; b >= 0; --b) lead = (lead << 8) | head[8 * i + b];
        status.value[i] = std::int64_t(lead);
    }
    return status;
}

std::uint64_t neededFileSize(const bmp::BmpHeader& h) {
    if (findDecoder(h.biBitCount) == nullptr || h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    const std::uint32_t offBits = std::max(h.bfOffBits, bmp::kLutOffset);
    return bmp::pixelRowsEnd(offBits, h.biBitCount, std::uint32_t(h.biWidth), bmp::heightMagnitude(h.biHeight));
}

Status acceptBmpHeader(const std::uint8_t* header, std::uint32_t size, BmpLayout& layout) {
    if (header == nullptr || size <= bmp::kHeaderSize) return fail(StatusKind::kHeaderNoData);
    const bmp::BmpHeader h = bmp::parseBmpHeader(header);
    if (const Status checked = checkHeader(header, h, size); !checked.ok()) return checked;
    if (findDecoder(h.biBitCount) == nullptr) {
        // A depth without a decoder is refused, never turned into a black picture.
        return fail(StatusKind::kBadBitCount, nullptr, h.biBitCount, 0, 0, h.biSize);
    }
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        // -2^31 has no positive magnitude in 32 bits: it counts as height 0.
        return fail(StatusKind::kNoPictureSize, nullptr, h.biWidth, h.biHeight, 0, h.biSize);
    }
    layout = layoutOf(h);
    return okStatus();
}

std::uint32_t paletteBytes(const BmpLayout& layout) {
    switch (layout.bitCount) {
        case 8: return std::min<std::uint32_t>(layout.lutSize, 256) * bmp::kLutEntrySize;
        case 1: return 2 * bmp::kLutEntrySize;
        default: return 0;
    }
}

std::uint32_t paletteBytes(const bmp::BmpHeader& header) { return paletteBytes(layoutOf(header)); }

void fillPalette(const BmpLayout& layout, const std::uint8_t* lut, Palette& palette) {
    palette = Palette{};
    const std::uint32_t entries = paletteBytes(layout) / bmp::kLutEntrySize;
    for (std::uint32_t i = 0; i < entries; ++i) palette.entry[i] = bmp::readU32(lut, std::size_t(i) * bmp::kLutEntrySize);
    finishPalette(layout.bitCount, palette);
}

void finishPalette(std::uint16_t bitCount, Palette& palette) {
    if (bitCount == 8) {
        for (unsigned i = 0; i < 256; ++i) {
            for (unsigned c = 0; c < 4; ++c) palette.planes[c][i] = std::uint8_t(palette.entry[i] >> (8 * c));
        }
    }
    if (bitCount == 1) {
        // The leftmost pixel of a half byte is its top bit.
        for (unsigned n = 0; n < 16; ++n) {
            for (unsigned k = 0; k < 4; ++k) palette.quad[n][k] = palette.entry[(n >> (3 - k)) & 1];
        }
    }
}

ByteSpan BmpLayout::spanOf(const PixelRect& rect) const {
    const std::uint64_t a = fileRowOf(rect.y0);
    const std::uint64_t b = fileRowOf(rect.y0 + rect.rows - 1);
    const std::uint64_t low = std::min(a, b);
    const std::uint64_t high = std::max(a, b);
    ByteSpan span;
    span.firstFileRow = low;
    span.offset = offBits + low * stride + pixelByte(std::uint64_t(rect.x0));
    const std::uint64_t end = offBits + high * stride + pixelEnd(std::uint64_t(rect.x0) + std::uint64_t(rect.count));
    span.bytes = std::size_t(end - span.offset);
    return span;
}

std::uint64_t BmpLayout::largestSpan(std::int32_t rows, std::int32_t pixels) const {
    // A piece may start in the middle of a byte below 8 bits: one byte more.
    if (pixels < width) return pixelEnd(std::uint64_t(pixels)) + 1;
    return (std::uint64_t(rows) - 1) * stride + pixelEnd(std::uint64_t(width));
}

void BmpLayout::decodeSpan(const std::uint8_t* bytes, const ByteSpan& span, const PixelRect& rect,
                           const Palette& palette, Pixel* out) const {
    // Below 8 bits: the first pixel's place among those of its byte.
    const unsigned phase = bitCount < 8 ? unsigned(rect.x0 % (8 / bitCount)) : 0;
    for (std::int32_t r = 0; r < rect.rows; ++r) {
        const std::uint64_t fileRow = fileRowOf(rect.y0 + r);
        decode(bytes + (fileRow - span.firstFileRow) * stride, phase, std::size_t(rect.count), palette,
               out + std::size_t(r) * std::size_t(rect.count));
    }
}
