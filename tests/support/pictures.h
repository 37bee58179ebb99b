// Sources of every depth filled with pseudo-random bytes, and their result
// made whole: each source read in one rectangle (support/read_picture.h),
// the operator's loops run once over all of its pixels. What the band
// driver and the streaming run must match byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pixel.h"
#include "ops/ope_loops.h"
#include "support/bmp_bytes.h"

struct PictureShape {
    std::uint16_t bits = 24;         // 32, 24, 8 or 1
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool topDown = false;            // a negative biHeight, the top row first in the file
    std::uint32_t lutEntries = 0;    // at 8 bits; 1 bit always has 2
    bool cutPadding = false;         // the file ends at the last pixel byte of its last row
    std::uint32_t seed = 1;
};

// A whole file of that shape: table and pixel bytes (padding and the
// unused bits of a 1-bit row included) from a generator seeded by seed.
// At 8 bits every index 0 to 255 occurs, also those beyond the table.
Bytes randomPicture(const PictureShape& shape);

// The pixels (bottom row first) of first OPE second, or of first OPE the
// NUMBER when second is none, computed on whole pictures in the loops
// the program chooses (bestLoops, applyLoops); a code without an operator
// gives a zero-filled picture. Empty when a source is refused or the two
// differ in size.
std::vector<Pixel> wholeResultPixels(OpeCode code, const Bytes& first, const Bytes* second, std::int32_t number);

// The same as the 32-bit file the program writes.
Bytes wholeResultFile(OpeCode code, const Bytes& first, const Bytes* second, std::int32_t number);
