#include "ops/ope.h"

#include <array>

namespace {

// One row per operator of the list, each knowing its place.
template <class... Ope>
constexpr std::array<OpeDef, sizeof...(Ope)> rowsOf(opes::OpeList<Ope...>) {
    static_assert(sizeof...(Ope) <= 256, "a place is one byte");
    std::uint8_t place = 0;
    return {OpeDef{Ope::kKeyword, Ope::kCode, Ope::kForms, Ope::kReadsSource, place++}...};
}

constexpr auto kOpes = rowsOf(opes::AllOpes{});

// The last loop of forms this CPU runs; none where there are no forms.
template <class Loop>
Loop bestOf(std::span<const PathChoice<Loop>> forms) {
    return forms.empty() ? nullptr : bestPath(forms);
}

}  // namespace

std::span<const OpeDef> opeTable() { return kOpes; }

const OpeDef* findOpe(OpeCode code) {
    for (const OpeDef& d : kOpes) {
        if (d.code == code) return &d;
    }
    return nullptr;
}

OpeForms opeForms(const OpeDef& ope) { return opeFormsAt(ope.place); }

const OpeLoops& bestLoops(const OpeDef& ope) {
    static const std::array<OpeLoops, kOpes.size()> chosen = [] {
        std::array<OpeLoops, kOpes.size()> loops{};
        for (std::size_t place = 0; place < kOpes.size(); ++place) {
            const OpeForms forms = opeFormsAt(place);
            loops[place] = {bestOf(forms.image), bestOf(forms.number)};
        }
        return loops;
    }();
    return chosen[ope.place];
}
