// The pixel loops under the operators, in every form the build has.
//
// Each operator has a loop of the image form and one of the NUMBER form,
// each in a plain form and in faster ones by CpuPath. A loop works on one
// contiguous stretch of pixels (a row, a band of rows, or a whole picture,
// whose rows lie one after another), reads each source pixel before it
// stores the result pixel at the same place, and so may write over one of
// its sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pixel.h"
#include "platform/cpu_paths.h"

// One byte holding the ASCII character of an operator; 0 is no operator.
using OpeCode = unsigned char;

// out[i] from a[i] and b[i], for n pixels.
using ImageLoop = void (*)(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n);
// out[i] from a[i] and the NUMBER, for n pixels.
using NumberLoop = void (*)(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n);

struct OpeLoops {
    ImageLoop image;    // none where the operator has no image form (set, not)
    NumberLoop number;  // also the not form
};

using OpeLoopPath = PathChoice<OpeLoops>;

// The forms of each operator's loops, by file.
std::span<const OpeLoopPath> cmpLoopPaths();
std::span<const OpeLoopPath> setLoopPaths();
std::span<const OpeLoopPath> notLoopPaths();
std::span<const OpeLoopPath> andLoopPaths();
std::span<const OpeLoopPath> orLoopPaths();
std::span<const OpeLoopPath> exorLoopPaths();
std::span<const OpeLoopPath> addLoopPaths();
std::span<const OpeLoopPath> subLoopPaths();
std::span<const OpeLoopPath> mulLoopPaths();
std::span<const OpeLoopPath> divLoopPaths();
