// The reference model of the ten operators: the result pixel for one
// pixel of the first source and one of the second (or none, the NUMBER
// and the not form), written straight from what each operator means, with
// no word tricks and no vectors. The tests and the calculation fuzz target
// check the loops of src/ops against it; it is defined over every input.
//
//   and, or, exor  per channel: a op b, or a op (N & 0xFF)
//   add            per channel: min(a + b, 255), min(a + N, 255)
//   sub            per channel: max(a - b, 0), max(a - N, 0)
//   mul            per channel: min(a * b, 255), min(a * N, 255)
//   div            per channel: a / b rounded down, 255 where b is 0; a / N likewise
//   cmp            0x00FFFFFF where a equals b (or N) in all 32 bits, else 0
//   set            N's 32-bit pattern
//   not            ~a & 0x00FFFFFF
//   any other code 0 (the zero-filled result stays as it is)
// where N in add, sub, mul and div is the NUMBER's 32 bits taken as an
// unsigned value (0 to 4294967295), and the per-channel operators give a
// fourth byte of 0 and ignore the sources' fourth bytes. set and not
// ignore a second pixel; set ignores the first too.
#pragma once

#include <cstdint>

#include "core/pixel.h"
#include "ops/ope.h"

namespace model {

// What the model knows of a code: an operator of each family, or none. A
// test fails for any operator of the table the model does not know, so a
// new operator is never left untested.
enum class Family { kNone, kPerChannel, kWholePixel };

inline Family familyOf(OpeCode code) {
    switch (code) {
        case kOpeAnd:
        case kOpeOr:
        case kOpeExor:
        case kOpeAdd:
        case kOpeSub:
        case kOpeMul:
        case kOpeDiv: return Family::kPerChannel;
        case kOpeCmp:
        case kOpeSet:
        case kOpeNot: return Family::kWholePixel;
        default: return Family::kNone;
    }
}

// One channel of a per-channel operator; `other` is the second source's
// channel, or the NUMBER's unsigned value (already cut to its low byte for
// and, or and exor).
inline std::uint64_t channelOf(OpeCode code, std::uint64_t a, std::uint64_t other) {
    switch (code) {
        case kOpeAnd: return a & other;
        case kOpeOr: return a | other;
        case kOpeExor: return a ^ other;
        case kOpeAdd: return a + other > 255 ? 255 : a + other;
        case kOpeSub: return a > other ? a - other : 0;
        case kOpeMul: return a * other > 255 ? 255 : a * other;
        case kOpeDiv: return other == 0 ? 255 : a / other;
        default: return 0;
    }
}

// The result pixel of `code` for the first pixel a and the second b (none:
// the NUMBER form or the not form).
inline Pixel opePixel(OpeCode code, Pixel a, const Pixel* b, std::int32_t number) {
    const std::uint32_t n = std::uint32_t(number);
    if (familyOf(code) == Family::kPerChannel) {
        const bool bitwise = code == kOpeAnd || code == kOpeOr || code == kOpeExor;
        Pixel out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint64_t ca = (a >> shift) & 0xFF;
            const std::uint64_t other = b != nullptr ? (*b >> shift) & 0xFF : bitwise ? (n & 0xFF) : n;
            out |= Pixel(channelOf(code, ca, other)) << shift;
        }
        return out;
    }
    switch (code) {
        case kOpeCmp: return a == (b != nullptr ? *b : n) ? 0x00FFFFFFu : 0u;
        case kOpeSet: return n;
        case kOpeNot: return ~a & 0x00FFFFFFu;
        default: return 0;
    }
}

}  // namespace model
