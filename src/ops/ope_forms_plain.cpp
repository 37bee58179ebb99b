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
struct PlainForms {
    static constexpr auto kImage = imageForms<Ope>();
    static constexpr std::array kNumber{kPlainNumber<Ope>};
};

constexpr auto kForms = formsOfAll<PlainForms>(AllOpes{});

}  // namespace
}  // namespace opes

OpeForms opeFormsAt(std::size_t place) { return opes::kForms[place]; }
