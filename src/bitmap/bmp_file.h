// Reading BMP files into pixel images and writing pixel images as 32-bit BMPs.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap/bmp_layout.h"
#include "bitmap/pixel_image.h"

// A whole file in memory: one heap block of exactly the file's size.
using FileBuffer = std::unique_ptr<std::uint8_t[], FreeBlock>;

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

// Result codes of checkBmpHeader.
enum : int {
    kHeaderOk = 0,
    kHeaderNoData = 1,         // no buffer, or 54 bytes or fewer
    kHeaderBadMagic = 2,       // not "BM", or a reserved word not 0
    kHeaderBadPlanes = 3,      // biPlanes not 1, or compressed
    kHeaderBadSizeImage = 4,   // biSizeImage fits neither the file nor the picture
    kHeaderBadOffset32 = 5,    // 32 bits and bfOffBits not 54
    kHeaderBadOffset24 = 6,    // 24 bits and bfOffBits not 54
    kHeaderBadLut8 = 7,        // 8 bits and the colour table not in whole entries
    kHeaderBadLut1 = 8,        // 1 bit and bfOffBits not 62
    kHeaderTruncated = 9,      // the pixel rows reach past the end of the file
    kHeaderBadInfoSize = 10,   // 8 bits and an info header other than 40 bytes
};

// Reads the whole file at path into one block of exactly its size.
// buffer and size are set to none and 0 on entry and filled only on 0.
// Writes its own message on every failure.
int readWholeFile(const char* path, FileBuffer& buffer, std::int32_t& size);

// Checks the 54-byte header of a whole file of `size` bytes. Gives 0 or one
// of the kHeader codes; writes the messages of codes 7 to 10 only.
int checkBmpHeader(const std::uint8_t* buffer, std::uint32_t size);

// Decodes the pixel array of an accepted file held whole in memory into the
// zero-filled image of biWidth x |biHeight| pixels, through the same row
// decoders as a run. Gives 0, or 1 (nothing written) for a depth without a
// decoder. Writes no message.
int decodePixels(const std::uint8_t* buffer, PixelImage image);

// The load path of a file already in memory: header check, depth test,
// allocation and decoding. Gives the image and sets width and height, or
// gives none with width and height 0 (after writing its message, if any).
PixelImagePtr loadBmpBuffer(const std::uint8_t* buffer, std::uint32_t size, std::int32_t& width,
                            std::int32_t& height);

// Reads and loads the BMP file at path, as loadBmpBuffer.
PixelImagePtr loadBmp(const char* path, std::int32_t& width, std::int32_t& height);

// Fills the 54-byte header of a 32-bit BMP of width x |height| pixels;
// height goes into biHeight unchanged.
void fillBmp32Header(std::uint8_t header[54], std::int32_t width, std::int32_t height);

// Whether a 32-bit BMP of width x |height| pixels stays within the 4 GiB
// that its 32-bit size fields can describe.
bool bmp32FitsHeader(std::int32_t width, std::int32_t height);

// Writes width x |height| pixels (row 0 first) as a 32-bit BMP file at path,
// through the same destination handling as a run. Gives 0, or -1 after
// writing its message; on failure an existing file at path is left as it was.
int writeBmp32(const char* path, const Pixel* pixels, std::int32_t width, std::int32_t height);
