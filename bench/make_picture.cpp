// Writes a BMP of pseudo-random pixels for the benchmarks.
//
//   rastrel_make_picture out.bmp BITS WIDTH HEIGHT [SEED]
//
// BITS is 32, 24, 8 (256-entry colour table) or 1 (two entries). The rows
// are padded to a multiple of 4 bytes; they are bottom-up, or top-down
// (biHeight negative) for a negative HEIGHT. The file is written row by
// row, so a picture of any size takes a few rows of memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void putU16(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    b[off] = std::uint8_t(v);
    b[off + 1] = std::uint8_t(v >> 8);
}
void putU32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fputs("usage: rastrel_make_picture out.bmp BITS WIDTH [-]HEIGHT [SEED]\n", stderr);
        return 1;
    }
    const unsigned bits = unsigned(std::strtoul(argv[2], nullptr, 10));
    const std::uint64_t width = std::strtoull(argv[3], nullptr, 10);
    const long long signedHeight = std::strtoll(argv[4], nullptr, 10);
    const bool topDown = signedHeight < 0;
    const std::uint64_t height = topDown ? std::uint64_t(-signedHeight) : std::uint64_t(signedHeight);
    std::uint64_t state = argc == 6 ? std::strtoull(argv[5], nullptr, 10) * 0x9E3779B97F4A7C15u + 1 : 1;
    if ((bits != 32 && bits != 24 && bits != 8 && bits != 1) || width == 0 || height == 0) {
        std::fputs("bits must be 32, 24, 8 or 1; width and height at least 1\n", stderr);
        return 1;
    }
    const std::uint64_t lutEntries = bits == 8 ? 256 : bits == 1 ? 2 : 0;
    const std::uint64_t offBits = 54 + 4 * lutEntries;
    const std::uint64_t stride = (bits * width + 31) / 32 * 4;
    const std::uint64_t fileSize = offBits + stride * height;
    if (fileSize > 0x7FFFFFFF) {
        std::fputs("picture too large\n", stderr);
        return 1;
    }
    std::vector<std::uint8_t> head(offBits);
    putU16(head, 0, 0x4D42);
    putU32(head, 2, std::uint32_t(fileSize));
    putU32(head, 10, std::uint32_t(offBits));
    putU32(head, 14, 40);
    putU32(head, 18, std::uint32_t(width));
    putU32(head, 22, topDown ? std::uint32_t(-std::int64_t(height)) : std::uint32_t(height));
    putU16(head, 26, 1);
    putU16(head, 28, bits);
    putU32(head, 34, std::uint32_t(stride * height));

    auto next = [&state]() {  // xorshift64*
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return std::uint32_t((state * 0x2545F4914F6CDD1Du) >> 32);
    };
    for (std::uint64_t i = 0; i < lutEntries; ++i) putU32(head, 54 + 4 * i, next());

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(head.data(), head.size(), 1, out) == 1;
    const std::uint64_t rowBytes = (bits * width + 7) / 8;
    std::vector<std::uint8_t> row(stride);  // the padding stays 0
    for (std::uint64_t y = 0; ok && y < height; ++y) {
        std::uint64_t x = 0;
        for (; x + 4 <= rowBytes; x += 4) {
            const std::uint32_t v = next();
            for (int k = 0; k < 4; ++k) row[x + std::uint64_t(k)] = std::uint8_t(v >> (8 * k));
        }
        for (; x < rowBytes; ++x) row[x] = std::uint8_t(next());
        ok = std::fwrite(row.data(), row.size(), 1, out) == 1;
    }
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
