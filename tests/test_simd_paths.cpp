// Every form of the row decoders that a CPU feature selects gives the bytes
// of the plain form, on lengths that fill every vector lane and leave every
// possible tail, and reads nothing past its row. A form this CPU cannot run
// is skipped with a note. (The operators' forms: test_ope_loops.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bmp_decode.h"
#include "cpu/cpu_paths.h"

namespace {

// 1 and 3 end before the first vector, 15/16/17 around a 16-pixel step,
// 33 and 67 leave tails after several steps.
constexpr std::size_t kLengths[] = {1, 2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 34, 35, 48, 67};

std::uint32_t nextRandom(std::uint64_t& s) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return std::uint32_t((s * 0x2545F4914F6CDD1Du) >> 32);
}

bool runnable(CpuPath path) {
    if (cpuHasPath(path)) return true;
    std::printf("[  NOTE    ] this CPU has no %s path; its forms are skipped\n", cpuPathName(path));
    return false;
}

constexpr Pixel kGuard = 0xDEADBEEF;

// Runs one form into an output with guard pixels behind the n pixels.
template <class Call>
std::vector<Pixel> runGuarded(std::size_t n, Call call) {
    std::vector<Pixel> out(n + 4, kGuard);
    call(out.data());
    for (std::size_t i = n; i < n + 4; ++i) EXPECT_EQ(out[i], kGuard) << "written past the run at " << i;
    out.resize(n);
    return out;
}

}  // namespace

TEST(SimdPaths, Row24OfEveryPathMatchesPlainAndReadsOnlyItsRow) {
    const std::span<const PathChoice<Row24Decoder>> paths = row24Paths();
    ASSERT_EQ(paths[0].path, CpuPath::kPlain);
    // The plain form itself on one known row: bytes b, g, r become 0x00rrggbb.
    {
        const std::vector<std::uint8_t> row = {0x01, 0x02, 0x03, 0xF1, 0xF2, 0xF3};
        const auto out = runGuarded(2, [&](Pixel* o) { paths[0].form(row.data(), o, 2); });
        EXPECT_EQ(out, (std::vector<Pixel>{0x00030201, 0x00F3F2F1}));
    }
    for (const PathChoice<Row24Decoder>& p : paths.subspan(1)) {
        if (!runnable(p.path)) continue;
        for (std::size_t width : kLengths) {
            std::uint64_t seed = width * 3 + 1;
            // Exactly the row's bytes in their own block: a read past them
            // is a heap overflow for the sanitizer build.
            std::vector<std::uint8_t> row(3 * width);
            for (std::uint8_t& c : row) c = std::uint8_t(nextRandom(seed));
            const auto want = runGuarded(width, [&](Pixel* o) { paths[0].form(row.data(), o, width); });
            const auto got = runGuarded(width, [&](Pixel* o) { p.form(row.data(), o, width); });
            EXPECT_EQ(got, want) << cpuPathName(p.path) << " width=" << width;
        }
    }
}

// Every form of the 8-bit decoder looks each index up in the colour table
// as the file has it: the whole 4-byte entry, reserved byte included, and 0
// for an index past a short table; nothing read past the row or written
// past its pixels. Rows around the 64-pixel steps of the vector form.
TEST(SimdPaths, Row8OfEveryPathLooksUpTheTableAndReadsOnlyItsRow) {
    const std::span<const PathChoice<Row8Decoder>> paths = row8Paths();
    ASSERT_EQ(paths[0].path, CpuPath::kPlain);
    std::vector<std::size_t> counts(std::begin(kLengths), std::end(kLengths));
    for (std::size_t n : {63, 64, 65, 127, 128, 129, 200, 1000, 8197}) counts.push_back(n);
    for (const std::uint32_t entries : {256u, 5u, 1u}) {
        std::uint64_t seed = entries;
        std::vector<std::uint8_t> lut(4 * entries);
        for (std::uint8_t& c : lut) c = std::uint8_t(nextRandom(seed));
        BmpLayout layout;
        layout.bitCount = 8;
        layout.lutSize = entries;
        Palette palette;
        fillPalette(layout, lut.data(), palette);
        for (const PathChoice<Row8Decoder>& p : paths) {
            if (!runnable(p.path)) continue;
            for (const std::size_t count : counts) {
                // Exactly the row's bytes in their own block: a read past them
                // is a heap overflow for the sanitizer build.
                std::vector<std::uint8_t> row(count);
                for (std::uint8_t& c : row) c = std::uint8_t(nextRandom(seed));
                std::vector<Pixel> want(count);
                for (std::size_t x = 0; x < count; ++x) {
                    const std::size_t at = 4 * std::size_t(row[x]);
                    want[x] = row[x] < entries ? Pixel(lut[at] | lut[at + 1] << 8 | lut[at + 2] << 16 |
                                                       std::uint32_t(lut[at + 3]) << 24)
                                               : 0;
                }
                const auto got = runGuarded(count, [&](Pixel* o) { p.form(row.data(), count, palette, o); });
                EXPECT_EQ(got, want) << cpuPathName(p.path) << ", " << entries << " entries, " << count << " pixels";
            }
        }
    }
}
