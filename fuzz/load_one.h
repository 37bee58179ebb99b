// One input of the load fuzzer: a file held in memory, read as a run reads
// a source in memory (sourceFromMemory: the size, the header test and the
// colour table; then readRect over the whole picture), checked for what
// every reader relies on: the layout of an accepted header, every pixel
// written. Shared by the fuzz target and the replay test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bitmap/bmp_source.h"
#include "fuzz_input.h"

namespace fuzz {

// What an input came to, for the replay test: the status of its check,
// whether it was read (not when refused or over the pixel cap), its size
// and the picture, bottom row first.
struct LoadOutcome {
    Status status;
    bool loaded = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Pixel> pixels;
};

// The input is read from a block of exactly its size, whoever calls.
inline LoadOutcome loadOne(const std::uint8_t* data, std::size_t size) {
    LoadOutcome outcome;
    if (size > 0x7FFFFFFF) return outcome;
    const ByteBlock copy = exactCopy(data, size);
    if (!copy) return outcome;
    SourceFile source;
    outcome.status = sourceFromMemory(copy.get(), std::uint32_t(size), "input", source);
    if (!outcome.status.ok()) return outcome;
    const BmpLayout& layout = source.layout;
    checkLayout(copy.get(), size, layout);
    if (!withinPixelCap(layout)) return outcome;

    // The whole picture read twice, into pixels that start as 0 and into
    // pixels that start as all ones: equal only if every pixel is written.
    // (Rectangles smaller than the picture are the calculation target's
    // bands.)
    const PixelRect all{0, layout.height, 0, layout.width};
    const std::size_t count = std::size_t(layout.width) * std::size_t(layout.height);
    std::vector<Pixel> whole(count, 0);
    if (!readRect(source, all, nullptr, whole.data()).ok()) std::abort();
    std::vector<Pixel> again(count, 0xFFFFFFFFu);
    if (!readRect(source, all, nullptr, again.data()).ok()) std::abort();
    if (!std::equal(whole.begin(), whole.end(), again.begin())) std::abort();

    outcome.loaded = true;
    outcome.width = layout.width;
    outcome.height = layout.height;
    outcome.pixels = std::move(whole);
    return outcome;
}

}  // namespace fuzz
