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

#include "bitmap/pixel_image.h"
#include "engine/cpu_paths.h"

// One byte holding the ASCII character of an operator; 0 is no operator.
using OpeCode = unsigned char;

// out[i] from a[i] and b[i], for n pixels.
using ImageRun = void (*)(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n);
// out[i] from a[i] and the NUMBER, for n pixels.
using NumberRun = void (*)(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n);

struct OpeRuns {
    ImageRun image;    // none where the operator has no image form (set, not)
    NumberRun number;  // also the not form
};

using OpeRunPath = PathChoice<OpeRuns>;

// The forms of each operator's loops, by file.
std::span<const OpeRunPath> cmpRunPaths();
std::span<const OpeRunPath> setRunPaths();
std::span<const OpeRunPath> notRunPaths();
std::span<const OpeRunPath> andRunPaths();
std::span<const OpeRunPath> orRunPaths();
std::span<const OpeRunPath> exorRunPaths();
std::span<const OpeRunPath> addRunPaths();
std::span<const OpeRunPath> subRunPaths();
std::span<const OpeRunPath> mulRunPaths();
std::span<const OpeRunPath> divRunPaths();
