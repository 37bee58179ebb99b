// The template that makes an operator's loops from its traits
// (ope_traits.h): the plain forms here, which the processor's file
// (ope_forms_x86.cpp or ope_forms_plain.cpp) puts first in each
// operator's tables of forms, before its vector forms. Only those files
// include this one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ops/ope_loops.h"
#include "ops/ope_traits.h"

namespace opes {

template <class Ope>
constexpr bool kHasImageForm = (Ope::kForms & kFormImage) != 0;

template <class Ope>
concept HasConstantResults = requires(std::int32_t number, Pixel& value) { Ope::constantFor(number, value); };

// The plain forms.
template <class Ope>
void plainImage(Pixel* out, const Pixel* a, const Pixel* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Ope::step(a[i], b[i]);
}

template <class Ope>
void plainNumber(Pixel* out, const Pixel* a, std::int32_t number, std::size_t n) {
    if constexpr (HasConstantResults<Ope>) {
        Pixel value = 0;
        if (Ope::constantFor(number, value)) {
            for (std::size_t i = 0; i < n; ++i) out[i] = value;
            return;
        }
    }
    const Pixel operand = Ope::operand(number);
    if constexpr (Ope::kReadsSource) {
        for (std::size_t i = 0; i < n; ++i) out[i] = Ope::step(a[i], operand);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = Ope::step(0, operand);
    }
}

template <class Ope>
constexpr PathChoice<ImageLoop> kPlainImage{CpuPath::kPlain, plainImage<Ope>};
template <class Ope>
constexpr PathChoice<NumberLoop> kPlainNumber{CpuPath::kPlain, plainNumber<Ope>};

// The table of an operator's image forms where it has none.
constexpr std::array<PathChoice<ImageLoop>, 0> kNoImageForms{};

// The forms of every operator, by its place in AllOpes: Forms<Ope>::kImage
// and Forms<Ope>::kNumber are the tables of one operator's forms, plain
// first.
template <template <class> class Forms, class... Ope>
constexpr std::array<OpeForms, sizeof...(Ope)> formsOfAll(OpeList<Ope...>) {
    return {OpeForms{Forms<Ope>::kImage, Forms<Ope>::kNumber}...};
}

}  // namespace opes
