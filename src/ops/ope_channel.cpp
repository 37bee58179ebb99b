#include "ops/ope_channel.h"

#include <cstddef>

// Each kernel chooses its form once, then runs one plain loop over the pixel
// run (the rows lie one after another, so width * height words from row 0).
// The loop body works on whole 32-bit words with plain integer operations
// and no branch, so the compiler turns it into vector code; the word
// helpers below are the portable definition of every operator.
//
// and, or, exor, add and sub handle the three channels of a word at once
// (bit tricks that keep each byte's carry or borrow inside its byte); mul
// and div split the word into its three channels. Every helper yields a
// word whose fourth byte is 0.

namespace {

constexpr Pixel kColour = 0x00FFFFFF;  // blue, green and red
constexpr Pixel kHigh = 0x00808080;    // bit 7 of each channel
constexpr Pixel kLow = 0x007F7F7F;     // bits 0-6 of each channel
constexpr Pixel kEachChannel = 0x00010101;

std::size_t pixelCount(std::int32_t width, std::int32_t height) {
    return std::size_t(width) * std::size_t(height);
}

// 0xFF in each channel whose bit 7 is set in flags (flags has no other bits).
inline Pixel spreadHighBits(Pixel flags) { return (flags << 1) - (flags >> 7); }

inline Pixel andWords(Pixel a, Pixel b) { return a & b & kColour; }
inline Pixel orWords(Pixel a, Pixel b) { return (a | b) & kColour; }
inline Pixel exorWords(Pixel a, Pixel b) { return (a ^ b) & kColour; }

// The smaller of a + b and 255 in each channel.
inline Pixel addWords(Pixel a, Pixel b) {
    const Pixel lowSum = (a & kLow) + (b & kLow);   // no channel carries into the next
    const Pixel oneHigh = (a ^ b) & kHigh;          // bit 7 set in exactly one operand
    const Pixel carry = ((a & b) | (oneHigh & lowSum)) & kHigh;  // the channel's sum passed 255
    return (lowSum ^ oneHigh) | spreadHighBits(carry);
}

// The larger of a - b and 0 in each channel.
inline Pixel subWords(Pixel a, Pixel b) {
    const Pixel lowDiff = ((a & kLow) | kHigh) - (b & kLow);  // bit 7 clear: the low bits borrowed
    const Pixel sameHigh = ~(a ^ b) & kHigh;
    const Pixel difference = lowDiff ^ sameHigh;  // a - b modulo 256 per channel
    const Pixel borrow = ((~a & b) | (sameHigh & ~lowDiff)) & kHigh;  // the channel's a < b
    return difference & ~spreadHighBits(borrow);
}

inline Pixel channel(Pixel word, int shift) { return (word >> shift) & 0xFF; }

// The product of two channels (at most 255 * 255) fits 16 bits; computed at
// that width the vector loop packs twice as many channels per register.
inline Pixel mulChannel(Pixel a, Pixel b) {
    const auto product = std::uint16_t(std::uint16_t(a) * std::uint16_t(b));
    return product < 255 ? product : 255;
}

// Both operands are whole numbers below 256, so the float quotient is never
// closer than 1/255 below the next whole number while its rounding error is
// under 2^-16: truncating it gives the exact integer quotient.
// A divisor of 0 is replaced by 1 and the quotient then raised to 255,
// without a branch.
inline Pixel divChannel(Pixel a, Pixel b) {
    const Pixel zeroDivisor = Pixel(b == 0);
    const float divisor = float(std::int32_t(b | zeroDivisor));
    const Pixel quotient = Pixel(std::int32_t(float(std::int32_t(a)) / divisor));
    return quotient | (zeroDivisor * 255);
}

inline Pixel mulWords(Pixel a, Pixel b) {
    return mulChannel(channel(a, 0), channel(b, 0)) | mulChannel(channel(a, 8), channel(b, 8)) << 8 |
           mulChannel(channel(a, 16), channel(b, 16)) << 16;
}

inline Pixel divWords(Pixel a, Pixel b) {
    return divChannel(channel(a, 0), channel(b, 0)) | divChannel(channel(a, 8), channel(b, 8)) << 8 |
           divChannel(channel(a, 16), channel(b, 16)) << 16;
}

using WordOp = Pixel (*)(Pixel, Pixel);

// The loops are templates on the helper so that it is inlined into them.
template <WordOp op>
void combineImages(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a[i], b[i]);
}

template <WordOp op>
void combineWithWord(Pixel* out, const Pixel* a, Pixel operand, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a[i], operand);
}

void fillWords(Pixel* out, Pixel value, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = value;
}

// The NUMBER as add, sub, mul and div take it: its 32 bits as an unsigned value.
Pixel wholeValue(std::int32_t number) { return Pixel(number); }

// and, or and exor use the NUMBER's low byte, the same for every channel.
template <WordOp op>
void runBitwiseOpe(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
                   std::size_t n) {
    if (second != nullptr) {
        combineImages<op>(pixelRun(result), pixelRun(first), pixelRun(second), n);
    } else {
        combineWithWord<op>(pixelRun(result), pixelRun(first), (Pixel(number) & 0xFF) * kEachChannel, n);
    }
}

}  // namespace

void opeAnd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    runBitwiseOpe<andWords>(result, first, second, number, pixelCount(width, height));
}

void opeOr(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
           std::int32_t width, std::int32_t height) {
    runBitwiseOpe<orWords>(result, first, second, number, pixelCount(width, height));
}

void opeExor(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
             std::int32_t width, std::int32_t height) {
    runBitwiseOpe<exorWords>(result, first, second, number, pixelCount(width, height));
}

void opeAdd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    if (second != nullptr) {
        combineImages<addWords>(pixelRun(result), pixelRun(first), pixelRun(second), n);
        return;
    }
    const Pixel value = wholeValue(number);
    if (value >= 255) {
        fillWords(pixelRun(result), kColour, n);  // every channel reaches 255
    } else {
        combineWithWord<addWords>(pixelRun(result), pixelRun(first), value * kEachChannel, n);
    }
}

void opeSub(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    if (second != nullptr) {
        combineImages<subWords>(pixelRun(result), pixelRun(first), pixelRun(second), n);
        return;
    }
    const Pixel value = wholeValue(number);
    if (value >= 255) {
        fillWords(pixelRun(result), 0, n);  // every channel falls to 0
    } else {
        combineWithWord<subWords>(pixelRun(result), pixelRun(first), value * kEachChannel, n);
    }
}

void opeMul(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    if (second != nullptr) {
        combineImages<mulWords>(pixelRun(result), pixelRun(first), pixelRun(second), n);
        return;
    }
    // Any NUMBER from 255 up acts as 255: a channel of 0 stays 0, every
    // other channel reaches 255.
    const Pixel value = wholeValue(number);
    const Pixel factor = value < 255 ? value : 255;
    combineWithWord<mulWords>(pixelRun(result), pixelRun(first), factor * kEachChannel, n);
}

void opeDiv(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    const std::size_t n = pixelCount(width, height);
    if (second != nullptr) {
        combineImages<divWords>(pixelRun(result), pixelRun(first), pixelRun(second), n);
        return;
    }
    const Pixel value = wholeValue(number);
    if (value == 0) {
        fillWords(pixelRun(result), kColour, n);  // a zero divisor gives 255
    } else if (value > 255) {
        fillWords(pixelRun(result), 0, n);  // every quotient is below 1
    } else {
        combineWithWord<divWords>(pixelRun(result), pixelRun(first), value * kEachChannel, n);
    }
}
