// The per-channel operators and, or, exor, add, sub, mul and div, checked
// on known values through every form of their loops and through the whole
// program. (Every form against the reference model: test_ope_loops.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu_paths.h"
#include "ops/ope.h"
#include "support/ope_model.h"
#include "support/run_program.h"

namespace {

// The per-channel operators of the operator table.
std::vector<OpeDef> channelOpes() {
    std::vector<OpeDef> opes;
    for (const OpeDef& o : opeTable()) {
        if (model::familyOf(o.code) == model::Family::kPerChannel) opes.push_back(o);
    }
    return opes;
}

OpeCode codeOf(const std::string& keyword) {
    for (const OpeDef& o : channelOpes()) {
        if (keyword == o.keyword) return o.code;
    }
    ADD_FAILURE() << "no operator " << keyword;
    return 0;
}

// The NUMBER of a literal as the program reads it: 32 bits, decimal or 0x-hexadecimal.
std::int32_t numberOf(const std::string& literal) {
    return std::int32_t(std::uint32_t(std::strtoull(literal.c_str(), nullptr, 0)));
}

std::string echoOfImageForm(OpeCode code) {
    return std::string("\n'out.bmp' = 'a.bmp' ") + char(code) + " 'b.bmp'\n\n";
}

std::string echoOfNumberForm(OpeCode code, std::int32_t number) {
    char text[80];
    std::snprintf(text, sizeof text, "\n'out.bmp' = 'a.bmp' %c %d (0x%X)\n\n", char(code), number,
                  unsigned(number));
    return text;
}

// Rows as the program stores them (bottom row first) from rows top row first.
std::vector<Pixel> bottomRowFirst(std::int32_t width, std::int32_t height, const std::vector<Pixel>& topRowFirst) {
    std::vector<Pixel> out;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const auto row = topRowFirst.begin() + std::ptrdiff_t(y) * width;
        out.insert(out.end(), row, row + width);
    }
    return out;
}

constexpr Pixel kGrey = 0x00010101;  // one channel value in blue, green and red
constexpr Pixel kFourthByte = 0xFF000000;

// ---------------------------------------------------------------------------
// One table: a is every channel of the first pixel, b every channel of the
// second image's pixel (image form) or the NUMBER literal (NUMBER form).
// Both sources carry 0xFF in their fourth byte, so every case also checks
// that the result's fourth byte is 0.

struct ChannelCase {
    const char* ope;
    int a;
    int b;               // the second image's channel; -1 in the NUMBER form
    const char* number;  // the NUMBER literal after the colon, NUMBER form only
    int expected;
};

std::string caseName(const ChannelCase& c) {
    std::string name = std::string(c.ope) + "_" + std::to_string(c.a) + "_";
    name += c.b >= 0 ? "image_" + std::to_string(c.b) : std::string("number_") + c.number;
    return name;
}

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << caseName(c) << " -> " << c.expected; }

constexpr int kNum = -1;

const ChannelCase kChannelCases[] = {
    // and: channel by channel, the NUMBER's low byte only
    {"and", 0xF0, 0x3C, nullptr, 0x30},
    {"and", 0xFF, 0x00, nullptr, 0x00},
    {"and", 0x3C, kNum, "0x00f0f0f0", 0x30},
    {"and", 0xAB, kNum, "0x100", 0x00},
    {"and", 0xC3, kNum, "0x12345678", 0x40},
    {"and", 0x3C, kNum, "0xff0000", 0x00},  // pure red: low byte 0
    {"and", 0xAB, kNum, "0xffffffff", 0xAB},
    {"and", 0xAB, kNum, "0x80000000", 0x00},
    {"and", 0xAB, kNum, "4294967295", 0xAB},
    // or
    {"or", 0xF0, 0x0C, nullptr, 0xFC},
    {"or", 0x00, 0x00, nullptr, 0x00},
    {"or", 0x3C, kNum, "0x100", 0x3C},
    {"or", 0x01, kNum, "0x80", 0x81},
    {"or", 0x10, kNum, "0xff0000", 0x10},
    {"or", 0x10, kNum, "0x80000000", 0x10},
    {"or", 0x10, kNum, "0xffffffff", 0xFF},
    // exor
    {"exor", 0xFF, 0x0F, nullptr, 0xF0},
    {"exor", 0x5A, 0x5A, nullptr, 0x00},
    {"exor", 0x3C, kNum, "0xFF", 0xC3},
    {"exor", 0x00, kNum, "255", 0xFF},
    {"exor", 0x3C, kNum, "0x100", 0x3C},
    {"exor", 0x3C, kNum, "0x800000ff", 0xC3},
    // add: saturates at 255
    {"add", 255, 1, nullptr, 255},
    {"add", 100, 100, nullptr, 200},
    {"add", 200, 100, nullptr, 255},
    {"add", 255, 255, nullptr, 255},
    {"add", 127, 127, nullptr, 254},
    {"add", 128, 127, nullptr, 255},
    {"add", 128, 128, nullptr, 255},
    {"add", 0, 0, nullptr, 0},
    {"add", 255, kNum, "1", 255},
    {"add", 100, kNum, "100", 200},
    {"add", 200, kNum, "100", 255},
    {"add", 17, kNum, "0", 17},
    {"add", 0, kNum, "254", 254},
    {"add", 1, kNum, "254", 255},
    {"add", 0, kNum, "255", 255},
    {"add", 0, kNum, "0x100", 255},
    {"add", 0, kNum, "0xff0000", 255},  // the whole value, not a colour
    {"add", 5, kNum, "2147483647", 255},
    {"add", 0, kNum, "0x80000000", 255},
    {"add", 0, kNum, "0xffffffff", 255},
    {"add", 7, kNum, "4294967295", 255},
    // sub: stops at 0
    {"sub", 0, 1, nullptr, 0},
    {"sub", 10, 3, nullptr, 7},
    {"sub", 255, 0, nullptr, 255},
    {"sub", 255, 255, nullptr, 0},
    {"sub", 128, 127, nullptr, 1},
    {"sub", 127, 128, nullptr, 0},
    {"sub", 200, 100, nullptr, 100},
    {"sub", 0, kNum, "1", 0},
    {"sub", 10, kNum, "3", 7},
    {"sub", 9, kNum, "0", 9},
    {"sub", 255, kNum, "254", 1},
    {"sub", 255, kNum, "255", 0},
    {"sub", 255, kNum, "256", 0},
    {"sub", 255, kNum, "0x80000000", 0},
    {"sub", 255, kNum, "0xffffffff", 0},
    {"sub", 0, kNum, "4294967295", 0},
    // mul: saturates at 255
    {"mul", 16, 16, nullptr, 255},
    {"mul", 15, 17, nullptr, 255},
    {"mul", 15, 16, nullptr, 240},
    {"mul", 255, 255, nullptr, 255},
    {"mul", 0, 255, nullptr, 0},
    {"mul", 255, 0, nullptr, 0},
    {"mul", 1, 200, nullptr, 200},
    {"mul", 16, kNum, "16", 255},
    {"mul", 15, kNum, "17", 255},
    {"mul", 15, kNum, "16", 240},
    {"mul", 2, kNum, "127", 254},
    {"mul", 200, kNum, "0", 0},
    {"mul", 200, kNum, "1", 200},
    {"mul", 1, kNum, "255", 255},
    {"mul", 1, kNum, "256", 255},
    {"mul", 0, kNum, "256", 0},
    {"mul", 0x3C, kNum, "0x00f0f0f0", 255},
    {"mul", 0, kNum, "0x00f0f0f0", 0},
    {"mul", 1, kNum, "0x80000000", 255},
    {"mul", 0, kNum, "0x80000000", 0},
    {"mul", 1, kNum, "0xffffffff", 255},
    {"mul", 0, kNum, "4294967295", 0},
    // div: remainder dropped, a zero divisor gives 255
    {"div", 7, 2, nullptr, 3},
    {"div", 254, 255, nullptr, 0},
    {"div", 255, 255, nullptr, 1},
    {"div", 255, 1, nullptr, 255},
    {"div", 255, 2, nullptr, 127},
    {"div", 254, 127, nullptr, 2},
    {"div", 253, 127, nullptr, 1},
    {"div", 0, 7, nullptr, 0},
    {"div", 200, 0, nullptr, 255},
    {"div", 0, 0, nullptr, 255},
    {"div", 7, kNum, "2", 3},
    {"div", 100, kNum, "7", 14},
    {"div", 200, kNum, "1", 200},
    {"div", 255, kNum, "255", 1},
    {"div", 254, kNum, "255", 0},
    {"div", 255, kNum, "256", 0},
    {"div", 200, kNum, "0", 255},
    {"div", 0, kNum, "0", 255},
    {"div", 255, kNum, "0x80000000", 0},
    {"div", 255, kNum, "0xffffffff", 0},
    {"div", 255, kNum, "4294967295", 0},
};

class ChannelTable : public ::testing::TestWithParam<ChannelCase> {};

// Every form this CPU runs, on one pixel and on a run of 13 (vectors and a tail).
TEST_P(ChannelTable, EveryLoopFormGivesTheChannelValue) {
    const ChannelCase& c = GetParam();
    const bool imageForm = c.b >= 0;
    const std::int32_t number = imageForm ? 0 : numberOf(c.number);
    const OpeDef* ope = findOpe(codeOf(c.ope));
    ASSERT_NE(ope, nullptr);
    // Every form of the loop the case takes, as the pair a run would hold.
    std::vector<std::pair<CpuPath, OpeLoops>> forms;
    if (imageForm) {
        for (const PathChoice<ImageLoop>& p : opeForms(*ope).image) forms.push_back({p.path, {p.form, nullptr}});
    } else {
        for (const PathChoice<NumberLoop>& p : opeForms(*ope).number) forms.push_back({p.path, {nullptr, p.form}});
    }
    ASSERT_FALSE(forms.empty());
    for (const auto& [path, loops] : forms) {
        if (!cpuHasPath(path)) continue;
        for (const std::size_t n : {std::size_t(1), std::size_t(13)}) {
            const std::vector<Pixel> first(n, Pixel(c.a) * kGrey | kFourthByte);
            const std::vector<Pixel> second(n, Pixel(c.b) * kGrey | kFourthByte);
            std::vector<Pixel> out(n, 0x5A5A5A5A);
            applyLoops(loops, out.data(), first.data(), imageForm ? second.data() : nullptr, number, n);
            EXPECT_EQ(out, std::vector<Pixel>(n, Pixel(c.expected) * kGrey)) << cpuPathName(path) << " n=" << n;
        }
    }
}

TEST_P(ChannelTable, ProgramWritesTheChannelValue) {
    const ChannelCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(32, 1, 1, {Pixel(c.a) * kGrey | kFourthByte}));
    const OpeCode code = codeOf(c.ope);
    RunResult r;
    if (c.b >= 0) {
        writeFile(dir.file("b.bmp"), trueColorFile(32, 1, 1, {Pixel(c.b) * kGrey | kFourthByte}));
        r = runRastrel({"out.bmp", "=", "a.bmp", c.ope, "b.bmp"}, {dir.path()});
        EXPECT_EQ(r.out, echoOfImageForm(code));
    } else {
        r = runRastrel({"out.bmp", "=", "a.bmp", c.ope, std::string(":") + c.number}, {dir.path()});
        EXPECT_EQ(r.out, echoOfNumberForm(code, numberOf(c.number)));
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(1, 1, {Pixel(c.expected) * kGrey}));
}

INSTANTIATE_TEST_SUITE_P(PerChannel, ChannelTable, ::testing::ValuesIn(kChannelCases),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) { return caseName(info.param); });

// ---------------------------------------------------------------------------
// Whole pictures through the program against the reference model.

std::vector<Pixel> randomPixels(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<Pixel> pixels(n);
    for (Pixel& p : pixels) p = Pixel(generator());
    return pixels;
}

struct PictureSize {
    std::int32_t width;
    std::int32_t height;
};

TEST(ChannelProgram, VariedPicturesFollowTheModel) {
    // A 24-bit first source and a 32-bit second one with varied fourth bytes.
    std::uint32_t seed = 10;
    for (const PictureSize size : {PictureSize{1, 1}, PictureSize{3, 5}, PictureSize{67, 3}}) {
        const std::size_t n = std::size_t(size.width) * std::size_t(size.height);
        std::vector<Pixel> first = randomPixels(n, ++seed);
        for (Pixel& p : first) p &= 0x00FFFFFF;  // what a 24-bit file holds
        const std::vector<Pixel> second = randomPixels(n, ++seed);
        TempDir dir;
        writeFile(dir.file("a.bmp"), trueColorFile(24, size.width, size.height, first));
        writeFile(dir.file("b.bmp"), trueColorFile(32, size.width, size.height, second));
        for (const OpeDef& o : channelOpes()) {
            SCOPED_TRACE(std::string(o.keyword) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            std::vector<Pixel> expected;
            for (std::size_t i = 0; i < n; ++i) expected.push_back(model::opePixel(o.code, first[i], &second[i], 0));
            RunResult r = runRastrel({"out.bmp", "=", "a.bmp", o.keyword, "b.bmp"}, {dir.path()});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, echoOfImageForm(o.code));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(readFile(dir.file("out.bmp")),
                      expectedBmp32(size.width, size.height, bottomRowFirst(size.width, size.height, expected)));

            for (const char* literal : {"3", "0x80000001"}) {
                const std::int32_t number = numberOf(literal);
                expected.clear();
                for (std::size_t i = 0; i < n; ++i) {
                    expected.push_back(model::opePixel(o.code, first[i], nullptr, number));
                }
                r = runRastrel({"out.bmp", "=", "a.bmp", o.keyword, std::string(":") + literal}, {dir.path()});
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, echoOfNumberForm(o.code, number));
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(readFile(dir.file("out.bmp")),
                          expectedBmp32(size.width, size.height, bottomRowFirst(size.width, size.height, expected)))
                    << "NUMBER " << literal;
            }
        }
    }
}

}  // namespace
