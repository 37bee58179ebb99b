// One input of the load fuzzer: the whole load path of a file held in
// memory (header check, depth test, allocation and decoding), checked for
// what every caller relies on. Shared by the fuzz target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "whole_picture/whole_picture.h"
#include "fuzz_input.h"

namespace fuzz {

// The input is loaded from a block of exactly its size, whoever calls.
inline void loadOne(const std::uint8_t* data, std::size_t size) {
    if (size > 0x7FFFFFFF || !withinPixelCap(data, size)) return;
    const FileBuffer copy = exactCopy(data, size);
    if (!copy) return;
    std::int32_t width = -1;
    std::int32_t height = -1;
    const PixelImagePtr image = loadBmpBuffer(copy.get(), std::uint32_t(size), width, height);
    checkLoaded(copy.get(), image, width, height);
}

}  // namespace fuzz
