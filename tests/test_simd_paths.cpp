// Every form of every pixel loop that a CPU feature selects gives the bytes
// of the plain form, on lengths that fill every vector lane and leave every
// possible tail (and on every pair of channel values where the arithmetic
// is subtle). A form this CPU cannot run is skipped with a note.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bmp_decode.h"
#include "cpu/cpu_paths.h"
#include "ops/ope.h"
#include "whole_picture/whole_picture.h"
#include "support/ope_model.h"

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

// Random pixels with the channel values where operators turn (0, 1, 255...)
// mixed in, and random fourth bytes.
std::vector<Pixel> testPixels(std::size_t n, std::uint64_t seed) {
    static constexpr std::uint8_t kEdges[] = {0, 1, 2, 3, 7, 15, 16, 17, 127, 128, 200, 254, 255};
    std::vector<Pixel> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        Pixel p = nextRandom(seed);
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t r = nextRandom(seed);
            if (r % 3 == 0) {
                const std::uint32_t edge = kEdges[(r >> 8) % sizeof kEdges];
                p = (p & ~(0xFFu << (8 * c))) | (edge << (8 * c));
            }
        }
        v[i] = p;
    }
    return v;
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

// NUMBERs around every turn: 0, 1, the byte edges, 256, patterns with high
// bytes, the largest positive value and the ones at and above 0x80000000.
constexpr std::int32_t kNumbers[] = {0,          1,          2,          3,          7,          16,
                                     17,         100,        127,        128,        254,        255,
                                     256,        257,        0x3C,       0xF0,       0x00F0F0F0, 0x00123456,
                                     0x7FFFFFFF, -1,         -255,       -256,       INT32_MIN,  0x0000FF01};

}  // namespace

// Every operator of the table is one the reference model knows, so that the
// tables of tests below, which take the operators from the table, check it.
TEST(OpeTable, TheModelKnowsEveryOperator) {
    ASSERT_FALSE(opeTable().empty());
    for (const OpeDef& o : opeTable()) {
        EXPECT_NE(model::familyOf(o.code), model::Family::kNone) << o.keyword;
        EXPECT_EQ(findOpe(o.code), &o) << o.keyword;
    }
}

TEST(SimdPaths, EveryOperatorHasAPlainFormFirst) {
    for (const OpeDef& o : opeTable()) {
        const std::span<const OpeLoopPath> paths = opePaths(o);
        ASSERT_FALSE(paths.empty()) << o.keyword;
        EXPECT_EQ(paths[0].path, CpuPath::kPlain) << o.keyword;
        EXPECT_NE(paths[0].form.number, nullptr) << o.keyword;
    }
    EXPECT_EQ(findOpe('%'), nullptr);
    EXPECT_EQ(findOpe(0), nullptr);
}

TEST(SimdPaths, ImageFormOfEveryPathMatchesPlain) {
    for (const OpeDef& o : opeTable()) {
        const std::span<const OpeLoopPath> paths = opePaths(o);
        const ImageLoop plain = paths[0].form.image;
        if (plain == nullptr) continue;  // set and not have no image form
        for (const OpeLoopPath& p : paths.subspan(1)) {
            if (!runnable(p.path)) continue;
            for (std::size_t n : kLengths) {
                const std::vector<Pixel> a = testPixels(n, n * 31 + o.code);
                std::vector<Pixel> b = testPixels(n, n * 17 + 5);
                if (o.code == kOpeCmp) {
                    for (std::size_t i = 0; i < n; i += 2) b[i] = a[i];  // equal pixels too
                }
                const auto want = runGuarded(n, [&](Pixel* out) { plain(out, a.data(), b.data(), n); });
                const auto got = runGuarded(n, [&](Pixel* out) { p.form.image(out, a.data(), b.data(), n); });
                EXPECT_EQ(got, want) << o.keyword << " " << cpuPathName(p.path) << " n=" << n;
            }
        }
    }
}

TEST(SimdPaths, NumberFormOfEveryPathMatchesPlain) {
    for (const OpeDef& o : opeTable()) {
        const std::span<const OpeLoopPath> paths = opePaths(o);
        for (const OpeLoopPath& p : paths.subspan(1)) {
            if (!runnable(p.path)) continue;
            for (std::size_t n : kLengths) {
                std::vector<Pixel> a = testPixels(n, n * 7 + o.code);
                for (std::int32_t number : kNumbers) {
                    if (o.code == kOpeCmp && n > 1) a[n / 2] = Pixel(number);  // one pixel equal to the NUMBER
                    const auto want =
                        runGuarded(n, [&](Pixel* out) { paths[0].form.number(out, a.data(), number, n); });
                    const auto got = runGuarded(n, [&](Pixel* out) { p.form.number(out, a.data(), number, n); });
                    EXPECT_EQ(got, want) << o.keyword << " " << cpuPathName(p.path) << " n=" << n
                                         << " number=" << number;
                }
            }
        }
    }
}

// mul, div, add and sub on all 65536 pairs of channel values in all three
// channels at once, in every form, against the reference model.
TEST(SimdPaths, ArithmeticOnEveryPairOfChannelValues) {
    std::vector<Pixel> a(65536), b(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        const std::uint32_t x = i >> 8, y = i & 0xFF;
        a[i] = (x * 0x010101u) | (std::uint32_t(i * 37) << 24);  // fourth bytes that must not count
        b[i] = (y * 0x010101u) | (std::uint32_t(i * 91) << 24);
    }
    for (const OpeCode code : {kOpeAdd, kOpeSub, kOpeMul, kOpeDiv}) {
        const std::span<const OpeLoopPath> paths = opePaths(*findOpe(code));
        for (const OpeLoopPath& p : paths) {
            if (!runnable(p.path)) continue;
            std::vector<Pixel> out(65536);
            p.form.image(out.data(), a.data(), b.data(), out.size());
            int wrong = 0;
            for (std::uint32_t i = 0; i < 65536 && wrong < 5; ++i) {
                const Pixel want = model::opePixel(code, a[i], &b[i], 0);
                if (out[i] != want) {
                    ++wrong;
                    ADD_FAILURE() << char(code) << " " << cpuPathName(p.path) << " image: " << (i >> 8) << ", "
                                  << (i & 0xFF) << " gave " << std::hex << out[i] << " not " << want;
                }
            }
            // The NUMBER form on every channel value, for every NUMBER up to
            // 300 and a few far beyond.
            std::vector<Pixel> column;
            for (std::uint32_t x = 0; x < 256; ++x) column.push_back(a[x << 8]);
            std::vector<std::int64_t> numbers;
            for (std::int64_t v = 0; v <= 300; ++v) numbers.push_back(v);
            for (std::int64_t v : {65535LL, 65536LL, 0x7FFFFFFFLL, 0x80000000LL, 0xFFFFFFFFLL}) numbers.push_back(v);
            for (std::int64_t v : numbers) {
                const std::int32_t number = std::int32_t(std::uint32_t(v));
                std::vector<Pixel> col(256);
                p.form.number(col.data(), column.data(), number, 256);
                for (std::uint32_t x = 0; x < 256 && wrong < 5; ++x) {
                    if (col[x] != model::opePixel(code, column[x], nullptr, number)) {
                        ++wrong;
                        ADD_FAILURE() << char(code) << " " << cpuPathName(p.path) << " NUMBER " << v << ": " << x
                                      << " gave " << std::hex << col[x];
                    }
                }
            }
        }
    }
}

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

// applyOpe over whole images of several rows (and widths around the vector
// steps) gives each pixel the operator's value from the reference model;
// a second image is ignored by not and set.
TEST(SimdPaths, WholeImagesOfSeveralRowsFollowTheModel) {
    for (const OpeDef& o : opeTable()) {
        for (std::int32_t width : {1, 3, 17, 33}) {
            for (std::int32_t height : {1, 2, 5}) {
                const std::size_t n = std::size_t(width) * std::size_t(height);
                PixelImagePtr first = allocPixelImage(width, height);
                PixelImagePtr second = allocPixelImage(width, height);
                PixelImagePtr result = allocPixelImage(width, height);
                const std::vector<Pixel> a = testPixels(n, n + o.code);
                const std::vector<Pixel> b = testPixels(n, n + 99);
                std::copy(a.begin(), a.end(), imagePixels(first.get()));
                std::copy(b.begin(), b.end(), imagePixels(second.get()));
                for (bool imageForm : {false, true}) {
                    for (const std::int32_t number : {std::int32_t(0x00102030), std::int32_t(0x80000005)}) {
                        applyOpe(result.get(), o.code, first.get(), imageForm ? second.get() : nullptr, number,
                                 width, height);
                        std::vector<Pixel> want(n);
                        for (std::size_t i = 0; i < n; ++i) {
                            want[i] = model::opePixel(o.code, a[i], imageForm ? &b[i] : nullptr, number);
                        }
                        const Pixel* got = imagePixels(result.get());
                        EXPECT_EQ(std::vector<Pixel>(got, got + n), want)
                            << o.keyword << " " << width << "x" << height << (imageForm ? " image" : " number") << " "
                            << number;
                    }
                }
            }
        }
    }
}
