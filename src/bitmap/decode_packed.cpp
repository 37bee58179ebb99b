// Decoders of the indexed depths below 8 bits that only --any-bmp's reader
// picks: 4 and 2 bits. Every pixel takes its whole colour-table entry, its
// fourth byte included, as the 8- and 1-bit decoders do; only the bytes that
// hold the pixels asked for are read.
#include "bitmap/decode_any.h"

// 4 bits: the pixel before the first whole byte, each whole byte as its two
// entries, and of the last byte its high half alone where the count ends
// there. The palette holds 256 entries (0 past the table), so a half byte
// needs no bounds test.
void decodePixels4(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out) {
    const Pixel* entry = palette.entry;
    std::size_t k = 0;
    if (phase != 0 && count != 0) out[k++] = entry[*at++ & 0x0F];
    for (; count - k >= 2; k += 2, ++at) {
        out[k] = entry[*at >> 4];
        out[k + 1] = entry[*at & 0x0F];
    }
    if (k < count) out[k] = entry[*at >> 4];
}

// 2 bits: four pixels a byte, the leftmost in the top two bits.
void decodePixels2(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out) {
    const Pixel* entry = palette.entry;
    std::size_t k = 0;
    for (; phase != 0 && phase < 4 && k < count; ++k, ++phase) out[k] = entry[(*at >> (6 - 2 * phase)) & 3];
    if (phase == 4) ++at;
    for (; count - k >= 4; k += 4, ++at) {
        const unsigned b = *at;
        out[k] = entry[b >> 6];
        out[k + 1] = entry[(b >> 4) & 3];
        out[k + 2] = entry[(b >> 2) & 3];
        out[k + 3] = entry[b & 3];
    }
    for (unsigned place = 0; k < count; ++k, ++place) out[k] = entry[(*at >> (6 - 2 * place)) & 3];
}
