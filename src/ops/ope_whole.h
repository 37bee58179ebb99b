// Whole-pixel operators: each pixel is one 32-bit word, the fourth byte included.
#pragma once

#include "ops/ope.h"

// 0x00FFFFFF where first equals second's pixel (or the NUMBER's 32 bits
// when there is no second image) in all 32 bits, else 0.
void opeCmp(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
// Every pixel becomes the NUMBER's 32-bit pattern, its top byte included.
void opeSet(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
// The complement of blue, green and red; the fourth byte becomes 0.
void opeNot(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height);
