#include "ops/ope.h"

#include <array>
#include <cstdio>

#include "ops/ope_channel.h"
#include "ops/ope_whole.h"

namespace {

// One entry per byte value; a code with no kernel stays empty.
constexpr std::array<OpeKernel, 256> makeKernelTable() {
    std::array<OpeKernel, 256> table{};
    table[kOpeCmp] = opeCmp;
    table[kOpeSet] = opeSet;
    table[kOpeNot] = opeNot;
    table[kOpeAnd] = opeAnd;
    table[kOpeOr] = opeOr;
    table[kOpeExor] = opeExor;
    table[kOpeAdd] = opeAdd;
    table[kOpeSub] = opeSub;
    table[kOpeMul] = opeMul;
    table[kOpeDiv] = opeDiv;
    return table;
}

constexpr std::array<OpeKernel, 256> kKernels = makeKernelTable();

}  // namespace

OpeKernel findKernel(OpeCode code) { return kKernels[code]; }

void applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second,
              std::int32_t number, std::int32_t width, std::int32_t height) {
    const OpeKernel kernel = findKernel(code);
    if (kernel == nullptr) {
        std::fwrite("Unknown operation.\n", 1, 19, stderr);
        return;
    }
    kernel(result, first, second, number, width, height);
}
