// The pixel loops under the operators, in every form the build has.
//
// Each operator has a loop of the image form and one of the NUMBER form,
// each in a plain form and, where a benchmark showed a gain, in faster
// ones by CpuPath. A loop works on one contiguous stretch of pixels (a
// row, a band of rows, or a whole picture, whose rows lie one after
// another), reads each source pixel before it stores the result pixel at
// the same place, and so may write over one of its sources.
//
// Every form is made by one template from the operator's traits
// (ope_traits.h): ope_forms.h makes the plain forms, and the file of the
// build's processor (ope_forms_x86.cpp, or ope_forms_plain.cpp where there
// are no vector forms) makes the others and the tables of forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pixel.h"
#include "cpu/cpu_paths.h"

// One byte holding the ASCII character of an operator; 0 is no operator.
using OpeCode = unsigned char;

// out[i] from a[i] and b[i], for n pixels.
using ImageLoop = void (*)(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n);
// out[i] from a[i] and the NUMBER, for n pixels.
using NumberLoop = void (*)(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n);

// The loops a run takes: one form of each.
struct OpeLoops {
    ImageLoop image;    // none where the operator has no image form (set, not)
    NumberLoop number;  // also the not form
};

// Every form of one operator's loops, each table plain first.
struct OpeForms {
    std::span<const PathChoice<ImageLoop>> image;  // empty where the operator has no image form
    std::span<const PathChoice<NumberLoop>> number;
};

// The forms of the operator at `place` in the operator table (ope.h).
OpeForms opeFormsAt(std::size_t place);
