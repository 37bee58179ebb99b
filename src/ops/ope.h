// The operator table, the one list of operators: one row per operator,
// naming its keyword, its character and the forms of command line it
// takes. The command line, the run, the tests, the fuzz target and the
// benchmarks all take the operators from here.
//
// Each row and the operator's loops are made from its traits
// (ope_traits.h), where every operator is defined: a pair of loops over a
// stretch of pixels (ope_loops.h), one combining the first source with the
// second (image form), one combining it with the NUMBER (NUMBER form, and
// the not form, which ignores it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pixel.h"
#include "ops/ope_loops.h"
#include "ops/ope_traits.h"

struct OpeDef {
    const char* keyword;  // lower case; matched in any ASCII case
    OpeCode code;         // the character the echo shows
    unsigned forms;       // kForm* bits
    bool readsSource;     // false where no source pixel decides the result (set)
    std::uint8_t place;   // its place in opeTable(), which keys its loops: a copy finds them too
};

// Every operator. The fuzz target picks one by its place here, so a new
// operator goes at the end.
std::span<const OpeDef> opeTable();

// The operator of a code, or none.
const OpeDef* findOpe(OpeCode code);

// Every form of an operator's loops, plain first.
OpeForms opeForms(const OpeDef& ope);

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
