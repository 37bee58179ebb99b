// Per-channel operators: blue, green and red of each pixel are combined one
// by one with the same channel of the second image (image form) or with the
// NUMBER (NUMBER form, when second is none). The arithmetic ones saturate at
// 0 and 255.
//
// The NUMBER: and, or and exor use its low byte only, the same byte for every
// channel. add, sub, mul and div take all 32 bits as an unsigned value (0 to
// 4294967295, so 0x80000000 and above are large values, never negative) and
// evaluate exactly before clamping. In the image form the NUMBER is ignored.
//
// Division by zero (the NUMBER 0, or a channel of 0 in the second image)
// gives 255 in that channel.
//
// Every kernel stores whole pixel words whose fourth byte is 0, whatever the
// sources' fourth bytes are; it never reads the result. Each makes one pass
// over the pixel run, allocates nothing, and picks its form once, on its
// first call.
// result may be the same image as first or second.
#pragma once

#include "ops/ope.h"

void opeAnd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
void opeOr(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
           std::int32_t width, std::int32_t height);
void opeExor(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
             std::int32_t width, std::int32_t height);
// The smaller of a + b and 255.
void opeAdd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
// The larger of a - b and 0.
void opeSub(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
// The smaller of a * b and 255.
void opeMul(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
// The integer quotient a / b, remainder dropped; 255 where b is 0.
void opeDiv(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
