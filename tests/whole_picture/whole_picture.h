// The whole-picture forms of reading, computing and writing, for the
// tests, the fuzz targets and the benchmarks: a picture held whole in
// memory, through the same checks, decoders, loops and destination as a
// run. Each prints the message of its failure as the program would.
#pragma once

#include <cstdint>
#include <string>

#include "core/block.h"
#include "core/status.h"
#include "ops/ope.h"
#include "whole_picture/pixel_image.h"

// A whole file in memory: one heap block of exactly the file's size.
using FileBuffer = ByteBlock;

// The text the program prints for a status ("" for none).
std::string messageOf(const Status& status);

// Result codes of readWholeFile.
enum : int {
    kReadOk = 0,
    kReadOpenError = 11,
    kReadStatError = 12,
    kReadTooSmall = 13,
    kReadNoMemory = 14,
    kReadShort = 15,
    kReadTooLarge = 16,
};

// Reads the whole file at path into one block of exactly its size.
// buffer and size are set to none and 0 on entry and filled only on 0.
// Prints its message on every failure.
int readWholeFile(const char* path, FileBuffer& buffer, std::int32_t& size);

// Decodes the pixel array of an accepted file held whole in memory into the
// zero-filled image of biWidth x |biHeight| pixels. Gives 0, or 1 (nothing
// written) for a depth without a decoder.
int decodePixels(const std::uint8_t* buffer, PixelImage image);

// The load of a file already in memory: header check, depth test,
// allocation and decoding. Gives the image and sets width and height, or
// gives none with width and height 0 (after printing its message, if any).
PixelImagePtr loadBmpBuffer(const std::uint8_t* buffer, std::uint32_t size, std::int32_t& width,
                            std::int32_t& height);

// Reads and loads the BMP file at path, as loadBmpBuffer.
PixelImagePtr loadBmp(const char* path, std::int32_t& width, std::int32_t& height);

// Writes width x |height| pixels (row 0 first) as a 32-bit BMP file at path,
// through the same destination handling as a run. Gives 0, or -1 after
// printing its message; on failure an existing file at path is left as it was.
int writeBmp32(const char* path, const Pixel* pixels, std::int32_t width, std::int32_t height);

// Fills result with the operator `code` applied to first and second (or
// the NUMBER), in the loops the program chooses. Gives false, touching
// nothing, for a code without an operator.
bool applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
              std::int32_t width, std::int32_t height);
