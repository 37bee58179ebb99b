// The operators' forms where the processor has no vector forms: the plain
// ones alone, which the compiler vectorizes as the processor allows.
#include "ops/ope_forms.h"

namespace {

template <class Ope>
struct PlainForms {
    static constexpr std::array<OpeLoopPath, 1> kPaths{opes::plainPath<Ope>()};
};

constexpr auto kForms = opes::formsOfAll<PlainForms>(opes::AllOpes{});

}  // namespace

std::span<const OpeLoopPath> opeFormsAt(std::size_t place) { return kForms[place]; }
