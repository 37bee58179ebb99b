// The operator engine: one kernel per operator, chosen from a table.
#pragma once

#include <cstdint>

#include "bitmap/pixel_image.h"

// One byte holding the ASCII character of an operator; 0 is no operator.
using OpeCode = unsigned char;

enum : OpeCode {
    kOpeAnd = '&',
    kOpeOr = '|',
    kOpeExor = '^',
    kOpeAdd = '+',
    kOpeSub = '-',
    kOpeMul = '*',
    kOpeDiv = '/',
    kOpeCmp = '$',
    kOpeSet = '@',
    kOpeNot = '~',
};

// The shape of every kernel. second is none in the not and NUMBER forms.
// Every image handed in has height rows of width pixels (both >= 1); the
// result is written and never read.
using OpeKernel = void (*)(PixelImage result, ConstPixelImage first, ConstPixelImage second,
                           std::int32_t number, std::int32_t width, std::int32_t height);

// Fills result with the operator `code` applied to first and second (or
// the NUMBER). A code without a kernel writes "Unknown operation.\n" to the
// error stream and leaves result as it was.
void applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second,
              std::int32_t number, std::int32_t width, std::int32_t height);

// The kernel of a code, or none.
OpeKernel findKernel(OpeCode code);
