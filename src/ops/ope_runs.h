// The pixel loops under the kernels, in every form the build has.
//
// A kernel works on the pixel runs of its images: the rows of a PixelImage
// lie one after another, so width * height pixels from row 0 on are one
// contiguous stretch. Each operator has a run of the image form and one of
// the NUMBER form, each in a plain form and in faster ones by CpuPath; the
// kernel picks the best form once and calls it once per image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/cpu_paths.h"
#include "ops/ope.h"

// out[i] from a[i] and b[i], for n pixels.
using ImageRun = void (*)(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n);
// out[i] from a[i] and the NUMBER, for n pixels.
using NumberRun = void (*)(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n);

struct OpeRuns {
    ImageRun image;    // none where the operator has no image form (set, not)
    NumberRun number;  // also the not form
};

using OpeRunPath = PathChoice<OpeRuns>;

// Every form of the runs of `code`, plain first; empty for a code whose
// kernel has none.
std::span<const OpeRunPath> opeRunPaths(OpeCode code);

// Runs the chosen form over whole images: the image form when second is
// given, else the NUMBER form.
inline void applyRuns(const OpeRuns& runs, PixelImage result, ConstPixelImage first, ConstPixelImage second,
                      std::int32_t number, std::int32_t width, std::int32_t height) {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    if (second != nullptr && runs.image != nullptr) {
        runs.image(pixelRun(result), pixelRun(first), pixelRun(second), n);
    } else {
        runs.number(pixelRun(result), pixelRun(first), number, n);
    }
}

// The forms of each operator's runs, by file.
std::span<const OpeRunPath> cmpRunPaths();
std::span<const OpeRunPath> setRunPaths();
std::span<const OpeRunPath> notRunPaths();
// and, or, exor, add, sub, mul and div; empty for any other code.
std::span<const OpeRunPath> channelRunPaths(OpeCode code);
