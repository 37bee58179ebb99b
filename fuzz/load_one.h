// One input of the load fuzzer: the whole load path of a file held in
// memory (header check, depth test, allocation and decoding), checked for
// what every caller relies on. Shared by the fuzz target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "whole_picture/whole_picture.h"
#include "fuzz_input.h"

namespace fuzz {

// What an input came to, for the replay test: whether it was loaded (not
// when refused or over the pixel cap), its size and the picture.
struct LoadOutcome {
    bool loaded = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelImagePtr image;
};

// The input is loaded from a block of exactly its size, whoever calls.
inline LoadOutcome loadOne(const std::uint8_t* data, std::size_t size) {
    LoadOutcome outcome;
    if (size > 0x7FFFFFFF || !withinPixelCap(data, size)) return outcome;
    const FileBuffer copy = exactCopy(data, size);
    if (!copy) return outcome;
    std::int32_t width = -1;
    std::int32_t height = -1;
    PixelImagePtr image = loadBmpBuffer(copy.get(), std::uint32_t(size), width, height);
    checkLoaded(copy.get(), image, width, height);
    if (!image) return outcome;
    outcome.loaded = true;
    outcome.width = width;
    outcome.height = height;
    outcome.image = std::move(image);
    return outcome;
}

}  // namespace fuzz
