// The operator table, the one list of operators: one row per operator,
// naming its keyword, its character, the forms of command line it takes and
// its pixel loops. The command line, the run, the tests, the fuzz target
// and the benchmarks all take the operators from here.
//
// An operator is a pair of loops over a stretch of pixels (ope_loops.h):
// one combining the first source with the second (image form), one
// combining it with the NUMBER (NUMBER form, and the not form, which
// ignores it). Adding an operator is one row here and its loops beside the
// others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pixel.h"
#include "ops/ope_loops.h"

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
    std::span<const OpeLoopPath> (*paths)();  // every form of its loops, plain first
};

// Every operator. The fuzz target picks one by its place here, so a new
// operator goes at the end.
std::span<const OpeDef> opeTable();

// The operator of a code, or none.
const OpeDef* findOpe(OpeCode code);

// The loops of an operator in the best form this CPU has, chosen once.
const OpeLoops& bestLoops(const OpeDef& ope);

// One stretch of n pixels: out from a and b (image form, when b is given
// and the operator has one) or from a and the NUMBER. out may be a or b.
inline void applyLoops(const OpeLoops& loops, Pixel* out, const Pixel* a, const Pixel* b, std::int32_t number,
                       std::size_t n) {
    if (b != nullptr && loops.image != nullptr) {
        loops.image(out, a, b, n);
    } else {
        loops.number(out, a, number, n);
    }
}
