// Names between UTF-8 and UTF-16 (platform/utf16.h): what Windows is given
// for a name typed in UTF-8, and what a name read in UTF-16 becomes.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf16.h"

namespace {

std::u16string toUtf16(const std::string& in, std::size_t cap = 64) {
    std::u16string out(cap, u'\0');
    const long n = utf8ToUtf16(in.c_str(), out.data(), out.size());
    if (n < 0) return u"<refused>";
    out.resize(std::size_t(n));
    return out;
}

std::string toUtf8(const std::u16string& in, std::size_t cap = 64) {
    std::string out(cap, '\0');
    const long n = utf16ToUtf8(in.data(), in.size(), out.data(), out.size());
    if (n < 0) return "<refused>";
    out.resize(std::size_t(n));
    return out;
}

TEST(Utf16, EveryLengthOfSequenceBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"a.bmp", u"a.bmp"},
        {"\xC3\x9C" "n\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9", u"\u00DCn\u00EFc\u00F8d\u00E9"},
        {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},                 // the ends of the 2-byte range
        {"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},         // of the 3-byte range
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"\xF0\x90\x80\x80", std::u16string{0xD800, 0xDC00}},  // U+10000, the first pair
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},  // U+1F600
        {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},  // U+10FFFF, the last
        // A surrogate without its partner, as Windows names may hold one,
        // keeps the three bytes of its code point and converts back.
        {"\xED\xA0\xBD" "x", std::u16string{0xD83D, u'x'}},
        {"x\xED\xB8\x80", std::u16string{u'x', 0xDE00}},
        {"\xED\xB8\x80\xED\xA0\xBD", std::u16string{0xDE00, 0xD83D}},  // in the wrong order: no pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, BytesThatAreNoUtf8AreRefused) {
    for (const char* bad : {
             "\x80",              // a continuation byte alone
             "a\xC3",             // a sequence cut by the end
             "\xC3(",             // and by a byte that continues nothing
             "\xE6\x97",          // a 3-byte sequence cut short
             "\xC0\xAF",          // an overlong "/"
             "\xE0\x80\xAF",      // and another
             "\xF0\x80\x80\xAF",  // and a third
             "\xF4\x90\x80\x80",  // beyond U+10FFFF
             "\xF8\x88\x80\x80\x80",
             "\xFF",
         }) {
        EXPECT_EQ(toUtf16(bad), u"<refused>") << bad;
    }
}

TEST(Utf16, AnOutputTooSmallIsRefusedWithRoomForTheNul) {
    EXPECT_EQ(toUtf16("abc", 4), u"abc");
    EXPECT_EQ(toUtf16("abc", 3), u"<refused>");
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80", 3), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80", 2), u"<refused>");  // half a pair is never written
    EXPECT_EQ(toUtf8(u"\u65E5", 4), "\xE6\x97\xA5");
    EXPECT_EQ(toUtf8(u"\u65E5", 3), "<refused>");
    EXPECT_EQ(toUtf8(std::u16string{0xD83D, 0xDE00}, 5), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(std::u16string{0xD83D, 0xDE00}, 4), "<refused>");
}

}  // namespace
