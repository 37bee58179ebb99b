// The names of the temporary files, drawn by the one generator both
// systems call (platform/temp_name.h): their form, that the next draw is
// another name, that every letter and digit comes up in every place, and
// that each part of the seed changes the names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "platform/temp_name.h"

namespace {

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string firstName(std::uint64_t seed) {
    char name[kTempNameBytes];
    drawTempName(name, seed);
    return name;
}

}  // namespace

TEST(TempName, NamesAreHiddenWithSixLettersOrDigitsAndTheNextDrawIsAnother) {
    std::uint64_t seed = tempNameSeed(1767225600, 4242, 0x7ffc0000a000u, 123456789);
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        char name[kTempNameBytes];
        std::memset(name, '#', sizeof name);
        drawTempName(name, seed);
        ASSERT_EQ(name[15], '\0');
        const std::string s(name);
        ASSERT_EQ(s.size(), 15u) << s;
        ASSERT_EQ(s.substr(0, 9), ".rastrel-") << s;
        for (std::size_t k = 9; k < 15; ++k) ASSERT_NE(std::strchr(kLetters, s[k]), nullptr) << s;
        seen.insert(s);
    }
    // A name that exists is followed by one that does not, as a run tries them.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(TempName, EveryLetterComesUpInEveryPlace) {
    std::uint64_t seed = tempNameSeed(0, 1, 2, 3);
    std::set<char> at[6];
    for (int i = 0; i < 4000; ++i) {
        char name[kTempNameBytes];
        drawTempName(name, seed);
        for (int k = 0; k < 6; ++k) at[k].insert(name[9 + k]);
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(at[k].size(), sizeof kLetters - 1) << "place " << k;
}

TEST(TempName, TheSameSeedGivesTheSameNamesAndEachPartOfTheSeedChangesThem) {
    const std::uint64_t base = tempNameSeed(1767225600, 4242, 0x7ffc0000a000u, 123456789);
    EXPECT_EQ(firstName(base), firstName(tempNameSeed(1767225600, 4242, 0x7ffc0000a000u, 123456789)));
    // Another second, process, caller or tick: another seed, and another first name.
    const std::uint64_t others[] = {
        tempNameSeed(1767225601, 4242, 0x7ffc0000a000u, 123456789),
        tempNameSeed(1767225600, 4243, 0x7ffc0000a000u, 123456789),
        tempNameSeed(1767225600, 4242, 0x7ffc0000a010u, 123456789),
        tempNameSeed(1767225600, 4242, 0x7ffc0000a000u, 123456790),
    };
    for (const std::uint64_t other : others) {
        EXPECT_NE(other, base);
        EXPECT_NE(firstName(other), firstName(base));
    }
}
