// The header of the 32-bit BMP this program writes.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of the header: the 14-byte file header and the 40-byte
// information header.
constexpr std::size_t kBmp32HeaderBytes = 54;

// Fills the 54-byte header of a 32-bit BMP of width x |height| pixels;
// height goes into biHeight unchanged.
void fillBmp32Header(std::uint8_t header[kBmp32HeaderBytes], std::int32_t width, std::int32_t height);

// Whether a 32-bit BMP of width x |height| pixels stays within the 4 GiB
// that its 32-bit size fields can describe.
bool bmp32FitsHeader(std::int32_t width, std::int32_t height);

// The bytes of the whole file of a 32-bit BMP of width x |height| pixels:
// the header and 4 bytes a pixel, counted in 64 bits.
std::uint64_t bmp32FileBytes(std::int32_t width, std::int32_t height);
