// The decoders of the pixel array, one per depth, and the table that picks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/cpu_paths.h"

#include "bitmap/pixel_image.h"

// Where a decoder finds its input. Built once by decodePixels from a header
// that checkBmpHeader accepted, so every byte named here lies in the file.
struct DecodeSetup {
    const std::uint8_t* lut;      // colour table, offset 54
    std::uint32_t lutSize;        // entries: (bfOffBits - 54) / 4, unsigned
    const std::uint8_t* row0;     // the file row that becomes image row 0
    std::ptrdiff_t rowStep;       // +stride for bottom-up files, -stride for top-down
    std::int32_t width;           // pixels per row, >= 1
    std::int32_t height;          // rows, >= 1

    // The file row of image row y, 0 <= y < height.
    const std::uint8_t* fileRow(std::int32_t y) const { return row0 + std::ptrdiff_t(y) * rowStep; }
};

// A decoder writes width * height pixels into the run, image row 0 first,
// and reads only the bytes of each row that carry pixels.
using PixelDecoder = int (*)(const DecodeSetup& setup, Pixel* run);

int decodePixels32(const DecodeSetup& setup, Pixel* run);
int decodePixels24(const DecodeSetup& setup, Pixel* run);
int decodePixels8(const DecodeSetup& setup, Pixel* run);
int decodePixels1(const DecodeSetup& setup, Pixel* run);

// The set-up of an accepted file (checkBmpHeader gave 0, biWidth >= 1 and
// biHeight neither 0 nor -2^31), as decodePixels hands it to the decoder.
// Lets a decoder be called, and measured, on its own.
DecodeSetup decodeSetupOf(const std::uint8_t* buffer);

// One row of 24-bit file pixels (3 x width bytes, nothing read beyond
// them) into width pixels. decodePixels24 runs the best form this CPU has;
// the list of all forms, plain first, is there for the tests.
using Row24Decoder = void (*)(const std::uint8_t* file, Pixel* out, std::size_t width);
std::span<const PathChoice<Row24Decoder>> row24Paths();

// The decoder for a depth, or none when the depth has no decoder.
PixelDecoder findDecoder(std::uint16_t bitCount);
