// A picture in memory: width x height 32-bit pixels, for the tests, the
// fuzz targets and the benchmarks (a run never holds a whole picture).
//
// Block layout: ONE zero-filled heap block holds first the row table
// (height pointers) and then the pixels (width * height of them, row
// after row, no gap). Entry i of the row table points at pixel i * width
// of them, so image[y][x] is the pixel at column x of row y and
// image[0] is the first pixel of all. Row 0 is the bottom row, the
// order of a bottom-up BMP, so the pixels can be written out in one piece.
// Width and height are not stored in the block; they travel beside it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/block.h"
#include "core/pixel.h"

// A PixelImage is addressed through its row table.
using PixelImage = Pixel**;
using ConstPixelImage = const Pixel* const*;

// Owns one image block; releasing it frees the block.
using PixelImagePtr = std::unique_ptr<Pixel*, FreeBlock>;

// Gives a zero-filled image of width x height pixels, or none when either
// side is 0 or less, the block size cannot be represented, or memory is
// lacking.
PixelImagePtr allocPixelImage(std::int32_t width, std::int32_t height);

// The pixels of an image: width * height of them, row 0 first.
inline Pixel* imagePixels(PixelImage image) { return image[0]; }
inline const Pixel* imagePixels(ConstPixelImage image) { return image[0]; }
