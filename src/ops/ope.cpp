#include "ops/ope.h"

#include <array>
#include <cstdio>

namespace {

constexpr unsigned kTwoOperands = kFormImage | kFormNumber;

// The semantics of each loop are written beside it: ope_whole.cpp for the
// whole-pixel operators, channel_runs.cpp for the per-channel ones.
constexpr OpeDef kOpes[] = {
    {"not", kOpeNot, kFormNot, true, notRunPaths},
    {"cmp", kOpeCmp, kTwoOperands, true, cmpRunPaths},
    {"set", kOpeSet, kFormNumber, false, setRunPaths},
    {"and", kOpeAnd, kTwoOperands, true, andRunPaths},
    {"or", kOpeOr, kTwoOperands, true, orRunPaths},
    {"exor", kOpeExor, kTwoOperands, true, exorRunPaths},
    {"add", kOpeAdd, kTwoOperands, true, addRunPaths},
    {"sub", kOpeSub, kTwoOperands, true, subRunPaths},
    {"mul", kOpeMul, kTwoOperands, true, mulRunPaths},
    {"div", kOpeDiv, kTwoOperands, true, divRunPaths},
};

// The best loops of every code, by byte value. Every operator has a NUMBER
// loop, so a code without one has no operator.
struct ChosenRuns {
    std::array<OpeRuns, 256> runs{};
    ChosenRuns() {
        for (const OpeDef& d : kOpes) runs[d.code] = bestPath(d.paths());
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

const OpeRuns* chosenRuns(OpeCode code) {
    static const ChosenRuns chosen;
    return chosen.runs[code].number != nullptr ? &chosen.runs[code] : nullptr;
}

std::span<const OpeRunPath> opeRunPaths(OpeCode code) {
    const OpeDef* d = findOpe(code);
    return d != nullptr ? d->paths() : std::span<const OpeRunPath>();
}

void applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second,
              std::int32_t number, std::int32_t width, std::int32_t height) {
    const OpeRuns* runs = chosenRuns(code);
    if (runs == nullptr) {
        std::fwrite("Unknown operation.\n", 1, 19, stderr);
        return;
    }
    const std::size_t n = std::size_t(width) * std::size_t(height);
    applyRuns(*runs, pixelRun(result), pixelRun(first), second != nullptr ? pixelRun(second) : nullptr, number, n);
}
