// Decoders of the depths whose file pixels carry their colour: 32 and 24 bits.
#include <cstring>

#include "bitmap/bmp_decode.h"

// 32 bits: each pixel is copied whole, its fourth byte included. A row of
// file pixels has exactly the layout of a row of the image.
int decodePixels32(const DecodeSetup& setup, Pixel* run) {
    const std::size_t rowBytes = std::size_t(setup.width) * 4;
    for (std::int32_t y = 0; y < setup.height; ++y) {
        std::memcpy(run + std::size_t(y) * std::size_t(setup.width), setup.fileRow(y), rowBytes);
    }
    return 0;
}

// 24 bits: blue, green and red go to bytes 0 to 2, byte 3 becomes 0.
int decodePixels24(const DecodeSetup& setup, Pixel* run) {
    Pixel* out = run;
    for (std::int32_t y = 0; y < setup.height; ++y) {
        const std::uint8_t* p = setup.fileRow(y);
        for (std::int32_t x = 0; x < setup.width; ++x, p += 3) {
            *out++ = Pixel(p[0]) | (Pixel(p[1]) << 8) | (Pixel(p[2]) << 16);
        }
    }
    return 0;
}
