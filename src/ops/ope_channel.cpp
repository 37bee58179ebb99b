#include "ops/ope_channel.h"

#include <cstddef>

#include "ops/ope_runs.h"

// Each kernel runs the best form of its operator's runs that this CPU has
// (chosen once, on the first call) over the pixel run: the rows lie one
// after another, so width * height words from row 0. The runs and their
// forms are in channel_runs.cpp. A NUMBER that decides every channel alone
// (add or sub from 255 up, div by 0 or by more than 255) needs no source
// pixel: the result is filled instead.

namespace {

constexpr Pixel kColour = 0x00FFFFFF;  // blue, green and red

// The NUMBER as add, sub, mul and div take it: its 32 bits as an unsigned value.
Pixel wholeValue(std::int32_t number) { return Pixel(number); }

struct ChosenRuns {
    OpeRuns and_ = bestPath(channelRunPaths(kOpeAnd));
    OpeRuns or_ = bestPath(channelRunPaths(kOpeOr));
    OpeRuns exor = bestPath(channelRunPaths(kOpeExor));
    OpeRuns add = bestPath(channelRunPaths(kOpeAdd));
    OpeRuns sub = bestPath(channelRunPaths(kOpeSub));
    OpeRuns mul = bestPath(channelRunPaths(kOpeMul));
    OpeRuns div = bestPath(channelRunPaths(kOpeDiv));
    OpeRuns set = bestPath(setRunPaths());
};

const ChosenRuns& chosen() {
    static const ChosenRuns runs;
    return runs;
}

void fill(PixelImage result, Pixel value, std::int32_t width, std::int32_t height) {
    chosen().set.number(pixelRun(result), nullptr, std::int32_t(value), std::size_t(width) * std::size_t(height));
}

}  // namespace

void opeAnd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    applyRuns(chosen().and_, result, first, second, number, width, height);
}

void opeOr(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
           std::int32_t width, std::int32_t height) {
    applyRuns(chosen().or_, result, first, second, number, width, height);
}

void opeExor(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
             std::int32_t width, std::int32_t height) {
    applyRuns(chosen().exor, result, first, second, number, width, height);
}

void opeAdd(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    if (second == nullptr && wholeValue(number) >= 255) {
        fill(result, kColour, width, height);  // every channel reaches 255
        return;
    }
    applyRuns(chosen().add, result, first, second, number, width, height);
}

void opeSub(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    if (second == nullptr && wholeValue(number) >= 255) {
        fill(result, 0, width, height);  // every channel falls to 0
        return;
    }
    applyRuns(chosen().sub, result, first, second, number, width, height);
}

// Any NUMBER from 255 up acts as 255: a channel of 0 stays 0, every other
// channel reaches 255.
void opeMul(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    applyRuns(chosen().mul, result, first, second, number, width, height);
}

void opeDiv(PixelImage result, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
            std::int32_t width, std::int32_t height) {
    if (second == nullptr && (wholeValue(number) == 0 || wholeValue(number) > 255)) {
        // A zero divisor gives 255; any other quotient by more than 255 is 0.
        fill(result, wholeValue(number) == 0 ? kColour : 0, width, height);
        return;
    }
    applyRuns(chosen().div, result, first, second, number, width, height);
}
