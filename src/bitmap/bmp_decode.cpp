#include "bitmap/bmp_decode.h"

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"

namespace {

struct DepthDecoder {
    std::uint16_t bitCount;
    PixelDecoder decode;
};

// Every depth with a decoder. A depth missing here is refused by loadBmp
// and skipped by the size test of checkBmpHeader.
constexpr DepthDecoder kDecoders[] = {
    {32, decodePixels32},
    {24, decodePixels24},
    {8, decodePixels8},
    {1, decodePixels1},
};

}  // namespace

PixelDecoder findDecoder(std::uint16_t bitCount) {
    for (const DepthDecoder& d : kDecoders) {
        if (d.bitCount == bitCount) return d.decode;
    }
    return nullptr;
}

DecodeSetup decodeSetupOf(const std::uint8_t* buffer) {
    const bmp::BmpHeader h = bmp::parseBmpHeader(buffer);
    const std::uint32_t height = bmp::heightMagnitude(h.biHeight);
    const std::uint64_t stride = bmp::rowStride(h.biBitCount, std::uint32_t(h.biWidth));
    const std::uint8_t* pixelArray = buffer + h.bfOffBits;

    DecodeSetup setup{};
    setup.lut = buffer + bmp::kLutOffset;
    setup.lutSize = (h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize;
    setup.width = h.biWidth;
    setup.height = std::int32_t(height);
    if (h.biHeight > 0) {
        setup.row0 = pixelArray;
        setup.rowStep = std::ptrdiff_t(stride);
    } else {
        // Top-down: the last file row is the bottom row of the picture.
        setup.row0 = pixelArray + (height - 1) * stride;
        setup.rowStep = -std::ptrdiff_t(stride);
    }
    return setup;
}

int decodePixels(const std::uint8_t* buffer, PixelImage image) {
    const PixelDecoder decode = findDecoder(bmp::readU16(buffer, bmp::kOffBitCount));
    if (decode == nullptr) return 1;
    return decode(decodeSetupOf(buffer), pixelRun(image));
}
