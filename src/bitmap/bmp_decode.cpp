#include "bitmap/bmp_decode.h"

namespace {

struct DepthDecoder {
    std::uint16_t bitCount;
    RowDecoder decode;
};

// Every depth with a decoder. A depth missing here is refused by the
// header test and skipped by the size test of checkBmpHeader.
constexpr DepthDecoder kDecoders[] = {
    {32, decodePixels32},
    {24, decodePixels24},
    {8, decodePixels8},
    {1, decodePixels1},
};

}  // namespace

RowDecoder findDecoder(std::uint16_t bitCount) {
    for (const DepthDecoder& d : kDecoders) {
        if (d.bitCount == bitCount) return d.decode;
    }
    return nullptr;
}

void decodeRows(const BmpLayout& layout, const Palette& palette, const std::uint8_t* file, Pixel* run) {
    const RowDecoder decode = findDecoder(layout.bitCount);
    const std::size_t width = std::size_t(layout.width);
    for (std::int32_t y = 0; y < layout.height; ++y) {
        decode(file + layout.rowOffset(y), 0, width, palette, run + std::size_t(y) * width);
    }
}
