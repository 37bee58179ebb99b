// Heap blocks of bytes: one allocation each, freed when their owner goes.
//
// Allocation failure is a value here (an empty block), never an exception:
// every caller checks it and reports "Couldn't allocate memory.".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeBlock {
    void operator()(void* block) const noexcept { std::free(block); }
};

// Owns one block of bytes.
using ByteBlock = std::unique_ptr<std::uint8_t[], FreeBlock>;

// A block of n bytes (at least one, so that an empty request is not taken
// for a failure), or none when memory is lacking. n is counted in 64 bits:
// where a size_t has 32, a count beyond it has no block either.
inline ByteBlock allocBytes(std::uint64_t n) {
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        if (n > SIZE_MAX) return ByteBlock();
    }
    return ByteBlock(static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : std::size_t(n))));
}
