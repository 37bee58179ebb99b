// The whole-pixel operators cmp, set and not through the loops the program
// chooses, and codes without an operator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/ope.h"

namespace {

struct Applied {
    std::vector<Pixel> result;
    std::string err;
};

// Runs the chosen loops of an operator over w x h pixels (row 0 first, one
// stretch, as a band of whole rows is) into a result pre-filled with
// `before`, to show that every pixel is written.
Applied apply(OpeCode code, std::int32_t w, std::int32_t h, const std::vector<Pixel>& first,
              const std::vector<Pixel>* second, std::int32_t number, Pixel before = 0x5A5A5A5A) {
    const OpeDef* ope = findOpe(code);
    EXPECT_NE(ope, nullptr) << code;
    std::vector<Pixel> result(std::size_t(w) * std::size_t(h), before);
    if (ope == nullptr) return {};
    testing::internal::CaptureStderr();
    applyLoops(bestLoops(*ope), result.data(), first.data(), second != nullptr ? second->data() : nullptr, number,
               result.size());
    return {result, testing::internal::GetCapturedStderr()};
}

constexpr Pixel W = 0x00FFFFFF;

TEST(WholePixelOpes, CmpAgainstASecondImageComparesAll32Bits) {
    const std::vector<Pixel> a = {0x00FFFFFF, 0xFF000000, 0x12345678, 0x00000000, 0x80FFFFFF, 0x00ABCDEF};
    const std::vector<Pixel> b = {0x00FFFFFF, 0x00000000, 0x12345678, 0x00000000, 0x00FFFFFF, 0x00ABCDEE};
    const Applied r = apply('$', 3, 2, a, &b, 0x00FFFFFF);
    EXPECT_EQ(r.result, (std::vector<Pixel>{W, 0, W, W, 0, 0}));
    EXPECT_EQ(r.err, "");

    // An image compared with itself is white everywhere, whatever the NUMBER.
    EXPECT_EQ(apply('$', 3, 2, a, &a, 0x12345678).result, std::vector<Pixel>(6, W));
}

TEST(WholePixelOpes, CmpAgainstTheNumber) {
    const std::vector<Pixel> a = {0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFE, 0x01FFFFFF};
    EXPECT_EQ(apply('$', 2, 2, a, nullptr, 0x00FFFFFF).result, (std::vector<Pixel>{W, 0, 0, 0}));
    EXPECT_EQ(apply('$', 2, 2, a, nullptr, -1).result, (std::vector<Pixel>{0, W, 0, 0}));
    EXPECT_EQ(apply('$', 2, 2, a, nullptr, 0x01FFFFFF).result, (std::vector<Pixel>{0, 0, 0, W}));
    EXPECT_EQ(apply('$', 1, 1, {0}, nullptr, 0).result, (std::vector<Pixel>{W}));
}

TEST(WholePixelOpes, SetWritesTheNumbersFourBytesEverywhere) {
    const std::vector<Pixel> a = {1, 2, 3, 4, 5, 6};
    const std::vector<Pixel> b = {7, 8, 9, 10, 11, 12};
    EXPECT_EQ(apply('@', 3, 2, a, nullptr, 0x44332211).result, std::vector<Pixel>(6, 0x44332211));
    EXPECT_EQ(apply('@', 3, 2, a, nullptr, 0).result, std::vector<Pixel>(6, 0));
    EXPECT_EQ(apply('@', 3, 2, a, nullptr, -1).result, std::vector<Pixel>(6, 0xFFFFFFFF));
    // A second image is ignored.
    EXPECT_EQ(apply('@', 3, 2, a, &b, 0x00F0F0F0).result, std::vector<Pixel>(6, 0x00F0F0F0));
}

TEST(WholePixelOpes, NotComplementsTheColourAndClearsTheFourthByte) {
    const std::vector<Pixel> a = {0xFFFF8000, 0x00000000, 0xFFFFFFFF, 0x12345678};
    const std::vector<Pixel> b = {9, 9, 9, 9};
    const Applied r = apply('~', 2, 2, a, nullptr, 0x00FFFFFF);
    EXPECT_EQ(r.result, (std::vector<Pixel>{0x00007FFF, 0x00FFFFFF, 0x00000000, 0x00CBA987}));
    EXPECT_EQ(r.err, "");
    // The second image and the NUMBER change nothing.
    EXPECT_EQ(apply('~', 2, 2, a, &b, 12345).result, r.result);
    // Twice gives back blue, green and red with a fourth byte of 0.
    EXPECT_EQ(apply('~', 2, 2, r.result, nullptr, -1).result,
              (std::vector<Pixel>{0x00FF8000, 0x00000000, 0x00FFFFFF, 0x00345678}));
}

TEST(WholePixelOpes, EachResultPixelDependsOnlyOnItsOwnPlace) {
    // A wide image with one odd pixel in a late row catches walks that lose their place.
    const std::int32_t w = 7;
    const std::int32_t h = 5;
    std::vector<Pixel> a(std::size_t(w * h), 0x00102030);
    a[std::size_t(3 * w + 4)] = 0x00AABBCC;
    std::vector<Pixel> expected(a.size(), W);
    expected[std::size_t(3 * w + 4)] = 0;
    EXPECT_EQ(apply('$', w, h, a, nullptr, 0x00102030).result, expected);
    std::vector<Pixel> b = a;
    b[std::size_t(3 * w + 4)] = 0x00102030;
    EXPECT_EQ(apply('$', w, h, a, &b, 0).result, expected);
    std::vector<Pixel> notExpected(a.size(), 0x00EFDFCF);
    notExpected[std::size_t(3 * w + 4)] = 0x00554433;
    EXPECT_EQ(apply('~', w, h, a, nullptr, 0).result, notExpected);
}

// A code without an operator never reaches a run (the command line
// refuses it): no code but an operator's finds one, the high-bit twins of
// the operators' characters included.
TEST(WholePixelOpes, CodesWithoutAnOperatorFindNone) {
    for (int code : std::initializer_list<int>{0, 'a', 'x', '%', '=', '!', 0x7F, 0x80, 0xA4, 0xFF, '$' + 128, '~' + 128}) {
        EXPECT_EQ(findOpe(OpeCode(code)), nullptr) << code;
    }
}

}  // namespace
