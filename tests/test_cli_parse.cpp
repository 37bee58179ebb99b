// Keyword and NUMBER parsing, and the shapes of the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/calc_request.h"

namespace {

// One word and the code parseOpe must give for it: the operator's character, or 0 for a word that
// is no keyword.
struct OpeCase {
    const char* word;
    int code;
};

// The match is on the whole word and ignores case. Words one letter short ("an", "no") or one
// letter long ("andd", "nott") must give 0, and so must the operator characters themselves, such
// as "+", which are results and not input.
TEST(ParseOpe, EveryKeywordInEveryCaseAndNothingElse) {
    // The near misses aim at cheap ways to fold case. '@' and '[' stand directly before 'A' and
    // after 'Z' in ASCII, '`' and '{' directly before 'a' and after 'z'; setting bit 0x20 turns
    // '@' into '`' and '[' into '{', which must still match no letter. When adding a row with a \x
    // escape, mind that the escape runs on over every hexadecimal digit that follows: "\xC1nd"
    // ends in time only because 'n' is none.
    const OpeCase cases[] = {
        {"or", '|'},   {"and", '&'},  {"not", '~'},  {"add", '+'},   {"sub", '-'},
        {"mul", '*'},  {"div", '/'},  {"set", '@'},  {"cmp", '$'},   {"exor", '^'},
        {"OR", '|'},   {"AND", '&'},  {"NoT", '~'},  {"Add", '+'},   {"sUB", '-'},
        {"MUL", '*'},  {"dIv", '/'},  {"SET", '@'},  {"CmP", '$'},   {"Exor", '^'},
        {"EXOR", '^'}, {"oR", '|'},
        // Not keywords.
        {"xor", 0},    {"nand", 0},   {"ad", 0},     {"", 0},        {"a", 0},
        {"an", 0},     {"andd", 0},   {"exorr", 0},  {"nott", 0},    {"no", 0},
        {" and", 0},   {"and ", 0},   {"+", 0},      {"~", 0},       {"@", 0},
        {"o r", 0},    {"e", 0},      {"orr", 0},    {"0r", 0},      {"setx", 0},
        // Bytes outside ASCII never match a letter, whatever a locale would say.
        {"\xC1nd", 0}, {"\xE1nd", 0}, {"n\xD6t", 0}, {"n\xF6t", 0},  {"\x8Fr", 0},
        {"an\xC4", 0}, {"\xFF\xFF", 0},
        // Letters next to the keyword letters after case folding.
        {"@nd", 0},    {"`nd", 0},    {"[ot", 0},    {"{ot", 0},
    };
    // EXPECT and not ASSERT, so one wrong word does not hide the result of the rows after it.
    for (const OpeCase& c : cases) {
        EXPECT_EQ(parseOpe(c.word), c.code) << "word '" << c.word << "'";
    }
}

// One literal and what parseNumber must make of it. In a row with ok false, value is only a
// filler: the loop does not read it.
struct NumberCase {
    const char* text;
    bool ok;
    // The 32 bits read as a signed number, so literals from 2147483648 up appear as negative
    // values: 4294967295 is -1, 4294967294 is -2 and 0x80000000 is INT32_MIN.
    std::int32_t value;
};

TEST(ParseNumber, ValidAndInvalidLiterals) {
    // Leading zeros are free in decimal, where only the value is limited: "0004294967295" passes
    // and "04294967296" does not. In hexadecimal the digits are counted, zeros included: eight
    // zeros after 0x pass, nine are refused. The large decimals catch a sum that wraps: 4294967300
    // is 2^32 + 4, and 18446744073709551616 and 18446744073709551621 are 2^64 and 2^64 + 5, which
    // would come out as 4, 0 and 5.
    const NumberCase cases[] = {
        // Decimal.
        {"0", true, 0},
        {"7", true, 7},
        {"007", true, 7},
        {"123", true, 123},
        {"123456", true, 123456},
        {"16777215", true, 16777215},
        {"16777216", true, 16777216},
        {"2147483647", true, 2147483647},
        {"2147483648", true, INT32_MIN},
        {"4294967295", true, -1},
        {"4294967294", true, -2},
        {"0004294967295", true, -1},
        {"00000000000000000000000000000001", true, 1},
        {"000000000000000000000000000000000", true, 0},
        {"4294967296", false, 0},
        {"04294967296", false, 0},
        {"4294967300", false, 0},
        {"9999999999", false, 0},
        {"42949672950", false, 0},
        {"99999999999999999999999999", false, 0},
        {"18446744073709551616", false, 0},
        {"18446744073709551621", false, 0},
        // Hexadecimal.
        {"0x0", true, 0},
        {"0x1F", true, 31},
        {"0x1f", true, 31},
        {"0xaBcD", true, 0xABCD},
        {"0x00f0f0f0", true, 15790320},
        {"0xffffff", true, 0xFFFFFF},
        {"0xFFFFFFFF", true, -1},
        {"0xffffffff", true, -1},
        {"0x80000000", true, INT32_MIN},
        {"0x7fffffff", true, 2147483647},
        {"0x12345678", true, 0x12345678},
        {"0x00000000", true, 0},
        {"0x", false, 0},
        {"0x123456789", false, 0},
        {"0x000000000", false, 0},
        {"0X1F", false, 0},
        {"0X", false, 0},
        {"0xg", false, 0},
        {"0x1g", false, 0},
        {"0x-1", false, 0},
        {"0x 1", false, 0},
        {"0x1 ", false, 0},
        {"x1F", false, 0},
        {"00x1", false, 0},
        {"ff", false, 0},
        {"1F", false, 0},
        // Empty, signs, blanks and other characters.
        {"", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"-0", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1 2", false, 0},
        {"\t5", false, 0},
        {"5\n", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"1,000", false, 0},
        {":5", false, 0},
        {"5:", false, 0},
        {"\xB5", false, 0},
        {"1\xB9", false, 0},
    };
    for (const NumberCase& c : cases) {
        // A marker that is the value of no row, so a number that was never written can be told
        // from one that was.
        std::int32_t number = 0x5A5A5A5A;
        const int rc = parseNumber(c.text, number);
        if (c.ok) {
            EXPECT_EQ(rc, 0) << "literal '" << c.text << "'";
            EXPECT_EQ(number, c.value) << "literal '" << c.text << "'";
        } else {
            EXPECT_EQ(rc, -1) << "literal '" << c.text << "'";
            // A refused literal must leave the caller's number as it was; a parser that stores
            // digits as it goes would fail here on "1.5" or "0x1g", whose first digits are valid.
            EXPECT_EQ(number, 0x5A5A5A5A) << "output touched by '" << c.text << "'";
        }
    }
}

// Both notations must end in the same 32 bits, also above INT32_MAX, where the signed result is
// negative: "2147483648" and "0x80000000" both give INT32_MIN.
TEST(ParseNumber, DecimalAndHexadecimalOfTheSameValueAgree) {
    const char* pairs[][2] = {{"4294967295", "0xffffffff"}, {"2147483648", "0x80000000"},
                              {"15790320", "0x00f0f0f0"},   {"16777216", "0x1000000"}};
    for (const auto& p : pairs) {
        // The two start out different, so a parser that reports success without storing anything
        // cannot pass the comparison below.
        std::int32_t a = 1;
        std::int32_t b = 2;
        ASSERT_EQ(parseNumber(p[0], a), 0) << p[0];
        ASSERT_EQ(parseNumber(p[1], b), 0) << p[1];
        EXPECT_EQ(a, b) << p[0] << " vs " << p[1];
    }
}

// Runs parseCommandLine on the words after the program's name; argv holds
// the words' own buffers, so a word it gives back is one of words.
ParsedLine parseWords(const std::vector<std::string>& words, CalcRequest& request) {
    // The program's name takes index 0, so the word at index i of words is at i + 1 in argv.
    std::vector<const char*> argv{"rastrel"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    // A null pointer closes the list, as in the argv of main. It is not a word, which is why the
    // count passed on is words.size() + 1 and not argv.size().
    argv.push_back(nullptr);
    // The pointer list ends with this function, but the characters belong to the caller's words. A
    // longName in the result may therefore be used only as long as those words live and are not
    // changed.
    return parseCommandLine(int(words.size() + 1), argv.data(), request);
}

// Shows a command line in failure messages with each word in brackets, so that empty words and
// blanks can be seen: {"d.bmp", " =", ""} becomes [d.bmp][ =][].
std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += "[" + w + "]";
    return line;
}

// The ten keywords, as the user may type them.
const char* const kKeywords[] = {"and", "or", "exor", "add", "sub", "mul", "div", "cmp", "set", "not",
                                 "AND", "ADD", "Exor", "SET", "SeT", "NoT"};

// A line that must be accepted and the request it must fill. src2 is "" where the line names no
// second picture, which is the case in the not form and with a NUMBER.
struct ShapeCase {
    std::vector<std::string> words;
    const char* dist;
    int opeCode;
    const char* src1;
    const char* src2;
    // -1 where the line has no NUMBER. The same -1 is also the value of :4294967295 and
    // :0xffffffff, so this field alone does not tell whether one was given.
    std::int32_t number;
};

// The place of a word decides what it is, not its look. With four words the third must be "not";
// with five the fourth is the keyword, and the fifth is a NUMBER if it begins with ':' and a file
// name otherwise. So {"not", "=", "not", "not"} complements the file "not" into itself, and in
// {"=", "=", "=", "add", "="} only the second "=" is the sign.
TEST(ParseCommandLine, AcceptedShapesFillTheRequest) {
    const ShapeCase cases[] = {
        {{"d.bmp", "=", "not", "s.bmp"}, "d.bmp", '~', "s.bmp", "", -1},
        {{"d.bmp", "=", "NOT", "s.bmp"}, "d.bmp", '~', "s.bmp", "", -1},
        {{"d.bmp", "=", "a.bmp", "and", "b.bmp"}, "d.bmp", '&', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "or", "b.bmp"}, "d.bmp", '|', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "Exor", "b.bmp"}, "d.bmp", '^', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "add", "b.bmp"}, "d.bmp", '+', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "sub", "b.bmp"}, "d.bmp", '-', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "mul", "b.bmp"}, "d.bmp", '*', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "div", "b.bmp"}, "d.bmp", '/', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "cmp", "b.bmp"}, "d.bmp", '$', "a.bmp", "b.bmp", -1},
        {{"d.bmp", "=", "a.bmp", "cmp", ":123"}, "d.bmp", '$', "a.bmp", "", 123},
        {{"d.bmp", "=", "a.bmp", "set", ":5"}, "d.bmp", '@', "a.bmp", "", 5},
        {{"d.bmp", "=", "a.bmp", "add", ":0x00f0f0f0"}, "d.bmp", '+', "a.bmp", "", 15790320},
        {{"d.bmp", "=", "a.bmp", "sub", ":0xffffffff"}, "d.bmp", '-', "a.bmp", "", -1},
        {{"d.bmp", "=", "a.bmp", "mul", ":4294967295"}, "d.bmp", '*', "a.bmp", "", -1},
        {{"d.bmp", "=", "a.bmp", "div", ":16777216"}, "d.bmp", '/', "a.bmp", "", 16777216},
        {{"d.bmp", "=", "a.bmp", "and", ":007"}, "d.bmp", '&', "a.bmp", "", 7},
        {{"d.bmp", "=", "a.bmp", "or", ":0"}, "d.bmp", '|', "a.bmp", "", 0},
        // Sources beginning with ':' are file names.
        {{"d.bmp", "=", "not", ":5"}, "d.bmp", '~', ":5", "", -1},
        {{"d.bmp", "=", ":5", "add", ":6"}, "d.bmp", '+', ":5", "", 6},
        {{"d.bmp", "=", ":a", "cmp", "b.bmp"}, "d.bmp", '$', ":a", "b.bmp", -1},
        {{":d", "=", "a.bmp", "and", "b.bmp"}, ":d", '&', "a.bmp", "b.bmp", -1},
        // Keyword-like file names.
        {{"not", "=", "not", "not"}, "not", '~', "not", "", -1},
        {{"=", "=", "=", "add", "="}, "=", '+', "=", "=", -1},
        // Empty names outside word 5 pass: opening or creating them fails later, with its message.
        {{"", "=", "not", "s.bmp"}, "", '~', "s.bmp", "", -1},
        {{"d.bmp", "=", "not", ""}, "d.bmp", '~', "", "", -1},
        {{"", "=", "", "add", "b.bmp"}, "", '+', "", "b.bmp", -1},
        {{"d.bmp", "=", "", "set", ":1"}, "d.bmp", '@', "", "", 1},
    };
    for (const ShapeCase& c : cases) {
        // A new request for each row, so nothing a former line filled in can make this one pass.
        CalcRequest r;
        const std::string line = joined(c.words);
        const ParsedLine p = parseWords(c.words, r);
        // ASSERT, because the fields of the request mean something only after kOk.
        ASSERT_EQ(p.verdict, LineVerdict::kOk) << line;
        EXPECT_EQ(p.longName, nullptr) << line;
        EXPECT_STREQ(r.dist, c.dist) << line;
        // Must end the test on null, since the next check reads through the pointer.
        ASSERT_NE(r.ope, nullptr) << line;
        EXPECT_EQ(int(r.ope->code), c.opeCode) << line;
        EXPECT_STREQ(r.src1, c.src1) << line;
        EXPECT_STREQ(r.src2, c.src2) << line;
        EXPECT_EQ(r.number, c.number) << line;
    }
}

// Every line here has names of ordinary length, so the refusal can come only from the number of
// words, the "=", the keyword or the NUMBER.
TEST(ParseCommandLine, RefusedShapes) {
    // Some rows are refused for a less obvious reason. In {"d.bmp", "=", "not", "a.bmp", "b.bmp"}
    // five words make the fourth the keyword, and "a.bmp" is none. "::1" loses one colon and
    // leaves ":1", which is no number. "set" has no form with a second picture, so "b.bmp" after
    // it fails although it would do after "add".
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"d.bmp"},
        {"d.bmp", "="},
        {"d.bmp", "=", "not"},
        {"d.bmp", "=", "a.bmp", "add", "b.bmp", "c.bmp"},
        {"d.bmp", "=", "a.bmp", "add", "b.bmp", "x", "y"},
        // Word 2 must be exactly "=".
        {"d.bmp", "==", "not", "s.bmp"},
        {"d.bmp", "=x", "not", "s.bmp"},
        {"d.bmp", "", "not", "s.bmp"},
        {"d.bmp", " =", "a.bmp", "add", "b.bmp"},
        {"d.bmp", ":", "a.bmp", "add", "b.bmp"},
        {"d.bmp", "-", "a.bmp", "add", ":1"},
        {"d.bmp", "is", "a.bmp", "add", "b.bmp"},
        // The not form takes only "not".
        {"d.bmp", "=", "and", "a.bmp"},
        {"d.bmp", "=", "set", "a.bmp"},
        {"d.bmp", "=", "cmp", "a.bmp"},
        {"d.bmp", "=", "xor", "a.bmp"},
        {"d.bmp", "=", "", "a.bmp"},
        {"d.bmp", "=", "a.bmp", "not"},
        // The six-word shapes: no keyword, "not", set without ':', bad NUMBER.
        {"d.bmp", "=", "a.bmp", "xor", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "nand", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "ad", ":1"},
        {"d.bmp", "=", "a.bmp", "ad", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "not", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "not", ":1"},
        {"d.bmp", "=", "a.bmp", "set", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "set", ""},
        {"d.bmp", "=", "a.bmp", "set", ":"},
        {"d.bmp", "=", "a.bmp", "add", ":"},
        {"d.bmp", "=", "a.bmp", "add", ":-5"},
        {"d.bmp", "=", "a.bmp", "add", ":+5"},
        {"d.bmp", "=", "a.bmp", "add", ": 5"},
        {"d.bmp", "=", "a.bmp", "add", ":0x"},
        {"d.bmp", "=", "a.bmp", "add", ":0X1F"},
        {"d.bmp", "=", "a.bmp", "add", ":ff"},
        {"d.bmp", "=", "a.bmp", "add", ":0x123456789"},
        {"d.bmp", "=", "a.bmp", "cmp", ":4294967296"},
        {"d.bmp", "=", "a.bmp", "cmp", "::1"},
        // The same NUMBERs after cmp and set, and a few more.
        {"d.bmp", "=", "a.bmp", "cmp", ":"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0x"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0X1F"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0x123456789"},
        {"d.bmp", "=", "a.bmp", "cmp", ":ff"},
        {"d.bmp", "=", "a.bmp", "cmp", ":-5"},
        {"d.bmp", "=", "a.bmp", "cmp", ":+5"},
        {"d.bmp", "=", "a.bmp", "cmp", ":1 2"},
        {"d.bmp", "=", "a.bmp", "set", ":4294967296"},
        {"d.bmp", "=", "a.bmp", "set", ":99999999999999999999"},
        {"d.bmp", "=", "and", "a.bmp", "b.bmp"},
        {"d.bmp", "=", "not", "a.bmp", "b.bmp"},
    };
    for (const auto& words : cases) {
        CalcRequest r;
        const ParsedLine p = parseWords(words, r);
        EXPECT_EQ(p.verdict, LineVerdict::kUsage) << joined(words);
        // The usage verdict blames no single word, so no name is handed back with it.
        EXPECT_EQ(p.longName, nullptr) << joined(words);
    }
}

// An empty name passes as destination or first source, but not as the fifth word. "not" is in the
// list too; it is refused in that place whatever follows it.
TEST(ParseCommandLine, AnEmptyWordAfterEveryKeywordIsRefused) {
    // Not taken for a NUMBER of -1, nor for a missing second picture.
    for (const char* keyword : kKeywords) {
        CalcRequest r;
        const std::vector<std::string> words = {"d.bmp", "=", "a.bmp", keyword, ""};
        EXPECT_EQ(parseWords(words, r).verdict, LineVerdict::kUsage) << joined(words);
    }
}

TEST(ParseCommandLine, NamesOf259BytesAreKeptWholeInZeroFilledBuffers) {
    // 259 bytes is the longest name accepted: with its closing zero it takes 260 bytes, the range
    // the loop at the end of this test goes through.
    const std::string d(259, 'd');
    const std::string s(259, 's');
    const std::string t(259, 't');
    // One request serves all four parses on purpose: each must clear what the one before it left
    // behind.
    CalcRequest r;
    ASSERT_EQ(parseWords({d, "=", s, "cmp", t}, r).verdict, LineVerdict::kOk);
    EXPECT_EQ(std::string(r.dist), d);
    EXPECT_EQ(std::string(r.src1), s);
    EXPECT_EQ(std::string(r.src2), t);
    ASSERT_EQ(parseWords({d, "=", "not", s}, r).verdict, LineVerdict::kOk);
    EXPECT_EQ(std::string(r.dist), d);
    EXPECT_EQ(std::string(r.src1), s);
    // The parse before this one put 259 letters here, and the not form has no second source, so
    // the buffer must have been emptied.
    EXPECT_EQ(r.src2[0], '\0');
    ASSERT_EQ(parseWords({d, "=", s, "add", ":7"}, r).verdict, LineVerdict::kOk);
    EXPECT_EQ(std::string(r.src1), s);
    EXPECT_EQ(r.number, 7);

    // A short name after a long one leaves only zeros behind it.
    ASSERT_EQ(parseWords({"d", "=", "not", "s"}, r).verdict, LineVerdict::kOk);
    // Starts at 1 because index 0 holds the one letter of dist and src1. Checking only for a
    // closing zero would miss the old letters that stand after it.
    for (std::size_t i = 1; i < 260; ++i) {
        ASSERT_EQ(r.dist[i], '\0') << i;
        ASSERT_EQ(r.src1[i], '\0') << i;
        ASSERT_EQ(r.src2[i], '\0') << i;
    }
}

struct LongCase {
    std::vector<std::string> words;
    int longWord;  // the index in words of the word refused
};

// Length is checked for the destination first, then the first source, then the second, and the
// first name over the limit is reported. With both sources too long, as in {"o.bmp", "=", s, "or",
// t}, the answer is index 2 and not 4.
TEST(ParseCommandLine, TheFirstNameOver259BytesIsRefusedWhole) {
    const std::string d(260, 'd');
    const std::string s(260, 's');
    const std::string t(260, 't');
    const std::string huge(5000, 'h');
    // Exactly at the limit, so it must be passed over: in {ok, "=", ok, "exor", t} the blame falls
    // on the fifth word.
    const std::string ok(259, 'k');
    const LongCase cases[] = {
        // One long name, in each position of each form.
        {{d, "=", "not", "a.bmp"}, 0},
        {{"o.bmp", "=", "not", s}, 3},
        {{d, "=", "a.bmp", "add", "b.bmp"}, 0},
        {{"o.bmp", "=", s, "add", "b.bmp"}, 2},
        {{"o.bmp", "=", "a.bmp", "add", t}, 4},
        {{d, "=", "a.bmp", "set", ":1"}, 0},
        {{"o.bmp", "=", s, "sub", ":0x10"}, 2},
        {{ok, "=", ok, "cmp", huge}, 4},
        {{ok, "=", "not", huge}, 3},
        // Several: destination, then first source, then second source.
        {{d, "=", s, "and", t}, 0},
        {{d, "=", "not", s}, 0},
        {{d, "=", s, "mul", ":2"}, 0},
        {{"o.bmp", "=", s, "or", t}, 2},
        {{d, "=", "a.bmp", "div", t}, 0},
        {{ok, "=", ok, "exor", t}, 4},
    };
    for (const LongCase& c : cases) {
        CalcRequest r;
        const ParsedLine p = parseWords(c.words, r);
        // Cut to 80 characters because a name may have 5000. The index counts from 0 and the
        // message from 1, as the word numbers in the comments here do.
        SCOPED_TRACE(joined(c.words).substr(0, 80) + " ... word " + std::to_string(c.longWord + 1));
        ASSERT_EQ(p.verdict, LineVerdict::kNameTooLong);
        // EXPECT_EQ on two char pointers compares addresses, not text. It works because parseWords
        // takes the vector by reference; words passed as a copy would have other buffers.
        EXPECT_EQ(p.longName, c.words[std::size_t(c.longWord)].c_str());  // the word itself, never a copy cut short
        // Names that would fit are not stored either: for {"o.bmp", "=", "not", s} the destination
        // stays empty too, so a refused line leaves no half-filled request.
        EXPECT_EQ(r.dist[0], '\0');
        EXPECT_EQ(r.src1[0], '\0');
        EXPECT_EQ(r.src2[0], '\0');
    }
}

// The shape is judged before any length. {d, "=", s, "add", ":"} has two names that are too long,
// yet the bad NUMBER decides and the verdict is kUsage, not kNameTooLong.
TEST(ParseCommandLine, AWrongShapeIsTheUsageTextEvenWithLongNames) {
    const std::string d(260, 'd');
    const std::string s(300, 's');
    const std::vector<std::vector<std::string>> cases = {
        {d, "=", "not"},
        {d, "=", s, "add", "b.bmp", "c.bmp"},
        {d, "==", "not", s},
        {d, "=", "xor", s},
        {d, "=", s, "not", s},
        {d, "=", s, "set", s},
        {d, "=", s, "add", ":"},
        {d, "=", s, "add", ":0x123456789"},
        {d, "=", s, "cmp", ""},
        {d, "=", "not", s, "b.bmp"},
        {d, "=", s, "nand", s},
        {d, "=", s, "add", ":0X1"},
        {d, "=", s, "add", s, s},
    };
    for (const auto& words : cases) {
        CalcRequest r;
        EXPECT_EQ(parseWords(words, r).verdict, LineVerdict::kUsage) << joined(words).substr(0, 80);
    }
}

}  // namespace

// The leading options: taken only from a line that is no calculation as it
// stands, each at most once, in either order; after --explain, the words
// stop being options once their second word is "=".
TEST(TakeLineOptions, OnlyALineThatIsNoCalculationHasItsOptionsTaken) {
    // A command line, the options that must be taken from its front, and skipped, the number of
    // words they used up. The program's name is not counted in skipped.
    struct OptionCase {
        std::vector<std::string> words;
        bool explain;
        BmpReader reader;
        int skipped;
    };
    const BmpReader plain = BmpReader::kPlain;
    const BmpReader any = BmpReader::kAny;
    // The test for a calculation is repeated after each option taken. {"--any-bmp", "--any-bmp",
    // "=", "not", "s.bmp"} is none as a whole, so the first word goes; the rest is one, so the
    // second "--any-bmp" stays as the destination and skipped is 1. After --explain a second word
    // "=" is enough to stop, which keeps the reader plain in {"--explain", "--any-bmp", "=",
    // "not", "s.bmp"}.
    const OptionCase cases[] = {
        // Calculations as they stand, whatever their names look like.
        {{"d.bmp", "=", "not", "s.bmp"}, false, plain, 0},
        {{"--any-bmp", "=", "not", "s.bmp"}, false, plain, 0},
        {{"--explain", "=", "not", "s.bmp"}, false, plain, 0},
        {{"--any-bmp", "=", "a.bmp", "add", "b.bmp"}, false, plain, 0},
        // The option before a calculation.
        {{"--any-bmp", "d.bmp", "=", "not", "s.bmp"}, false, any, 1},
        {{"--any-bmp", "d.bmp", "=", "a.bmp", "add", ":3"}, false, any, 1},
        // What follows the option is a calculation as it stands: it stays one.
        {{"--any-bmp", "--any-bmp", "=", "not", "s.bmp"}, false, any, 1},
        {{"--any-bmp", "--explain", "=", "not", "s.bmp"}, false, any, 1},
        // --explain and --any-bmp in either order.
        {{"--explain", "--any-bmp", "a.bmp"}, true, any, 2},
        {{"--any-bmp", "--explain", "a.bmp"}, true, any, 2},
        {{"--explain", "--any-bmp", "d.bmp", "=", "not", "s.bmp"}, true, any, 2},
        {{"--any-bmp", "--explain", "d.bmp", "=", "not", "s.bmp"}, true, any, 2},
        // After --explain, "=" as the second word makes a calculation.
        {{"--explain", "--any-bmp", "=", "not", "s.bmp"}, true, plain, 1},
        {{"--explain", "a.bmp", "b.bmp"}, true, plain, 1},
        // Each at most once: a second one is a word of the line.
        {{"--explain", "--explain", "a.bmp"}, true, plain, 1},
        {{"--any-bmp", "--explain", "--any-bmp", "a.bmp"}, true, any, 2},
        // Options alone, and words that are no options.
        {{"--any-bmp"}, false, any, 1},
        {{"--explain"}, true, plain, 1},
        {{"--any-bmp", "--explain"}, true, any, 2},
        {{"--anybmp", "d.bmp", "=", "not", "s.bmp"}, false, plain, 0},
        {{"--ANY-BMP", "d.bmp", "=", "not", "s.bmp"}, false, plain, 0},
        {{"d.bmp", "--any-bmp", "=", "not", "s.bmp"}, false, plain, 0},
        {{}, false, plain, 0},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv{"rastrel"};
        for (const std::string& w : c.words) argv.push_back(w.c_str());
        // No closing null pointer is added here, unlike in parseWords, so argv.size() is already
        // the count with the program's name. An empty row gives a count of 1.
        const LineOptions o = takeLineOptions(int(argv.size()), argv.data());
        EXPECT_EQ(o.explain, c.explain) << joined(c.words);
        EXPECT_EQ(o.reader, c.reader) << joined(c.words);
        EXPECT_EQ(o.skipped, c.skipped) << joined(c.words);
    }
}
