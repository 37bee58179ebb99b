// The header of the 32-bit BMP this program writes.
#pragma once

#include <cstdint>

// Fills the 54-byte header of a 32-bit BMP of width x |height| pixels;
// height goes into biHeight unchanged.
void fillBmp32Header(std::uint8_t header[54], std::int32_t width, std::int32_t height);

// Whether a 32-bit BMP of width x |height| pixels stays within the 4 GiB
// that its 32-bit size fields can describe.
bool bmp32FitsHeader(std::int32_t width, std::int32_t height);
