// Large blocks ask for huge pages and stay exactly what they were: one
// zero-filled image block with its row table, one file buffer holding the
// whole file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bitmap/bmp_file.h"
#include "bitmap/huge_pages.h"
#include "bitmap/pixel_image.h"
#include "support/run_program.h"

namespace {

// The kernel's huge-page mode, "" where there is none to read.
std::string hugePageMode() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(f, line);
    const std::size_t open = line.find('['), close = line.find(']');
    if (open == std::string::npos || close == std::string::npos) return "";
    return line.substr(open + 1, close - open - 1);
}

// A field of the smaps entry of the mapping that contains address: its
// "AnonHugePages:" line or its "VmFlags:" line, "" when there is none.
std::string smapsField(const void* address, const std::string& field) {
    std::ifstream f("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(f, line)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind(field, 0) == 0) return line.substr(field.size());
    }
    return "";
}

}  // namespace

TEST(HugePages, LargeImageIsZeroFilledWithItsRowTable) {
    const std::int32_t width = 3001, height = 1003;  // about 12 MiB, not a multiple of anything
    PixelImagePtr image = allocPixelImage(width, height);
    ASSERT_TRUE(image);
    const Pixel* run = pixelRun(image.get());
    for (std::int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(image.get()[y], run + std::size_t(y) * std::size_t(width)) << "row " << y;
    }
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) nonZero += run[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

TEST(HugePages, AdviceLeavesAnyBlockAsItWas) {
    // Unaligned, shorter than a huge page, empty: the advice changes no byte.
    std::vector<std::uint8_t> block(5 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::uint8_t(i * 7);
    adviseHugePages(block.data() + 3, block.size() - 3);
    adviseHugePages(block.data() + 1, 4096);
    adviseHugePages(block.data(), 0);
    adviseHugePages(nullptr, 1 << 22);
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], std::uint8_t(i * 7)) << i;
}

TEST(HugePages, LargeFileIsReadWhole) {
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

// Where the kernel gives huge pages on request, a large image asks for
// them: its mapping carries the huge-page flag ("hg"). Whether the kernel
// could supply a huge page at that moment depends on the machine's memory,
// so that part is only reported.
TEST(HugePages, LargeImageAsksForHugePagesWhereTheKernelOffersThem) {
    const std::string mode = hugePageMode();
    if (mode != "madvise" && mode != "always") {
        GTEST_SKIP() << "transparent huge pages are '" << mode << "' here";
    }
    PixelImagePtr image = allocPixelImage(4096, 1024);  // 16 MiB: several whole huge pages
    ASSERT_TRUE(image);
    Pixel* run = pixelRun(image.get());
    for (std::size_t i = 0; i < std::size_t(4096) * 1024; ++i) run[i] = Pixel(i);
    const Pixel* middle = run + std::size_t(4096) * 512;
    const std::string flags = smapsField(middle, "VmFlags:");
    EXPECT_NE((" " + flags + " ").find(" hg "), std::string::npos) << "VmFlags:" << flags;
    std::printf("[  NOTE    ] huge pages under the image:%s\n", smapsField(middle, "AnonHugePages:").c_str());
}
