// The operator table: one row per operator, naming its keyword, its
// character, the forms of command line it takes and its pixel loops.
//
// An operator is a pair of per-row loops (ope_runs.h): one combining a row
// of the first source with a row of the second (image form), one combining
// it with the NUMBER (NUMBER form, and the not form, which ignores it).
// The band driver and the whole-picture applyOpe call the same loops, so
// adding an operator is one row here and its loops beside the others.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap/pixel_image.h"
#include "ops/ope_runs.h"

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

// The shapes of command line an operator stands in.
enum : unsigned {
    kFormNot = 1,     // DIST = not SRC
    kFormImage = 2,   // DIST = SRC1 OPE SRC2
    kFormNumber = 4,  // DIST = SRC1 OPE :NUMBER
};

struct OpeDef {
    const char* keyword;  // lower case; matched in any ASCII case
    OpeCode code;         // the character the echo shows
    unsigned forms;       // kForm* bits
    bool readsSource;     // false where no source pixel decides the result (set)
    std::span<const OpeRunPath> (*paths)();  // every form of its loops, plain first
};

// Every operator, in no particular order.
std::span<const OpeDef> opeTable();

// The operator of a code, or none.
const OpeDef* findOpe(OpeCode code);

// The loops of a code in the best form this CPU has, chosen once; none for
// a code without an operator.
const OpeRuns* chosenRuns(OpeCode code);

// Every form of the loops of a code, plain first; empty without an operator.
std::span<const OpeRunPath> opeRunPaths(OpeCode code);

// One stretch of n pixels: out from a and b (image form, when b is given
// and the operator has one) or from a and the NUMBER. out may be a or b.
inline void applyRuns(const OpeRuns& runs, Pixel* out, const Pixel* a, const Pixel* b, std::int32_t number,
                      std::size_t n) {
    if (b != nullptr && runs.image != nullptr) {
        runs.image(out, a, b, n);
    } else {
        runs.number(out, a, number, n);
    }
}

// The whole-picture form, for tests and the fuzz target: fills result with
// the operator `code` applied to first and second (or the NUMBER). A code
// without an operator writes "Unknown operation.\n" to the error stream
// and leaves result as it was.
void applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second,
              std::int32_t number, std::int32_t width, std::int32_t height);
