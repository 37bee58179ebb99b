// Every form of every operator's loops, and the form the program chooses,
// against the reference model: one table of operator x form x length x
// start x overlap, each run with every shape of NUMBER and with a second
// image. A form this CPU cannot run is left out with a note.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu_paths.h"
#include "ops/ope.h"
#include "support/ope_model.h"

namespace {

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

// One form of one operator's loops: an image form, a NUMBER form, or the
// pair the program chooses ("chosen").
struct Form {
    const OpeDef* ope;
    std::string name;
    OpeLoops loops;  // an image form alone, a NUMBER form alone, or both
};

template <class Loop>
bool runnable(const PathChoice<Loop>& p, const OpeDef& o) {
    if (cpuHasPath(p.path)) return true;
    std::printf("[  NOTE    ] this CPU has no %s path; %s's form is left out\n", cpuPathName(p.path), o.keyword);
    return false;
}

// Every form this CPU runs, of every operator, and the pair the program
// chooses.
std::vector<Form> everyForm() {
    std::vector<Form> forms;
    for (const OpeDef& o : opeTable()) {
        const OpeForms all = opeForms(o);
        for (const PathChoice<ImageLoop>& p : all.image) {
            if (runnable(p, o)) forms.push_back({&o, std::string("image/") + cpuPathName(p.path), {p.form, nullptr}});
        }
        for (const PathChoice<NumberLoop>& p : all.number) {
            if (runnable(p, o)) forms.push_back({&o, cpuPathName(p.path), {nullptr, p.form}});
        }
        forms.push_back({&o, "chosen", bestLoops(o)});
    }
    return forms;
}

// Whether a form is run with a second image: an image form, and the NUMBER
// form of an operator without an image form (set and not), which the run
// takes whatever the second source.
bool takesSecondImage(const Form& f) {
    return f.loops.image != nullptr || ((f.ope->forms & kFormImage) == 0 && f.loops.number != nullptr);
}

// Lengths that end before the first vector of 4 and of 8 pixels, fill one,
// and leave every tail after several; 64 and around for the widest steps.
constexpr std::size_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 23, 24, 31, 32, 33, 35, 63, 64, 65, 67};

// NUMBERs around every turn: 0, 1, the byte edges, 256, patterns with high
// bytes, the largest positive value and the ones at and above 0x80000000.
constexpr std::int32_t kNumbers[] = {0,          1,          2,          3,          7,          15,
                                     16,         17,         100,        127,        128,        129,
                                     254,        255,        256,        257,        0x3C,       0xF0,
                                     0x00F0F0F0, 0x00123456, 0x12345678, 0x0000FF01, 0x7FFFFFFF, -1,
                                     -2,         -255,       -256,       INT32_MIN,  INT32_MIN + 0xFF};

// Where the result goes: a buffer of its own, or over the first or the
// second source.
enum class Overlap { kNone, kOverFirst, kOverSecond };

// The starts, in pixels past a 64-byte boundary, of the result, the first
// and the second source: together and apart.
struct Starts {
    std::size_t out;
    std::size_t a;
    std::size_t b;
};
constexpr Starts kStarts[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 7, 7}, {1, 2, 3}, {3, 0, 5}};

constexpr Pixel kGuard = 0xDEADBEEF;
constexpr std::size_t kGuards = 16;
constexpr std::size_t kAlign = 64 / sizeof(Pixel);

// A block of pixels that starts `start` pixels past a 64-byte boundary,
// with guard pixels on both sides.
struct GuardedRun {
    std::vector<Pixel> block;
    Pixel* at;
    std::size_t n;
    GuardedRun(std::size_t start, const std::vector<Pixel>& pixels)
        : block(kAlign + kGuards + start + pixels.size() + kGuards, kGuard), n(pixels.size()) {
        Pixel* base = block.data();
        while (reinterpret_cast<std::uintptr_t>(base + kGuards) % 64 != 0) ++base;
        at = base + kGuards + start;
        std::copy(pixels.begin(), pixels.end(), at);
    }
    std::vector<Pixel> pixels() const { return std::vector<Pixel>(at, at + n); }
    // The number of guard pixels overwritten next to the run.
    int guardsTouched() const {
        int touched = 0;
        for (std::size_t i = 1; i <= kGuards; ++i) {
            touched += (at[-std::ptrdiff_t(i)] != kGuard) + (at[n - 1 + i] != kGuard);
        }
        return touched;
    }
};

// Runs one form on one case and compares the result with the model.
void checkCase(const Form& f, std::size_t n, const Starts& starts, Overlap overlap, const std::vector<Pixel>& a,
               const std::vector<Pixel>* b, std::int32_t number) {
    const OpeCode code = f.ope->code;
    std::vector<Pixel> want(n);
    for (std::size_t i = 0; i < n; ++i) want[i] = model::opePixel(code, a[i], b != nullptr ? &(*b)[i] : nullptr, number);

    GuardedRun first(starts.a, a);
    GuardedRun second(starts.b, b != nullptr ? *b : std::vector<Pixel>());
    GuardedRun result(starts.out, std::vector<Pixel>(n, 0x5A5A5A5A));
    GuardedRun* into = overlap == Overlap::kOverFirst ? &first : overlap == Overlap::kOverSecond ? &second : &result;
    // An operator that reads no source is given none.
    const Pixel* firstPixels = f.ope->readsSource ? first.at : nullptr;
    applyLoops(f.loops, into->at, firstPixels, b != nullptr ? second.at : nullptr, number, n);

    const char* where = overlap == Overlap::kNone ? "apart" : overlap == Overlap::kOverFirst ? "over a" : "over b";
    EXPECT_EQ(into->pixels(), want) << f.ope->keyword << " " << f.name << (b != nullptr ? " image" : " NUMBER")
                                    << " n=" << n << " starts " << starts.out << "/" << starts.a << "/" << starts.b
                                    << " " << where << " number=" << number;
    EXPECT_EQ(into->guardsTouched(), 0) << f.ope->keyword << " " << f.name << " n=" << n << " wrote past its run";
    if (overlap != Overlap::kOverFirst) {
        EXPECT_EQ(first.pixels(), a) << f.ope->keyword << " " << f.name << " changed a";
    }
    if (b != nullptr && overlap != Overlap::kOverSecond) {
        EXPECT_EQ(second.pixels(), *b) << f.ope->keyword << " " << f.name << " changed b";
    }
}

}  // namespace

// Every operator of the table is one the reference model knows, so that the
// tables of tests below, which take the operators from the table, check it.
TEST(OpeLoops, TheModelKnowsEveryOperator) {
    ASSERT_FALSE(opeTable().empty());
    for (const OpeDef& o : opeTable()) {
        EXPECT_NE(model::familyOf(o.code), model::Family::kNone) << o.keyword;
        EXPECT_EQ(findOpe(o.code), &o) << o.keyword;
    }
}

// Each operator's tables of forms start with the plain one, which every
// CPU runs; the image table is empty exactly where the operator has no
// image form.
TEST(OpeLoops, EveryOperatorHasAPlainFormFirst) {
    for (const OpeDef& o : opeTable()) {
        const OpeForms all = opeForms(o);
        ASSERT_FALSE(all.number.empty()) << o.keyword;
        EXPECT_EQ(all.number[0].path, CpuPath::kPlain) << o.keyword;
        EXPECT_EQ(all.image.empty(), (o.forms & kFormImage) == 0) << o.keyword;
        if (!all.image.empty()) {
            EXPECT_EQ(all.image[0].path, CpuPath::kPlain) << o.keyword;
        }
        for (const PathChoice<ImageLoop>& p : all.image) {
            EXPECT_NE(p.form, nullptr) << o.keyword << " " << cpuPathName(p.path);
        }
        for (const PathChoice<NumberLoop>& p : all.number) {
            EXPECT_NE(p.form, nullptr) << o.keyword << " " << cpuPathName(p.path);
        }
        EXPECT_EQ(bestLoops(o).image != nullptr, (o.forms & kFormImage) != 0) << o.keyword;
        EXPECT_NE(bestLoops(o).number, nullptr) << o.keyword;
    }
}

// A row copied out of the table (as a caller that keeps an operator by
// value holds it: on the heap, in another order) finds the loops and forms
// of the row itself, and they compute that operator.
TEST(OpeLoops, ACopiedRowFindsItsOwnLoops) {
    for (std::size_t i = 0; i < opeTable().size(); ++i) EXPECT_EQ(opeTable()[i].place, i) << opeTable()[i].keyword;
    const std::vector<OpeDef> copies(opeTable().rbegin(), opeTable().rend());
    ASSERT_EQ(copies.size(), opeTable().size());
    const std::vector<Pixel> a = testPixels(37, 3);
    const std::vector<Pixel> b = testPixels(37, 4);
    for (const OpeDef& copy : copies) {
        const OpeDef* row = findOpe(copy.code);
        ASSERT_NE(row, nullptr) << copy.keyword;
        const OpeLoops& loops = bestLoops(copy);
        EXPECT_EQ(loops.image, bestLoops(*row).image) << copy.keyword;
        EXPECT_EQ(loops.number, bestLoops(*row).number) << copy.keyword;
        EXPECT_EQ(opeForms(copy).image.data(), opeForms(*row).image.data()) << copy.keyword;
        EXPECT_EQ(opeForms(copy).number.data(), opeForms(*row).number.data()) << copy.keyword;
        for (const bool withImage : {false, true}) {
            std::vector<Pixel> out(a.size());
            applyLoops(loops, out.data(), a.data(), withImage ? b.data() : nullptr, 0x00123456, a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(out[i], model::opePixel(copy.code, a[i], withImage ? &b[i] : nullptr, 0x00123456))
                    << copy.keyword << (withImage ? " image" : " NUMBER") << ", pixel " << i;
            }
        }
    }
}

// The table: every form, every length around the vector steps, sources and
// result at every start within a vector and over one another, with every
// shape of NUMBER and with a second image (which set and not ignore; the
// NUMBER given beside it must not count).
TEST(OpeLoops, EveryFormFollowsTheModel) {
    for (const Form& f : everyForm()) {
        for (const std::size_t n : kLengths) {
            const std::vector<Pixel> b = testPixels(n, n * 17 + 5);
            std::vector<Pixel> a = testPixels(n, n * 31 + f.ope->code);
            if (f.ope->code == kOpeCmp) {
                for (std::size_t i = 0; i < n; i += 2) a[i] = b[i];  // equal pixels too
            }
            for (const Starts& starts : kStarts) {
                for (const Overlap overlap : {Overlap::kNone, Overlap::kOverFirst, Overlap::kOverSecond}) {
                    if (overlap == Overlap::kOverFirst && !f.ope->readsSource) continue;
                    if (takesSecondImage(f)) {
                        checkCase(f, n, starts, overlap, a, &b, kNumbers[(n + starts.out) % std::size(kNumbers)]);
                    }
                    if (overlap == Overlap::kOverSecond || f.loops.number == nullptr) continue;
                    for (const std::int32_t number : kNumbers) {
                        std::vector<Pixel> withNumber = a;
                        if (f.ope->code == kOpeCmp && n > 1) withNumber[n / 2] = Pixel(number);  // one equal pixel
                        checkCase(f, n, starts, overlap, withNumber, nullptr, number);
                    }
                }
            }
        }
    }
}

// The per-channel operators in every form on all 65536 pairs of channel
// values: blue holds a = i % 256 and green b = i / 256 in the first
// source, the other way round in the second, red and the fourth byte
// vary. The NUMBER form on 256 pixels that hold every channel value in
// each channel, for every NUMBER up to 300 and a few far beyond.
TEST(OpeLoops, EveryFormOnEveryPairOfChannelValues) {
    constexpr std::size_t kPairs = 65536;
    std::vector<Pixel> first(kPairs), second(kPairs);
    for (Pixel i = 0; i < kPairs; ++i) {
        const Pixel lo = i & 0xFF;
        const Pixel hi = i >> 8;
        first[i] = lo | hi << 8 | ((i * 37) & 0xFF) << 16 | (i * 101) << 24;
        second[i] = hi | lo << 8 | ((i * 11 + 5) & 0xFF) << 16 | (i * 13) << 24;
    }
    std::vector<Pixel> column(256);
    for (Pixel x = 0; x < 256; ++x) column[x] = x | (255 - x) << 8 | ((x * 37) & 0xFF) << 16 | (x * 101) << 24;
    std::vector<std::int32_t> numbers;
    for (std::int64_t v = 0; v <= 300; ++v) numbers.push_back(std::int32_t(v));
    for (std::int64_t v : {65535LL, 65536LL, 0x7FFFFFFFLL, 0x80000000LL, 0x800000FFLL, 0xFFFFFFFELL, 0xFFFFFFFFLL}) {
        numbers.push_back(std::int32_t(std::uint32_t(v)));
    }
    for (const Form& f : everyForm()) {
        if (model::familyOf(f.ope->code) != model::Family::kPerChannel) continue;
        SCOPED_TRACE(std::string(f.ope->keyword) + " " + f.name);
        std::vector<Pixel> out(kPairs);
        if (f.loops.image != nullptr) {
            f.loops.image(out.data(), first.data(), second.data(), kPairs);
            for (std::size_t i = 0; i < kPairs; ++i) {
                ASSERT_EQ(out[i], model::opePixel(f.ope->code, first[i], &second[i], 0)) << "image, pixel " << i;
            }
        }
        if (f.loops.number == nullptr) continue;
        for (const std::int32_t number : numbers) {
            f.loops.number(out.data(), column.data(), number, column.size());
            for (std::size_t x = 0; x < column.size(); ++x) {
                ASSERT_EQ(out[x], model::opePixel(f.ope->code, column[x], nullptr, number))
                    << "pixel " << x << " NUMBER " << number;
            }
        }
    }
}
