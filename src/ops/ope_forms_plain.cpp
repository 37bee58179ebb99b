// The operators' forms where the processor has no vector forms: the plain
// ones alone, which the compiler vectorizes as the processor allows.
#include "ops/ope_forms.h"

namespace opes {
namespace {

template <class Ope>
constexpr auto imageForms() {
    if constexpr (kHasImageForm<Ope>) {
        return std::array{kPlainImage<Ope>};
    } else {
        return kNoImageForms;
    }
}

template <class Ope>
constexpr auto kImageForms = imageForms<Ope>();
template <class Ope>
constexpr std::array kNumberForms{kPlainNumber<Ope>};

template <class... Ope>
constexpr std::array<OpeForms, sizeof...(Ope)> formsOf(OpeList<Ope...>) {
    return {OpeForms{kImageForms<Ope>, kNumberForms<Ope>}...};
}

constexpr auto kForms = formsOf(AllOpes{});

}  // namespace
}  // namespace opes

OpeForms opeFormsAt(std::size_t place) { return opes::kForms[place]; }
