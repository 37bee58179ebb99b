#include "bitmap/bmp_decode.h"

namespace {

struct DepthDecoder {
    std::uint16_t bitCount;
    RowDecoder decode;
};

// Every depth with a decoder. A depth missing here is refused by the
// header test (acceptBmpHeader) and skipped by its size test.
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
