// The operators, each in one place: its keyword, its character, the forms
// of command line it takes, and its step, the value of one result pixel.
// The loops of every form (ope_forms.h and the processor's file) and the
// operator table (ope.cpp) are made from these traits; adding an operator
// is one struct here, its place in AllOpes, and vector steps only where a
// benchmark shows them faster than its plain loops.
//
// The traits of an operator:
//   kKeyword, kCode, kForms  as the table shows them
//   kReadsSource  false where no source pixel decides the result (set)
//   kKept         the bits a result pixel may have; the vector forms clear
//                 the others
//   step(a, b)    the result pixel from a and b (image form) or from a
//                 and operand(number) (NUMBER form and not form)
//   operand(n)    the word a NUMBER stands for in step
//   constantFor(n, value)  (where the operator has it) true when every
//                 result pixel of the NUMBER n is value, without step
//
// The steps are plain integer operations on whole 32-bit words, with no
// branch, so that the compiler can vectorize the loops around them; they
// are the portable definition of every operator.
#pragma once

#include <cstdint>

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

namespace opes {

constexpr Pixel kColour = 0x00FFFFFF;  // blue, green and red; the fourth byte 0
constexpr Pixel kAllBits = 0xFFFFFFFF;
constexpr Pixel kHigh = 0x00808080;  // bit 7 of each channel
constexpr Pixel kLow = 0x007F7F7F;   // bits 0-6 of each channel
constexpr Pixel kEachChannel = 0x00010101;

inline std::uint32_t lowByte(std::int32_t number) { return std::uint32_t(number) & 0xFF; }
inline std::uint64_t wholeValue(std::int32_t number) { return std::uint32_t(number); }

// A NUMBER of 255 or more saturates add, sub and mul exactly as 255 does,
// so their byte operand is the NUMBER clamped to 255.
inline std::uint32_t clampedByte(std::int32_t v) { return wholeValue(v) > 255 ? 255 : std::uint32_t(v); }

// ---- The per-channel operators: blue, green and red are each the formula
// of the operator on that channel alone, and the fourth byte is 0:
//   and, or, exor  a op b, or a op (N & 0xFF)
//   add            min(a + b, 255), min(a + N, 255)
//   sub            max(a - b, 0), max(a - N, 0)
//   mul            min(a * b, 255), min(a * N, 255)
//   div            a / b rounded down, 255 where b is 0; a / N likewise
// where N, in add, sub, mul and div, is the NUMBER's 32 bits taken as an
// unsigned value (0 to 4294967295), so no channel ever wraps around.
//
// and, or, exor, add and sub handle the three channels of a word at once
// (bit tricks that keep each byte's carry or borrow inside its byte); mul
// and div split the word into its three channels.

// 0xFF in each channel whose bit 7 is set in flags (flags has no other bits).
inline Pixel spreadHighBits(Pixel flags) { return (flags << 1) - (flags >> 7); }

inline Pixel channel(Pixel word, int shift) { return (word >> shift) & 0xFF; }

// The product of two channels (at most 255 * 255) fits 16 bits; computed at
// that width the vector loop packs twice as many channels per register.
inline Pixel mulChannel(Pixel a, Pixel b) {
    const auto product = std::uint16_t(std::uint16_t(a) * std::uint16_t(b));
    return product < 255 ? product : 255;
}

// Both operands are whole numbers below 256, so the float quotient is never
// closer than 1/255 below the next whole number while its rounding error is
// under 2^-16: truncating it gives the exact integer quotient.
// A divisor of 0 is replaced by 1 and the quotient then raised to 255,
// without a branch.
inline Pixel divChannel(Pixel a, Pixel b) {
    const Pixel zeroDivisor = Pixel(b == 0);
    const float divisor = float(std::int32_t(b | zeroDivisor));
    const Pixel quotient = Pixel(std::int32_t(float(std::int32_t(a)) / divisor));
    return quotient | (zeroDivisor * 255);
}

// What the per-channel operators share: both forms, a source read, the
// colour kept; the NUMBER's low byte in each channel as the operand.
struct ChannelOpe {
    static constexpr unsigned kForms = kFormImage | kFormNumber;
    static constexpr bool kReadsSource = true;
    static constexpr Pixel kKept = kColour;
    static Pixel operand(std::int32_t number) { return lowByte(number) * kEachChannel; }
};

// A NUMBER of add, sub and mul: clamped to 255, in each channel.
struct SaturatingOpe : ChannelOpe {
    static Pixel operand(std::int32_t number) { return clampedByte(number) * kEachChannel; }
};

struct AndOpe : ChannelOpe {
    static constexpr const char* kKeyword = "and";
    static constexpr OpeCode kCode = kOpeAnd;
    static Pixel step(Pixel a, Pixel b) { return a & b & kColour; }
};

struct OrOpe : ChannelOpe {
    static constexpr const char* kKeyword = "or";
    static constexpr OpeCode kCode = kOpeOr;
    static Pixel step(Pixel a, Pixel b) { return (a | b) & kColour; }
};

struct ExorOpe : ChannelOpe {
    static constexpr const char* kKeyword = "exor";
    static constexpr OpeCode kCode = kOpeExor;
    static Pixel step(Pixel a, Pixel b) { return (a ^ b) & kColour; }
};

struct AddOpe : SaturatingOpe {
    static constexpr const char* kKeyword = "add";
    static constexpr OpeCode kCode = kOpeAdd;
    // The smaller of a + b and 255 in each channel.
    static Pixel step(Pixel a, Pixel b) {
        const Pixel lowSum = (a & kLow) + (b & kLow);                // no channel carries into the next
        const Pixel oneHigh = (a ^ b) & kHigh;                       // bit 7 set in exactly one operand
        const Pixel carry = ((a & b) | (oneHigh & lowSum)) & kHigh;  // the channel's sum passed 255
        return (lowSum ^ oneHigh) | spreadHighBits(carry);
    }
};

struct SubOpe : SaturatingOpe {
    static constexpr const char* kKeyword = "sub";
    static constexpr OpeCode kCode = kOpeSub;
    // The larger of a - b and 0 in each channel.
    static Pixel step(Pixel a, Pixel b) {
        const Pixel lowDiff = ((a & kLow) | kHigh) - (b & kLow);  // bit 7 clear: the low bits borrowed
        const Pixel sameHigh = ~(a ^ b) & kHigh;
        const Pixel difference = lowDiff ^ sameHigh;  // a - b modulo 256 per channel
        const Pixel borrow = ((~a & b) | (sameHigh & ~lowDiff)) & kHigh;  // the channel's a < b
        return difference & ~spreadHighBits(borrow);
    }
};

struct MulOpe : SaturatingOpe {
    static constexpr const char* kKeyword = "mul";
    static constexpr OpeCode kCode = kOpeMul;
    static Pixel step(Pixel a, Pixel b) {
        return mulChannel(channel(a, 0), channel(b, 0)) | mulChannel(channel(a, 8), channel(b, 8)) << 8 |
               mulChannel(channel(a, 16), channel(b, 16)) << 16;
    }
};

struct DivOpe : ChannelOpe {
    static constexpr const char* kKeyword = "div";
    static constexpr OpeCode kCode = kOpeDiv;
    static Pixel step(Pixel a, Pixel b) {
        return divChannel(channel(a, 0), channel(b, 0)) | divChannel(channel(a, 8), channel(b, 8)) << 8 |
               divChannel(channel(a, 16), channel(b, 16)) << 16;
    }
    // Every quotient by a NUMBER above 255 is below 1, so it gives 0; the
    // others are bytes that step takes as they are.
    static bool constantFor(std::int32_t number, Pixel& value) {
        value = 0;
        return wholeValue(number) > 255;
    }
    static Pixel operand(std::int32_t number) { return std::uint32_t(number) * kEachChannel; }
};

// ---- The whole-pixel operators: each pixel is one 32-bit word, the fourth
// byte included.
//   cmp  0x00FFFFFF where a equals b (or the NUMBER's 32 bits) in all 32
//        bits, else 0
//   set  the NUMBER's 32-bit pattern, its top byte included; a is not read
//   not  the complement of blue, green and red; the fourth byte becomes 0

struct CmpOpe {
    static constexpr const char* kKeyword = "cmp";
    static constexpr OpeCode kCode = kOpeCmp;
    static constexpr unsigned kForms = kFormImage | kFormNumber;
    static constexpr bool kReadsSource = true;
    static constexpr Pixel kKept = kColour;
    static Pixel step(Pixel a, Pixel b) { return a == b ? kColour : 0; }
    static Pixel operand(std::int32_t number) { return Pixel(number); }
};

struct SetOpe {
    static constexpr const char* kKeyword = "set";
    static constexpr OpeCode kCode = kOpeSet;
    static constexpr unsigned kForms = kFormNumber;
    static constexpr bool kReadsSource = false;
    static constexpr Pixel kKept = kAllBits;
    static Pixel step(Pixel, Pixel value) { return value; }
    static Pixel operand(std::int32_t number) { return Pixel(number); }
};

struct NotOpe {
    static constexpr const char* kKeyword = "not";
    static constexpr OpeCode kCode = kOpeNot;
    static constexpr unsigned kForms = kFormNot;
    static constexpr bool kReadsSource = true;
    static constexpr Pixel kKept = kColour;
    static Pixel step(Pixel a, Pixel) { return ~a & kColour; }
    static Pixel operand(std::int32_t) { return 0; }
};

template <class... Ope>
struct OpeList {};

// Every operator, in the order of the operator table. The fuzz target
// picks one by its place there, so a new operator goes at the end.
using AllOpes = OpeList<NotOpe, CmpOpe, SetOpe, AndOpe, OrOpe, ExorOpe, AddOpe, SubOpe, MulOpe, DivOpe>;

}  // namespace opes
