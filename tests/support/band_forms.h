// The four forms a band job takes (an image, a NUMBER, not, set), as the
// band tests run each of them: a case names its operator and its NUMBER,
// and jobOf makes the job runCalc would make of it.
#pragma once

#include <cstdint>

#include "bitmap/bmp_source.h"
#include "engine/band_driver.h"
#include "ops/ope.h"

struct BandForm {
    const char* what;
    OpeCode code;
    bool image;  // the second source is used; else the NUMBER
    std::int32_t number;
};

inline BandJob jobOf(const BandForm& form, const SourceFile& first, const SourceFile* second) {
    return makeBandJob(*findOpe(form.code), first, form.image ? second : nullptr, form.number);
}
