#include "ops/ope.h"

#include <array>

namespace {

constexpr unsigned kTwoOperands = kFormImage | kFormNumber;

// The semantics of each loop are written beside it: whole_pixel_loops.cpp
// for the whole-pixel operators, channel_loops.cpp for the per-channel ones.
constexpr OpeDef kOpes[] = {
    {"not", kOpeNot, kFormNot, true, notLoopPaths},
    {"cmp", kOpeCmp, kTwoOperands, true, cmpLoopPaths},
    {"set", kOpeSet, kFormNumber, false, setLoopPaths},
    {"and", kOpeAnd, kTwoOperands, true, andLoopPaths},
    {"or", kOpeOr, kTwoOperands, true, orLoopPaths},
    {"exor", kOpeExor, kTwoOperands, true, exorLoopPaths},
    {"add", kOpeAdd, kTwoOperands, true, addLoopPaths},
    {"sub", kOpeSub, kTwoOperands, true, subLoopPaths},
    {"mul", kOpeMul, kTwoOperands, true, mulLoopPaths},
    {"div", kOpeDiv, kTwoOperands, true, divLoopPaths},
};

// The best loops of every operator, by its place in the table.
struct ChosenLoops {
    std::array<OpeLoops, std::size(kOpes)> loops{};
    ChosenLoops() {
        for (std::size_t i = 0; i < std::size(kOpes); ++i) loops[i] = bestPath(kOpes[i].paths());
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

const OpeLoops& bestLoops(const OpeDef& ope) {
    static const ChosenLoops chosen;
    return chosen.loops[std::size_t(&ope - kOpes)];
}
