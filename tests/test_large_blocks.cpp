// Large blocks stay exactly what they were: one zero-filled image block
// with its row table, one file buffer holding the whole file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "whole_picture/whole_picture.h"
#include "whole_picture/pixel_image.h"
#include "support/run_program.h"

TEST(LargeBlocks, LargeImageIsZeroFilledWithItsRowTable) {
    const std::int32_t width = 3001, height = 1003;  // about 12 MiB, not a multiple of anything
    PixelImagePtr image = allocPixelImage(width, height);
    ASSERT_TRUE(image);
    const Pixel* run = imagePixels(image.get());
    for (std::int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(image.get()[y], run + std::size_t(y) * std::size_t(width)) << "row " << y;
    }
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) nonZero += run[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

TEST(LargeBlocks, LargeFileIsReadWhole) {
    TempDir dir;
    std::string bytes(9 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + (i >> 12));
    const std::string path = dir.file("big.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    FileBuffer buffer;
    std::int32_t size = 0;
    ASSERT_EQ(readWholeFile(path.c_str(), buffer, size), kReadOk);
    ASSERT_EQ(std::size_t(size), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.get()), bytes.size()), bytes);
}
