// Decoders of the depths whose file pixels carry their colour: 32 and 24 bits.
#include "bitmap/bmp_decode.h"
#include "core/pixel_bytes.h"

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
void decodeRow24Plain(const std::uint8_t* file, Pixel* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, file += 3) {
        out[x] = Pixel(file[0]) | (Pixel(file[1]) << 8) | (Pixel(file[2]) << 16);
    }
}

void decodePixels24(const std::uint8_t* at, unsigned, std::size_t count, const Palette&, Pixel* out) {
    static const Row24Decoder decodeRow = bestPath(row24Paths());
    decodeRow(at, out, count);
}
