/*
 * Expands the operator list into a compile-time table, whose row positions also index each
 * operator's loops in opeFormsAt.
 */
#include "ops/ope.h"

#include <array>

namespace {

template <class... Ope>
constexpr std::array<OpeDef, sizeof...(Ope)> rowsOf(opes::OpeList<Ope...>) {
    return {OpeDef{Ope::kKeyword, Ope::kCode, Ope::kForms, Ope::kReadsSource}...};
}

constexpr auto kOpes = rowsOf(opes::AllOpes{});

// The argument must be a row of kOpes itself; a copy's address would give a meaningless index.
std::size_t placeOf(const OpeDef& ope) { return std::size_t(&ope - kOpes.data()); }

// The best loops of every operator, by its place in the table.
struct ChosenLoops {
    std::array<OpeLoops, kOpes.size()> loops{};
    ChosenLoops() {
        for (std::size_t i = 0; i < kOpes.size(); ++i) loops[i] = bestPath(opeFormsAt(i));
    }
};

}  // namespace

std::span<const OpeDef> opeTable() { return kOpes; }

const OpeDef* findOpe(OpeCode code) {
    for (const OpeDef& d : kOpes) {
        if (d.code == code) return &d;
    }
    return nullptr;
}

std::span<const OpeLoopPath> opePaths(const OpeDef& ope) { return opeFormsAt(placeOf(ope)); }

const OpeLoops& bestLoops(const OpeDef& ope) {
    // Built on the first call, under the language's thread-safe static initialization; later calls
    // only index it.
    static const ChosenLoops chosen;
    return chosen.loops[placeOf(ope)];
}
